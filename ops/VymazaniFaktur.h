#pragma once
// Deletion of issued invoices (TMoneyS3Agenda::VymazaniFaktur): the selected invoices and their
// accounting-journal rows are marked deleted; the rows stay in the tables.

#include "ops/FakturyFilter.h"

// The word a user types to confirm a real deletion, in the window and on the command line.
inline constexpr const char* kVymazaniConfirmWord = "VYMAZAT";

struct TVymazaniFakturData {
    TFakturyFilter Filter;
};

// The deletion's inputs as the operation takes them (the filter normalised); the confirmation
// is the front end's own dialogue.
void CheckVymazaniFaktur(TVymazaniFakturData& data);
