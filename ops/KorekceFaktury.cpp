// Write-off of small remainders by a price correction: the remainder P comes off the amount to
// pay and its zero-rate base, exactly (a negative remainder, an overpayment, raises them).

#include "ops/KorekceFaktury.h"

#include "base/Format.h"
#include "money/DBMoney.h"
#include "money/RowEdit.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/RunRecord.h"

void CheckKorekceFaktury(TKorekceFakturyData& data) {
    NormaliseFakturyFilter(data.Filter);
}

void TMoneyS3Agenda::KorekceFaktury(const TFakturyFilter& filter, Money limit) const {
    const TRunRecord record(*this, "KorekceFaktury", "Korekce v.faktury");
    std::unique_ptr<TMoneyTable> faktury = OpenAgendaTable("VFaktury", FRok);
    faktury->Open();
    CheckRunWrites({faktury.get()});
    TMoneyField& doklad = faktury->FieldNamed("Doklad");
    TMoneyField& kUhradeSDP = faktury->FieldNamed("KUhradeSDP");
    TMoneyField& zaklad0 = faktury->FieldNamed("Zaklad_0");
    TMoneyField& proplatit = faktury->FieldNamed("Proplatit");
    TMoneyField& korekceCen = faktury->FieldNamed("KorekceCen");

    int count = 0;
    int position = -1;
    const auto qualifies = [&](Money remainder) {
        return !remainder.IsZero() && -limit < remainder && remainder < limit;
    };
    while (NextDocument(*faktury, filter, position)) {
        if (!qualifies(proplatit.GetMoney())) continue;
        // The edit locks the row and reads it again as stored: the decision and the amounts come
        // from that reading, so that a change another program made since the walk read the row
        // is neither overwritten nor written off twice. Leaving the scope without
        // Finish cancels the edit, so a value that cannot be read or a sum out of range stops
        // the run with this document untouched.
        TRowEdit edit = EditRow(*faktury);
        const Money remainder = proplatit.GetMoney();
        // Everything that selected the row is checked again on the row as held.
        if (!qualifies(remainder) || !DocumentMatches(*faktury, filter)) continue;
        const std::string number = doklad.GetText();
        const Money newTotal = kUhradeSDP.GetMoney() - remainder;
        const Money newBase = zaklad0.GetMoney() - remainder;
        kUhradeSDP.SetMoney(newTotal);
        zaklad0.SetMoney(newBase);
        proplatit.SetMoney(Money());
        korekceCen.SetBool(true);
        // One row is the whole document: a run killed after its write and before its report
        // line leaves it for the next real run to report.
        const TUnitScope unit(*this, number, 1);
        edit.Finish();
        LogLine(1, Format("Faktura: %s, Korekce: %f", {number, remainder}));
        ++count;
    }
    LogLine(1, Format("Nalezeno: %d", {count}));
}
