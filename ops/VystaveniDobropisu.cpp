// Credit-note issuing. For every selected invoice without a relation row: the credit note (a copy
// of the invoice with every amount negated, new dates and a new number), its items (prices
// negated) and the relation row, each posted by itself, in that order.
//
// Two runs may work on the same invoices at once (two users, or Money S3 beside this program):
// a real run holds each invoice's row locked while it checks for the relation and issues, so the
// second waits and then finds the relation instead of crediting the invoice once more.
//
// No transaction spans the three writes, so a run can stop between them: an error, or the
// process killed. The credit note, its number, its items and its relation are one unit of work
// of the run journal (TUnitScope, ops/RunRecord.h): a credit note stopped half way is taken back
// whole by the recovery (TMoneyS3Agenda::RecoverUnits), its number given back to the series,
// and issued afresh by the next run. So no invoice is ever credited twice, whatever year the
// stopped run wrote into. A credit note the accounting system issued itself is known, as every
// credit note is, by its relation row.

#include "ops/VystaveniDobropisu.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>

#include "base/AuxProj.h"
#include "base/Format.h"
#include "money/DBMoney.h"
#include "money/RowEdit.h"
#include "ops/DocumentHold.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/RunRecord.h"
#include "ops/SeriesMessage.h"

void CheckVystaveniDobropisu(TVystaveniDobropisuData& data) {
    NormaliseFakturyFilter(data.Filter);
    data.CiselnaRada = KeyOfLine(data.CiselnaRada);
    if (data.CiselnaRada.empty()) ProjError("Číselná řada není zvolena");
    if (data.Datum == 0) ProjError("Účetní datum není zadáno");
}

namespace {

constexpr const char* kRelType = "DB";
constexpr const char* kDocType = "FV";
constexpr const char* kRelIndex = "SrcYear;SrcType;SrcID;RelType;SubRelType;ID";
constexpr const char* kItemIndex = "Cislo;CisloPoloz";
// The beginning of every credit note's description, with the invoice's number.
constexpr const char* kPopisMarker = "*** Dobropis faktury %s ***";

// The clock, local time.
TDateTime ClockNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const int ms =
        static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), ms);
}

// Every field of the new row takes the value of the source row's field at the same position.
void CopyByPosition(const TMoneyTable& from, TMoneyTable& to) {
    const int count = std::min(from.FieldTotal(), to.FieldTotal());
    for (int i = 0; i < count; ++i) to.FieldAt(i).SetValue(from.FieldAt(i).GetValue());
}

void Negate(TMoneyField& field) {
    field.SetMoney(-field.GetMoney());
}

// The message of the exception being handled, on channel 3, when it carries one.
void ReportCaught(const TMoneyS3Agenda& agenda) {
    try {
        throw;
    } catch (const Exception& error) {
        agenda.LogLine(3, error.what());
    } catch (...) {
        // Nothing to report; the caller passes the exception on.
    }
}

// What the run needs of the invoice it stands on, read before anything is written.
struct TInvoice {
    std::int32_t Cislo = 0;
    std::string Doklad;
    Money KUhradeSDP;
};

// A credit note written by this run: its internal number and its document number.
struct TCreditNote {
    std::int32_t Cislo = 0;
    std::string Doklad;
};

class TVystaveni {
public:
    TVystaveni(const TMoneyS3Agenda& agenda, const std::string& rada, TDateTime datum);
    void Run(const TFakturyFilter& filter);

private:
    bool HasRelation(std::int32_t cislo);
    void TakeNumber(std::string& number, std::int32_t& inSeries);
    void Issue(const TInvoice& invoice);
    TCreditNote InsertCreditNote(const TInvoice& invoice);
    void CopyItems(std::int32_t source, const TCreditNote& target);
    void InsertRelation(std::int32_t source, std::int32_t target);

    const TMoneyS3Agenda& FContext;
    const std::string FRada;
    const TDateTime FDatum;
    std::unique_ptr<TMoneyTable> FFaktury, FPolozky, FVazby;
    std::string FCilovyRok;
    std::unique_ptr<TMoneyTable> FNoveFaktury, FNovePolozky;
    int FNalezeno = 0;
    int FDobropisovano = 0;
};

