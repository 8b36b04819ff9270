#pragma once
// Mutual offset of an invoice and its credit note (TMoneyS3Agenda::VzajemneZapocty): each
// selected unpaid invoice of the working year whose credit note (found through RelLinks) is
// unpaid too is settled by one internal document of a chosen type (IntDokl) and two payment
// rows by it (Uhrady), and both documents are marked paid by it.
//
// A pair is settled wholly or not at all: its writes are one unit of work of the run journal,
// which the recovery takes back whole when an error or a kill stopped it half way.

#include <string>

#include "base/DateTime.h"
#include "ops/FakturyFilter.h"

struct TVzajemneZapoctyData {
    TFakturyFilter Filter;
    // The internal document type: a UcDokTyp code of type 7, or a key-label line ("ZAP=...")
    // as the page's edit holds it; the check reduces it to the key.
    std::string TypDokladu;
    // The accounting date of the internal documents; 0: none entered.
    TDateTime Datum = 0;
};

// The filter normalised and the type reduced to its key. Refuses, in this order, a missing type
// ("Typ dokladu není zvolen") and a missing date ("Účetní datum není zadáno").
void CheckVzajemneZapocty(TVzajemneZapoctyData& data);
