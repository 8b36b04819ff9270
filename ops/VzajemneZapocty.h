#pragma once
// Mutual offset of an invoice and its credit note (TMoneyS3Agenda::VzajemneZapocty): each
// selected unpaid invoice of the working year whose credit note (found through RelLinks) is
// unpaid too is settled by one internal document of a chosen type (IntDokl) and two payment
// rows by it (Uhrady), and both documents are marked paid by it.
//
// A pair is settled wholly or not at all. Before its first write the run records the pair in a
// small journal file in the agenda folder; an error during the pair reverts the writes made so
// far, and a pair that a killed run left half settled is completed or reverted by the next run
// (test or real), which says so in a line.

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

// The journal files of pairs being settled: this prefix, the process id and this suffix, in the
// agenda folder. A leading '.' keeps them out of every listing of the data tree.
inline constexpr const char* kZapocetJournalPrefix = ".VzajemneZapocty.";
inline constexpr const char* kZapocetJournalSuffix = ".journal";
