// Rounding of issued documents against their payments. Per document the payment rows of the
// working year are walked in their order, each bank or cash movement found adds to (or, for an
// outgoing one, takes from) the sum paid, and every problem among them is noted; the correction
// is the sum paid minus the amount to pay, or, without any payment, the rounding to whole units.
// A document with notes is never changed, so a payment that cannot be checked never leads to a
// correction.

#include "ops/ZaokrouhleniFaktur.h"

#include <cstdint>
#include <optional>
#include <string>

#include "base/Format.h"
#include "money/DBMoney.h"
#include "money/RowEdit.h"
#include "ops/DocumentHold.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/RunRecord.h"

namespace {

// A year table of the agenda, opened on the given index.
std::unique_ptr<TMoneyTable> OpenIndexed(const TMoneyS3Agenda& agenda, const char* name,
                                         const char* index) {
    std::unique_ptr<TMoneyTable> table = agenda.OpenAgendaTable(name, agenda.FRok);
    table->SetIndexFieldNames(index);
    table->Open();
    return table;
}

// Payment rows of issued invoices carry this type of the paid document.
constexpr const char* kTypFaktury = "FV";

// The movement tables: their key and the fields the payment check reads.
class TMovements {
public:
    explicit TMovements(std::unique_ptr<TMoneyTable> table)
        : table_(std::move(table)),
          datUcPr_(table_->FieldNamed("DatUcPr")),
          vydej_(table_->FieldNamed("Vydej")),
          celkem_(table_->FieldNamed("Celkem")) {}

    // Seeks the movement `cislo`; when found, adds its total to `sum` (subtracts it for an
    // outgoing movement) and sets `date` to its accounting date.
    bool Apply(std::int32_t cislo, Money& sum, TDateTime& date) {
        if (!table_->SeekKey({cislo})) return false;
        const Money total = celkem_.GetMoney();
        sum = vydej_.GetBool() ? sum - total : sum + total;
        date = datUcPr_.GetDate();
        return true;
    }

private:
    std::unique_ptr<TMoneyTable> table_;
    TMoneyField& datUcPr_;
    TMoneyField& vydej_;
    TMoneyField& celkem_;
};

// What the payments of one document come to.
struct TPaid {
    int Count = 0;       // payment rows of the document in the working year
    Money Sum;           // exact: bank and cash movements in, minus those out
    TDateTime Date = 0;  // accounting date of the last movement found; 0 none
    std::string Notes;   // one fragment ending in ';' per problem found
};

// The payment rows of the documents of one year (Uhrady, ordered by the paid document and the
// payment's order) and the movements they name.
class TPayments {
public:
    explicit TPayments(const TMoneyS3Agenda& agenda)
        : agenda_(agenda),
          uhrady_(OpenIndexed(agenda, "Uhrady", "TypeHDokl;CisloHDokl;HRok;Poradi")),
          banka_(OpenIndexed(agenda, "BankKnih", "Cislo")),
          pokladna_(OpenIndexed(agenda, "PoklKnih", "Cislo")),
          typeHDokl_(uhrady_->FieldNamed("TypeHDokl")),
          cisloHDokl_(uhrady_->FieldNamed("CisloHDokl")),
          hRok_(uhrady_->FieldNamed("HRok")),
          prijem_(uhrady_->FieldNamed("Prijem")),
          typeUDokl_(uhrady_->FieldNamed("TypeUDokl")),
          cisloUDokl_(uhrady_->FieldNamed("CisloUDokl")),
          castka_(uhrady_->FieldNamed("Castka")),
          castkaVMU_(uhrady_->FieldNamed("CastkaVMU")),
          valuty_(uhrady_->FieldNamed("Valuty")) {}

    // Walks the payment rows of the document `cislo` (a credit note when `dobropis`).
    TPaid Collect(std::int32_t cislo, bool dobropis) {
        TPaid paid;
        if (!SeekFirst(cislo)) return paid;
        while (!uhrady_->Eof() && IsPaymentOf(cislo)) {
            ++paid.Count;
            Check(paid, dobropis);
            uhrady_->Next();
        }
        if (paid.Count > 1) paid.Notes += Format("Počet úhrad: %d;", {paid.Count});
        return paid;
    }

