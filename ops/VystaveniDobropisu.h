#pragma once
// Credit-note issuing (TMoneyS3Agenda::VystaveniDobropisu): for each selected issued invoice of
// the working year a credit note that cancels it in full, numbered from a chosen series and
// dated by the accounting date, with copies of the invoice's items and a relation row in
// RelLinks (RelType "DB") from the invoice to the credit note. The relation row is what makes a
// later run pass the invoice over; a credit note that an earlier run left without it (a run
// that was killed or failed between the writes) is recognised and gets its relation then, so
// that no invoice is ever credited twice.

#include <string>

#include "base/DateTime.h"
#include "ops/FakturyFilter.h"

struct TVystaveniDobropisuData {
    TFakturyFilter Filter;
    // The number series of the credit notes: its key (CisRady.Rada). The check reduces a
    // key-label line ("DBrrrr=DBrrrr;Dobropisy") to the key.
    std::string CiselnaRada;
    // The accounting date of the credit notes; 0: none entered.
    TDateTime Datum = 0;
};

// The inputs as the operation takes them: the filter normalised, the series reduced to its key.
// Refuses a missing series ("Číselná řada není zvolena") and then a missing date ("Účetní datum
// není zadáno").
void CheckVystaveniDobropisu(TVystaveniDobropisuData& data);