TVystaveni::TVystaveni(const TMoneyS3Agenda& agenda, const std::string& rada, TDateTime datum)
    : FContext(agenda), FRada(rada), FDatum(datum) {
    FFaktury = FContext.OpenAgendaTable("VFaktury", FContext.FRok);
    FFaktury->Open();
    FPolozky = FContext.OpenAgendaTable("VFaktPol", FContext.FRok);
    FPolozky->SetIndexFieldNames(kItemIndex);
    FPolozky->Open();
    FVazby = FContext.OpenAgendaTable("RelLinks", "");
    FVazby->SetIndexFieldNames(kRelIndex);
    FVazby->Open();
    FCilovyRok = FContext.RequireYearKey(FDatum);
    FNoveFaktury = FContext.OpenAgendaTable("VFaktury", FCilovyRok);
    FNoveFaktury->Open();
    FNovePolozky = FContext.OpenAgendaTable("VFaktPol", FCilovyRok);
    FNovePolozky->Open();
    FContext.CheckRunWrites({FNoveFaktury.get(), FNovePolozky.get(), FVazby.get()});
}

void TVystaveni::Run(const TFakturyFilter& filter) {
    TMoneyField& dobropis = FFaktury->FieldNamed("Dobropis");
    TMoneyField& storno = FFaktury->FieldNamed("Storno");
    TMoneyField& cislo = FFaktury->FieldNamed("Cislo");
    TMoneyField& doklad = FFaktury->FieldNamed("Doklad");
    TMoneyField& kUhradeSDP = FFaktury->FieldNamed("KUhradeSDP");
    int position = -1;
    while (FContext.NextDocument(*FFaktury, filter, position)) {
        if (dobropis.GetBool() || storno.GetInt() != 0) continue;
        // A real run holds the invoice from the relation check to its relation row: another
        // run issuing for the same invoice meanwhile waits, and then finds the relation.
        std::optional<THeldDocument> held;
        if (!FContext.FTest) {
            held.emplace(*FFaktury, doklad.GetText());
            // Decided on the invoice as held: another program may have deleted it, or moved it
            // out of the filter, since the walk read it.
            if (!FContext.DocumentMatches(*FFaktury, filter) || dobropis.GetBool() ||
                storno.GetInt() != 0)
                continue;
        }
        const TInvoice invoice{cislo.GetInt(), doklad.GetText(), kUhradeSDP.GetMoney()};
        const bool related = HasRelation(invoice.Cislo);
        ++FNalezeno;
        if (related) {
            FContext.LogLine(1, Format("Dobropis už existuje, %s", {invoice.Doklad}));
        } else {
            Issue(invoice);
        }
    }
    FContext.LogLine(1, Format("Nalezeno: %d, Dobropisováno: %d", {FNalezeno, FDobropisovano}));
}

// The credit note's number: allocated in a real run, foreseen in a test run, which so meets the
// same refusals (a series that does not exist or is exhausted) without taking a number.
void TVystaveni::TakeNumber(std::string& number, std::int32_t& inSeries) {
    const bool found = FContext.FTest ? FContext.ForeseeCisloDokladu(FRada, number, inSeries)
                                      : FContext.NoveCisloDokladu(FRada, number, inSeries);
    if (!found) ProjError(BadSeriesMessage(FContext, FRada));
}

bool TVystaveni::HasRelation(std::int32_t cislo) {
    return FVazby->SeekKey({FContext.FRok, kDocType, cislo, kRelType, ""});
}

// A test run makes the same inserts as the real run and cancels each (TRowEdit), so that its
// change list shows what the real run would write; its number is foreseen.
void TVystaveni::Issue(const TInvoice& invoice) {
    // The credit note, its items, its number and the relation are one unit of work: an error
    // here ends the run, and the run's end takes the unit back whole.
    const TUnitScope unit(FContext, invoice.Doklad);
    const TCreditNote note = InsertCreditNote(invoice);
    CopyItems(invoice.Cislo, note);
    InsertRelation(invoice.Cislo, note.Cislo);
}