    // Sets the amounts of the document's first payment row of the working year to `amount`. A
    // row that holds them already is left alone: no lock, no journal entry, no write.
    void SetFirstPayment(std::int32_t cislo, Money amount) {
        if (!SeekFirst(cislo)) return;
        if (castka_.GetMoney() == amount && castkaVMU_.GetMoney() == amount &&
            valuty_.GetMoney() == amount)
            return;
        TRowEdit edit = agenda_.EditRow(*uhrady_);
        castka_.SetMoney(amount);
        castkaVMU_.SetMoney(amount);
        valuty_.SetMoney(amount);
        edit.Finish();
    }

    // The payment rows' table, which SetFirstPayment writes.
    const TMoneyTable& Rows() const { return *uhrady_; }

private:
    // Seeks the first payment row of the document `cislo` in the working year.
    bool SeekFirst(std::int32_t cislo) {
        return uhrady_->SeekKey({kTypFaktury, cislo, agenda_.FRok});
    }

    // Whether the current row is one of the document's payments in the working year: the rows
    // after the last one belong to another document (or year).
    bool IsPaymentOf(std::int32_t cislo) const {
        return typeHDokl_.GetText() == kTypFaktury && cisloHDokl_.GetInt() == cislo &&
               hRok_.GetText() == agenda_.FRok;
    }

    // The current payment row: an income pays an invoice, an expense refunds a credit note;
    // anything else is noted.
    void Check(TPaid& paid, bool dobropis) {
        const bool prijem = prijem_.GetBool();
        if (prijem == dobropis) {
            paid.Notes += prijem ? "Příjem;" : "Výdej;";
            return;
        }
        const std::string type = typeUDokl_.GetText();
        if (type == "B") {
            const std::int32_t movement = cisloUDokl_.GetInt();
            if (!banka_.Apply(movement, paid.Sum, paid.Date))
                paid.Notes += Format("Neex bank.pohyb (%d);", {movement});
        } else if (type == "P") {
            const std::int32_t movement = cisloUDokl_.GetInt();
            if (!pokladna_.Apply(movement, paid.Sum, paid.Date))
                paid.Notes += Format("Neex pokl.pohyb (%d);", {movement});
        } else {
            paid.Notes += Format("Neznamy typ hrad.dokladu (%s);", {type});
        }
    }

    const TMoneyS3Agenda& agenda_;
    std::unique_ptr<TMoneyTable> uhrady_;
    TMovements banka_;
    TMovements pokladna_;
    TMoneyField& typeHDokl_;
    TMoneyField& cisloHDokl_;
    TMoneyField& hRok_;
    TMoneyField& prijem_;
    TMoneyField& typeUDokl_;
    TMoneyField& cisloUDokl_;
    TMoneyField& castka_;
    TMoneyField& castkaVMU_;
    TMoneyField& valuty_;
};

}  // namespace

void CheckZaokrouhleniFaktur(TZaokrouhleniFakturData& data) {
    NormaliseFakturyFilter(data.Filter);
}

