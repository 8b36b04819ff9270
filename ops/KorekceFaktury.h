#pragma once
// Write-off of small remainders (TMoneyS3Agenda::KorekceFaktury): a selected document whose
// remaining amount to pay P lies strictly between -limit and limit (and is not zero) gets its
// amount to pay and zero-rate base lowered by exactly P, nothing left to pay, and the
// price-corrected flag.

#include "base/Money.h"
#include "ops/FakturyFilter.h"

struct TKorekceFakturyData {
    TFakturyFilter Filter;
    // The limit L: remainders with -L < P < L are written off. Zero or below selects nothing.
    Money Limit;
};

// The filter normalised; the limit needs no check (any value is meaningful).
void CheckKorekceFaktury(TKorekceFakturyData& data);
