#pragma once
// Correction of issued invoices and credit notes (TMoneyS3Agenda::OpravaFaktury): a new
// pre-posting code for every selected document and, on request, the open amount of unpaid
// price-corrected credit notes turned into its magnitude, so that they no longer show as open.

#include <string>

#include "ops/FakturyFilter.h"

struct TOpravaDobropisuData {
    TFakturyFilter Filter;
    // Change the pre-posting code (PredKontac) of every selected document to NovaPredkontace.
    bool ZmenaPredkontace = false;
    // The new code; not empty when ZmenaPredkontace is set (the check refuses otherwise).
    std::string NovaPredkontace;
    // Correct unpaid price-corrected credit notes (Proplatit = KUhradeSDP < 0).
    bool Zaokrouhleni = false;
};

// The inputs as the operation takes them: the filter normalised, the new code without
// surrounding blanks. Refuses a code change without a code ("Špatná předkontace").
void CheckOpravaFaktury(TOpravaDobropisuData& data);
