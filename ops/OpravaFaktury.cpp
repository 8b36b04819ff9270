// Correction of issued invoices and credit notes: two independent steps per selected document,
// the pre-posting code and the open amount of an unpaid price-corrected credit note, each a
// change of its own, counted apart.

#include "ops/OpravaFaktury.h"

#include "base/AuxProj.h"
#include "base/Format.h"
#include "money/DBMoney.h"
#include "money/RowEdit.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/RunRecord.h"

namespace {

// The fields of the credit-note step, looked up only when the step is asked for: a table
// without them serves the code change all the same.
struct TZaokrouhleniFields {
    explicit TZaokrouhleniFields(TMoneyTable& table)
        : KorekceCen(table.FieldNamed("KorekceCen")),
          KUhradeSDP(table.FieldNamed("KUhradeSDP")),
          Proplatit(table.FieldNamed("Proplatit")),
          PriUhrZbyv(table.FieldNamed("PriUhrZbyv")) {}

    // The open amount to set on the current row, or zero when the row is not an unpaid
    // price-corrected credit note (the whole amount still open).
    Money NewOpenAmount() const {
        if (!KorekceCen.GetBool()) return Money();
        const Money total = KUhradeSDP.GetMoney();
        if (total >= Money() || Proplatit.GetMoney() != total) return Money();
        return -total;
    }

    TMoneyField& KorekceCen;
    TMoneyField& KUhradeSDP;
    TMoneyField& Proplatit;
    TMoneyField& PriUhrZbyv;
};

}  // namespace

void CheckOpravaFaktury(TOpravaDobropisuData& data) {
    NormaliseFakturyFilter(data.Filter);
    data.NovaPredkontace = TrimSpaces(data.NovaPredkontace);
    if (data.ZmenaPredkontace && data.NovaPredkontace.empty()) ProjError("Špatná předkontace");
}

void TMoneyS3Agenda::OpravaFaktury(const TFakturyFilter& filter,
                                   const TOpravaDobropisuData& data) const {
    const TRunRecord record(*this, "OpravaFaktury", "Oprava faktury");
    std::unique_ptr<TMoneyTable> faktury = OpenAgendaTable("VFaktury", FRok);
    faktury->Open();
    CheckRunWrites({faktury.get()});
    TMoneyField& doklad = faktury->FieldNamed("Doklad");
    TMoneyField* predKontac = data.ZmenaPredkontace ? &faktury->FieldNamed("PredKontac") : nullptr;
    std::unique_ptr<TZaokrouhleniFields> zaokrouhleni;
    if (data.Zaokrouhleni) zaokrouhleni = std::make_unique<TZaokrouhleniFields>(*faktury);

    int predkontace = 0;
    int castky = 0;
    int position = -1;
    while (NextDocument(*faktury, filter, position)) {
        // Both steps decide on the row as stored, read before either changes it; the code
        // change touches no field the second step reads, so a test run counts as a real run.
        const std::string number = doklad.GetText();
        const Money openAmount = zaokrouhleni ? zaokrouhleni->NewOpenAmount() : Money();
        // Everything that selected the row is checked again on the row as held, before the
        // first step changes it (the code change may take it out of a filter by code).
        bool checked = false;
        if (predKontac) {
            TRowEdit edit = EditRow(*faktury);
            if (!DocumentMatches(*faktury, filter)) continue;
            checked = true;
            predKontac->SetText(data.NovaPredkontace);
            // Each step is one row's write with a report line of its own (see TUnitScope).
            const TUnitScope unit(*this, number, 1);
            edit.Finish();
            LogLine(1, Format("Oprava predkontace: %s", {number}));
            ++predkontace;
        }
        if (!openAmount.IsZero()) {
            // Worked out again from the row as the edit reads it (locked, as stored), so that a
            // change another program made since the walk read it counts.
            TRowEdit edit = EditRow(*faktury);
            if (!checked && !DocumentMatches(*faktury, filter)) continue;
            const Money current = zaokrouhleni->NewOpenAmount();
            if (current.IsZero()) continue;
            zaokrouhleni->Proplatit.SetMoney(current);
            zaokrouhleni->PriUhrZbyv.SetMoney(current);
            const TUnitScope unit(*this, number, 1);
            edit.Finish();
            LogLine(1, Format("Oprava abs.castky: %s", {number}));
            ++castky;
        }
    }
    LogLine(1, Format("Nalezeno: %d/%d", {predkontace, castky}));
}