void TMoneyS3Agenda::ZaokrouhleniFaktur(const TFakturyFilter& filter, Money limit) const {
    const TRunRecord record(*this, "ZaokrouhleniFaktur", "Zaokrouhlení faktur");
    std::unique_ptr<TMoneyTable> faktury = OpenIndexed(*this, "VFaktury", "Cislo");
    TPayments payments(*this);
    CheckRunWrites({faktury.get(), &payments.Rows()});
    TMoneyField& cislo = faktury->FieldNamed("Cislo");
    TMoneyField& dobropis = faktury->FieldNamed("Dobropis");
    TMoneyField& doklad = faktury->FieldNamed("Doklad");
    TMoneyField& kUhradeSDP = faktury->FieldNamed("KUhradeSDP");
    TMoneyField& zaklad0 = faktury->FieldNamed("Zaklad_0");
    TMoneyField& proplatit = faktury->FieldNamed("Proplatit");
    TMoneyField& priUhrZbyv = faktury->FieldNamed("PriUhrZbyv");
    TMoneyField& uhrazeno = faktury->FieldNamed("Uhrazeno");
    TMoneyField& korekceCen = faktury->FieldNamed("KorekceCen");

    int count = 0;
    int position = -1;
    while (NextDocument(*faktury, filter, position)) {
        std::int32_t number = 0;
        TPaid paid;
        Money amount;
        Money correction;
        const auto decide = [&] {
            number = cislo.GetInt();
            paid = payments.Collect(number, dobropis.GetBool());
            amount = kUhradeSDP.GetMoney();
            correction = paid.Count == 0 ? amount.RoundedToUnits() - amount : paid.Sum - amount;
        };
        decide();
        // A real run holds a document it is to correct from reading its payments to its own
        // write (its post ends the hold): the payment row is written first, so a document that
        // another program changed in between would be left with its payment corrected and
        // itself not. Another program working on it meanwhile is waited for, and the decision
        // made again on the row and payments as it left them. The documents the walk shows
        // nothing to do for are not held: a lock per document would cost the run more than its
        // reads.
        std::optional<THeldDocument> held;
        if (!FTest && !correction.IsZero() && correction.Abs() < limit && paid.Notes.empty()) {
            held.emplace(*faktury, doklad.GetText());
            // Everything that selected the document is checked again on it as held.
            if (!DocumentMatches(*faktury, filter)) continue;
            decide();
        }
        const Money magnitude = correction.Abs();
        if (!correction.IsZero() && magnitude < limit) {
            LogLine(1, Format("Faktura: %s, Korekce: %f, Uhrad: %d",
                              {doklad.GetText(), correction, paid.Count}));
            if (!paid.Notes.empty()) {
                LogLine(1, paid.Notes);
                continue;
            }
        } else {
            if (magnitude > limit) {
                LogLine(1, Format("Faktura: %s, Castka: %f, Hradící doklady: %f",
                                  {doklad.GetText(), amount, paid.Sum}));
                if (!paid.Notes.empty()) LogLine(1, paid.Notes);
            }
            continue;
        }

        // Everything is computed before the row changes: a sum out of range stops the run with
        // this document untouched.
        const Money newAmount = amount + correction;
        const Money newBase = zaklad0.GetMoney() + correction;
        // Without payments the document stays open for its whole (positive) amount; with its
        // one payment it is settled, paid on the movement's date unless a date is there.
        const Money open = paid.Count == 0 ? newAmount.Abs() : Money();
        // The payment row first: its new amount comes from the movement, which the correction
        // leaves alone, so a run stopped between the two writes (an error, the process killed)
        // finds the document still to correct and makes both writes again. Written the other
        // way round, the corrected document would show nothing left to do and the payment row
        // would keep its old amount for good.
        // The payment row takes the document's new amount to pay as it stands, sign included:
        // a credit note refunded by an outgoing movement keeps its negative amount there, as the
        // accounting system writes it.
        // The document's writes are one unit: a run stopped between them is taken back whole.
        const TUnitScope unit(*this, doklad.GetText());
        if (paid.Count == 1) payments.SetFirstPayment(number, newAmount);
        TRowEdit edit = EditRow(*faktury);
        kUhradeSDP.SetMoney(newAmount);
        zaklad0.SetMoney(newBase);
        proplatit.SetMoney(open);
        priUhrZbyv.SetMoney(open);
        if (paid.Count == 1 && uhrazeno.GetDate() == 0 && paid.Date != 0)
            uhrazeno.SetDate(paid.Date);
        korekceCen.SetBool(true);
        edit.Finish();
        ++count;
    }
    LogLine(1, Format("Nalezeno: %d", {count}));
}