TCreditNote TVystaveni::InsertCreditNote(const TInvoice& invoice) {
    TMoneyTable& note = *FNoveFaktury;
    try {
        TRowEdit insert = FContext.InsertRow(note);
        CopyByPosition(*FFaktury, note);
        TMoneyField& cislo = note.FieldNamed("Cislo");
        note.AssignNextId(cislo);
        const std::string popis = FFaktury->FieldNamed("Popis").GetText();
        note.FieldNamed("Popis").SetText(
            Format(std::string(kPopisMarker) + " %s", {invoice.Doklad, popis}));
        note.FieldNamed("Dobropis").SetBool(true);
        note.FieldNamed("ParSymbol").SetText(invoice.Doklad);
        for (const char* date : {"Vystaveno", "DatUcPr", "PlnenoDPH", "Splatno", "Doruceno"})
            note.FieldNamed(date).SetDate(FDatum);
        note.FieldNamed("UDoklad").SetNull();
        note.FieldNamed("Uhrazeno").SetNull();
        note.FieldNamed("DatVyst").SetDate(DateOf(ClockNow()));
        note.FieldNamed("CasVyst").SetDate(TimeOf(ClockNow()));
        Negate(note.FieldNamed("KUhradeSDP"));
        // An unpaid credit note carries its remaining amount with the opposite sign of its total.
        note.FieldNamed("Proplatit").SetMoney(invoice.KUhradeSDP);
        note.FieldNamed("PriUhrZbyv").SetMoney(invoice.KUhradeSDP);
        for (int n = 0; n <= 6; ++n) {
            Negate(note.FieldNamed(Format("Zaklad_%d", {n})));
            if (n > 0) Negate(note.FieldNamed(Format("DPH_%d", {n})));
        }
        note.FieldNamed("SumZaloha").SetMoney(Money());
        note.FieldNamed("SumZalohaC").SetMoney(Money());

        std::string number;
        std::int32_t inSeries = 0;
        TakeNumber(number, inSeries);
        TMoneyField& doklad = note.FieldNamed("Doklad");
        doklad.SetText(number);
        note.FieldNamed("VarSymbol").SetText(number);
        note.FieldNamed("CisRada").SetInt(inSeries);
        note.FieldNamed("Rada").SetText(FRada);
        const TCreditNote written{cislo.GetInt(), doklad.GetText()};
        if (FContext.FTest) {
            FContext.LogLine(1, Format("Faktura: %s", {invoice.Doklad}));
            insert.Finish();
            return written;
        }
        FContext.LogLine(1, Format("Faktura: %s->%s", {invoice.Doklad, written.Doklad}));
        insert.Finish();
        ++FDobropisovano;
        return written;
    } catch (...) {
        ReportCaught(FContext);
        throw;
    }
}

// The invoice's items in their order, copied into the credit note with Cislo changed and the
// prices negated. An item that cannot be written is reported and left out.
void TVystaveni::CopyItems(std::int32_t source, const TCreditNote& target) {
    TMoneyTable& from = *FPolozky;
    TMoneyTable& to = *FNovePolozky;
    TMoneyField& cislo = from.FieldNamed("Cislo");
    for (from.SeekKey({source}); !from.Eof() && cislo.GetInt() == source; from.Next()) {
        try {
            TRowEdit insert = FContext.InsertRow(to);
            CopyByPosition(from, to);
            to.FieldNamed("Cislo").SetInt(target.Cislo);
            Negate(to.FieldNamed("Cena"));
            Negate(to.FieldNamed("SlevaZakl"));
            insert.Finish();
        } catch (const Exception& error) {
            // One item that cannot be written does not stop the credit note.
            FContext.LogLine(3, error.what());
        }
    }
}

void TVystaveni::InsertRelation(std::int32_t source, std::int32_t target) {
    TMoneyTable& link = *FVazby;
    try {
        TRowEdit insert = FContext.InsertRow(link);
        link.AssignNextId(link.FieldNamed("ID"));
        link.FieldNamed("RelType").SetText(kRelType);
        link.FieldNamed("SrcYear").SetText(FContext.FRok);
        link.FieldNamed("SrcType").SetText(kDocType);
        link.FieldNamed("SrcID").SetInt(source);
        link.FieldNamed("DstYear").SetText(FCilovyRok);
        link.FieldNamed("DstType").SetText(kDocType);
        link.FieldNamed("DstID").SetInt(target);
        insert.Finish();
    } catch (...) {
        ReportCaught(FContext);
        throw;
    }
}

}  // namespace

void TMoneyS3Agenda::VystaveniDobropisu(const TFakturyFilter& filter, const std::string& rada,
                                        TDateTime datum) const {
    const TRunRecord record(*this, "VystaveniDobropisu", "Vystavení dobropisů");
    TVystaveni run(*this, rada, datum);
    run.Run(filter);
}
