#pragma once
// Rewrite of variable symbols (TMoneyS3Agenda::OpravaVSFaktury): each selected document without
// an order number gets the document number without the allowed prefix as its variable symbol;
// the old symbol is kept in the order-number field (CObjednavk).

#include "ops/FakturyFilter.h"

struct TOpravaVSFakturyData {
    TFakturyFilter Filter;
};

// The filter normalised. Refuses a filter without an allowed prefix ("Prefix není zadaný"):
// the prefix is what the new symbol is cut from.
void CheckOpravaVSFaktury(TOpravaVSFakturyData& data);
