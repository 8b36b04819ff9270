// Deletion of issued invoices: for each invoice that the walk yields, its journal rows and then
// the invoice itself are marked deleted, each row posted on its own (no transaction: an error
// stops the run with the rows before it marked and the rest untouched).

#include "ops/VymazaniFaktur.h"

#include <optional>

#include "base/Format.h"
#include "money/DBMoney.h"
#include "money/RowEdit.h"
#include "ops/DocumentHold.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/RunRecord.h"

namespace {

// Sets the Boolean `flag` of the current row and finishes the change by the agenda's test flag.
// The edit starts from the row as stored: a row that another program marked meanwhile is left
// alone, and the result says whether this run marked it.
bool MarkDeleted(const TMoneyS3Agenda& agenda, TMoneyTable& table, TMoneyField& flag) {
    TRowEdit edit = agenda.EditRow(table);
    if (flag.GetBool()) return false;
    flag.SetBool(true);
    edit.Finish();
    return true;
}

}  // namespace

void CheckVymazaniFaktur(TVymazaniFakturData& data) {
    NormaliseFakturyFilter(data.Filter);
}

void TMoneyS3Agenda::VymazaniFaktur(const TFakturyFilter& filter) const {
    const TRunRecord record(*this, "VymazaniFaktur", "Vymazání v.faktur");
    std::unique_ptr<TMoneyTable> faktury = OpenAgendaTable("VFaktury", FRok);
    std::unique_ptr<TMoneyTable> denik = OpenAgendaTable("UcDenik", FRok);
    faktury->Open();
    denik->SetIndexFieldNames("Doklad");
    denik->Open();
    CheckRunWrites({faktury.get(), denik.get()});
    TMoneyField& doklad = faktury->FieldNamed("Doklad");
    TMoneyField& castka = faktury->FieldNamed("KUhradeSDP");
    TMoneyField& flagDel = faktury->FieldNamed("FlagDel");
    TMoneyField& denikDoklad = denik->FieldNamed("Doklad");
    TMoneyField& denikDel = denik->FieldNamed("Del");

    Money total;
    int count = 0;
    int position = -1;
    while (NextDocument(*faktury, filter, position)) {
        // A real run holds the invoice from here to its own write (its post ends the hold) and
        // decides on it as held: another program may have moved it out of the filter (its
        // variable symbol, its code, its payment) or deleted it since the walk read it.
        std::optional<THeldDocument> held;
        if (!FTest) {
            held.emplace(*faktury, doklad.GetText());
            if (!DocumentMatches(*faktury, filter)) continue;
        }
        // What the report line needs is read before anything changes: a value that cannot be
        // read stops the run with this invoice untouched.
        const std::string number = doklad.GetText();
        const Money amount = castka.GetMoney();
        const Money newTotal = total + amount;
        // The invoice and its journal rows are one unit of work.
        const TUnitScope unit(*this, number);
        // The journal rows first: an error between them and the invoice leaves the invoice
        // selectable, so a second run finishes the job.
        denik->SeekKey({number});
        while (!denik->Eof() && denikDoklad.GetText() == number) {
            MarkDeleted(*this, *denik, denikDel);
            denik->Next();
        }
        // Another program may have deleted the invoice since the walk read it.
        if (!MarkDeleted(*this, *faktury, flagDel)) continue;
        LogLine(1, Format("%s;%f", {number, amount}));
        total = newTotal;
        ++count;
    }
    LogLine(1, Format("Nalezeno: %d, Castka: %f", {count, total}));
}
