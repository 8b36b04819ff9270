#pragma once
// The selection of issued invoices (rows of VFaktury) that a bulk operation works on. The user
// fills it on a TVFakturyFilterFrame; the agenda context walks the rows it selects with
// NextDocument and tests a row with DocumentMatches. A non-empty document list (FSeznam)
// switches the walk from "every row that passes" to "the listed numbers, in list order".
//
// A plain value: one filter per operation, used by one thread.

#include <cstdint>
#include <string>
#include <vector>

class TFakturyFilter {
public:
    static constexpr std::int32_t kDefaultVSTo = 999999999;

    TFakturyFilter() = default;

    // Every field back to its default; the document list emptied.
    void SetDefaults() { *this = TFakturyFilter(); }

    // Document-number prefix that Doklad must begin with; empty: no condition.
    std::string FPrefixAllow;
    // Document-number prefix that Doklad must not begin with; empty: no condition.
    std::string FPrefixDeny;
    // Pre-posting code that PredKontac must equal as a whole; empty: any code.
    std::string FPredkontace;
    // Credit notes (Dobropis true) may pass.
    bool FDobropisy = true;
    // Invoices (Dobropis false) may pass.
    bool FFaktury = true;
    // Any variable symbol; when false, FVSFrom..FVSTo (inclusive) applies.
    bool FVSAll = true;
    std::int32_t FVSFrom = 0;
    std::int32_t FVSTo = kDefaultVSTo;
    // Explicit document numbers in the order given; not empty: the selection is by list.
    std::vector<std::string> FSeznam;
    // Paid state: 1 (or more) only unpaid rows, 0 only paid rows, negative any row.
    std::int32_t FNeuhrazene = -1;
};

// The filter's texts as the operations compare them: the prefixes, the pre-posting code and
// every list entry without leading and trailing characters of code 32 or below (a blank, a tab
// or a CR from a pasted or typed value would otherwise make a prefix match nothing), blank
// list entries dropped. Every operation's check applies it, whichever front end filled the
// filter.
void NormaliseFakturyFilter(TFakturyFilter& filter);
