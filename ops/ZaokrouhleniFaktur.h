#pragma once
// Rounding of issued documents against their payments (TMoneyS3Agenda::ZaokrouhleniFaktur): a
// selected document without payments is rounded to whole currency units, one paid by exactly
// one bank or cash movement is set to the amount actually paid (and that payment row with it).
// The difference goes into the zero-rate base and the document is flagged price-corrected. Only
// differences smaller than the limit are corrected; larger ones are reported. Payments are
// looked for within the agenda's working year only.

#include "base/Money.h"
#include "ops/FakturyFilter.h"

struct TZaokrouhleniFakturData {
    TFakturyFilter Filter;
    // The limit L: a correction c with c != 0 and |c| < L is made; |c| > L is reported.
    Money Limit;
};

// The filter normalised; the limit needs no check (any value is meaningful).
void CheckZaokrouhleniFaktur(TZaokrouhleniFakturData& data);
