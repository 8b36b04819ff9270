// Mutual offset of an invoice and its credit note by an internal document.
//
// Settling a pair takes five writes in three tables: the internal document, the invoice's
// payment row, the invoice, the credit note's payment row and the credit note. The engine has
// no transaction over them, so the pair's writes, its number included, are one unit of work of
// the run journal (TUnitScope, ops/RunRecord.h): a pair that an error or a kill stopped half way
// is taken back whole by the recovery (TMoneyS3Agenda::RecoverUnits) and settled afresh by the
// next run. A test run after a kill decides on the documents as that recovery leaves them.
//
// Two runs may offset the same invoices at once: a real run holds each invoice's row locked from
// the checks that it is unpaid until the pair is settled, so the second waits and then finds the
// invoice paid instead of settling the pair once more.

#include "ops/VzajemneZapocty.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <vector>

#include "base/AuxProj.h"
#include "base/Exception.h"
#include "base/Format.h"
#include "money/DBMoney.h"
#include "money/RowEdit.h"
#include "ops/DocumentHold.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/RunRecord.h"
#include "ops/SeriesMessage.h"

namespace {

// UcDokTyp names its fields with trailing blanks up to ten characters; they are used so.
constexpr const char* kTypIndex = "Typ       ;Zkratka   ";
constexpr int kInterniDoklad = 7;
constexpr const char* kRelLinksIndex = "SrcYear;SrcType;SrcID;RelType;SubRelType;ID";

// The writes of a pair, in their order, as the write hook numbers them.
enum TPairWrite {
    pwInterniDoklad = 1,
    pwUhradaFaktury = 2,
    pwFaktura = 3,
    pwUhradaDobropisu = 4,
    pwDobropis = 5,
    pwHotovo = 6  // after the last write, before the unit ends
};

// The current date and time of the local clock.
TDateTime Now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59),
                      static_cast<int>(millis));
}

// ---- the pair ----

// One of the two documents a pair pays.
struct TPaidDocument {
    std::string Rok;  // year key of its VFaktury
    int Cislo = 0;
    std::string Mena;
    Money Proplatit;
};

struct TPair {
    std::string CilovyRok;  // the target year: IntDokl and Uhrady
    int IntCislo = 0;
    std::string IntDoklad;
    TDateTime Datum = 0;
    TPaidDocument Faktura, Dobropis;
};

// HRok of a payment row: the paid document's year, set only when it is not the target year.
std::string PaymentYear(const TPair& pair, const TPaidDocument& paid) {
    return paid.Rok == pair.CilovyRok ? std::string() : paid.Rok;
}

// The payment row of `paid` by the pair's internal document (number `poradi` of the pair),
// filled in the order of the table; the caller posts it.
void FillPayment(TMoneyTable& uhrady, const TPair& pair, const TPaidDocument& paid, int poradi) {
    const std::string hRok = PaymentYear(pair, paid);
    if (!hRok.empty()) uhrady.FieldNamed("HRok").SetText(hRok);
    uhrady.FieldNamed("TypeHDokl").SetText("FV");
    uhrady.FieldNamed("CisloHDokl").SetInt(paid.Cislo);
    uhrady.FieldNamed("TypeUDokl").SetText("I");
    uhrady.FieldNamed("CisloUDokl").SetInt(pair.IntCislo);
    uhrady.FieldNamed("Prijem").SetBool(poradi == 1);
    uhrady.FieldNamed("Poradi").SetInt(poradi);
    const std::string mena = paid.Mena.empty() ? std::string("Kč") : paid.Mena;
    uhrady.FieldNamed("MenaVystav").SetText(mena);
    uhrady.FieldNamed("MenaUhrady").SetText(mena);
    for (const char* field : {"KursDV", "PocetDV", "KursDU", "PocetDU"})
        uhrady.FieldNamed(field).SetInt(1);
    for (const char* field : {"Castka", "CastkaVMU", "Valuty"})
        uhrady.FieldNamed(field).SetMoney(paid.Proplatit);
}

// The current row of `faktury` (in edit state) marked paid by the pair's internal document.
void FillPaid(TMoneyTable& faktury, const TPair& pair) {
    faktury.FieldNamed("UDoklad").SetText(pair.IntDoklad);
    faktury.FieldNamed("Uhrazeno").SetDate(pair.Datum);
    faktury.FieldNamed("Proplatit").SetMoney(Money());
    faktury.FieldNamed("PriUhrZbyv").SetMoney(Money());
}

// ---- the run ----

// The credit-note table: VFaktury of one year at a time, opened for the year a relation names
// and opened again when a relation names another.
class TCreditNotes {
public:
    explicit TCreditNotes(const TMoneyS3Agenda& agenda) : FAgenda(agenda) {}

    // Puts the table on the credit note `cislo` of the year `rok`. False when it is not there;
    // an empty year (a relation without one) names no table and finds nothing.
    bool Seek(const std::string& rok, int cislo) {
        if (rok.empty()) return false;
        if (!FTable || rok != FRok) {
            FTable.reset();
            FRok.clear();
            FTable = FAgenda.OpenAgendaTable("VFaktury", rok);
            FTable->SetIndexFieldNames("Cislo");
            FTable->Open();
            FRok = rok;
        }
        return FTable->SeekKey({cislo});
    }

    TMoneyTable& Table() const { return *FTable; }

private:
    const TMoneyS3Agenda& FAgenda;
    std::unique_ptr<TMoneyTable> FTable;
    std::string FRok;
};

// The description of the internal document: the type's description as a pattern with the
// three document numbers as its values. A description that asks for anything else is refused
// here; it never reaches a printf-style function.
std::string InternalDescription(const std::string& pattern, const std::string& typ,
                                const std::string& faktura, const std::string& dobropis,
                                const std::string& interni) {
    try {
        return Format(pattern, {faktura, dobropis, interni});
    } catch (const EFormatError&) {
        ProjError(
            Format("Popis typu dokladu \"%s\" nelze použít: \"%s\" (smí obsahovat nejvýše "
                   "tři %%s)",
                   {typ, pattern}));
    }
}

// The internal document's number from its type's series and its description: what a real run
// writes, and what a test run foresees by the same reads and checks without taking a number.
struct TInternalDocument {
    std::string Rada;
    std::string Doklad;
    std::int32_t DCislo = 0;
    std::string Popis;
};

TInternalDocument InternalDocument(const TMoneyS3Agenda& agenda, TMoneyTable& typy,
                                   const std::string& typ, const std::string& faktura,
                                   const std::string& dobropis) {
    TInternalDocument document;
    document.Rada = typy.FieldNamed("CisRada   ").GetText();
    const bool found =
        agenda.FTest ? agenda.ForeseeCisloDokladu(document.Rada, document.Doklad, document.DCislo)
                     : agenda.NoveCisloDokladu(document.Rada, document.Doklad, document.DCislo);
    if (!found) ProjError(BadSeriesMessage(agenda, document.Rada));
    document.Popis = InternalDescription(typy.FieldNamed("Popis     ").GetText(), typ, faktura,
                                         dobropis, document.Doklad);
    return document;
}

}  // namespace

void CheckVzajemneZapocty(TVzajemneZapoctyData& data) {
    NormaliseFakturyFilter(data.Filter);
    data.TypDokladu = KeyOfLine(data.TypDokladu);
    if (data.TypDokladu.empty()) ProjError("Typ dokladu není zvolen");
    if (data.Datum == 0) ProjError("Účetní datum není zadáno");
}

void TMoneyS3Agenda::VzajemneZapocty(const TFakturyFilter& filter, const std::string& typ,
                                     TDateTime datum) const {
    const TRunRecord record(*this, "VzajemneZapocty", "Vzájemné zápočty");
    std::unique_ptr<TMoneyTable> faktury = OpenAgendaTable("VFaktury", FRok);
    faktury->Open();
    std::unique_ptr<TMoneyTable> links = OpenAgendaTable("RelLinks", "");
    links->SetIndexFieldNames(kRelLinksIndex);
    links->Open();
    const std::string cilovyRok = RequireYearKey(datum);
    std::unique_ptr<TMoneyTable> intDokl = OpenAgendaTable("IntDokl", cilovyRok);
    intDokl->Open();
    std::unique_ptr<TMoneyTable> uhrady = OpenAgendaTable("Uhrady", cilovyRok);
    uhrady->Open();
    std::unique_ptr<TMoneyTable> typy = OpenAgendaTable("UcDokTyp", cilovyRok);
    typy->SetIndexFieldNames(kTypIndex);
    typy->Open();
    if (!typy->SeekKey({kInterniDoklad, typ}))
        ProjError(Format("Neznámý typ dokladu \"%s\"", {typ}));
    CheckRunWrites({faktury.get(), intDokl.get(), uhrady.get()});

    TCreditNotes dobropisy(*this);
    int found = 0, issued = 0;
    auto hook = [this](TPairWrite write) {
        if (FZapocetWriteHook && !FTest) FZapocetWriteHook(write);
    };

    TMoneyField& fDoklad = faktury->FieldNamed("Doklad");
    for (int position = -1; NextDocument(*faktury, filter, position);) {
        // 1. Credit notes and cancelled invoices are no business of the offset.
        if (faktury->FieldNamed("Dobropis").GetBool() || faktury->FieldNamed("Storno").GetInt())
            continue;
        const std::string fakturaDoklad = fDoklad.GetText();
        // 2. Foreign currency.
        if (!faktury->FieldNamed("Mena").GetText().empty()) {
            LogLine(1, Format("Faktura v cizí měně: %s", {fakturaDoklad}));
            continue;
        }
        // 3. The credit note's relation.
        const int fakturaCislo = faktury->FieldNamed("Cislo").GetInt();
        if (!links->SeekKey({FRok, "FV", fakturaCislo, "DB", ""})) {
            LogLine(1, Format("Faktura: %s, dobropis nevystaven", {fakturaDoklad}));
            continue;
        }
        // 4. Its target type.
        const std::string dstType = links->FieldNamed("DstType").GetText();
        if (dstType != "FV") {
            LogLine(1, Format("Faktura: %s, necekany DstType: \"%s\"", {fakturaDoklad, dstType}));
            continue;
        }
        // 5. The credit note itself.
        const std::string dstYear = links->FieldNamed("DstYear").GetText();
        const int dstId = links->FieldNamed("DstID").GetInt();
        if (!dobropisy.Seek(dstYear, dstId)) {
            LogLine(1, Format("Faktura: %s, dobropis nenalezen %s-%d",
                              {fakturaDoklad, dstYear, dstId}));
            continue;
        }
        TMoneyTable& dobropis = dobropisy.Table();
        const std::string dobropisDoklad = dobropis.FieldNamed("Doklad").GetText();
        // 6. It must be a credit note.
        if (!dobropis.FieldNamed("Dobropis").GetBool()) {
            LogLine(1, Format("Očekáván dobropis: %s", {dobropisDoklad}));
            continue;
        }
        // A real run holds the invoice from here until the pair is settled (its post ends
        // the hold): another run settling the same pair meanwhile waits, and then reads the
        // invoice as paid. The tests below read the row as stored once it is held.
        std::optional<THeldDocument> held;
        if (!FTest) {
            held.emplace(*faktury, fakturaDoklad);
            // Everything that selected the invoice is checked again on it as held.
            if (!DocumentMatches(*faktury, filter) || faktury->FieldNamed("Dobropis").GetBool() ||
                faktury->FieldNamed("Storno").GetInt())
                continue;
        }
        // 7., 8. The invoice is wholly unpaid.
        const std::string fakturaUDoklad = faktury->FieldNamed("UDoklad").GetText();
        if (!fakturaUDoklad.empty()) {
            LogLine(1, Format("Faktura: %s, má už UDoklad: %s", {fakturaDoklad, fakturaUDoklad}));
            continue;
        }
        const Money fakturaProplatit = faktury->FieldNamed("Proplatit").GetMoney();
        if (fakturaProplatit != faktury->FieldNamed("KUhradeSDP").GetMoney()) {
            LogLine(1, Format("Faktura: %s, je už hrazena", {fakturaDoklad}));
            continue;
        }
        // 9., 10. So is the credit note.
        const std::string dobropisUDoklad = dobropis.FieldNamed("UDoklad").GetText();
        if (!dobropisUDoklad.empty()) {
            LogLine(1,
                    Format("Dobropis: %s, má už UDoklad: %s", {dobropisDoklad, dobropisUDoklad}));
            continue;
        }
        const Money dobropisProplatit = dobropis.FieldNamed("Proplatit").GetMoney();
        if (dobropis.FieldNamed("KUhradeSDP").GetMoney() != -dobropisProplatit) {
            LogLine(1, Format("Dobropis: %s, je už hrazený", {dobropisDoklad}));
            continue;
        }
        ++found;
        // A test run makes the real run's writes below and cancels each (TRowEdit), so that its
        // change list shows what the real run would write; its number is foreseen, and the
        // write hook does not see it.

        // Everything the pair's writes need is read before the first of them.
        TPair pair;
        pair.CilovyRok = cilovyRok;
        pair.Datum = datum;
        pair.Faktura = {FRok, fakturaCislo, "", fakturaProplatit};
        pair.Dobropis = {dstYear, dobropis.FieldNamed("Cislo").GetInt(),
                         dobropis.FieldNamed("Mena").GetText(), dobropisProplatit};
        const std::string sazbaDPH1 = dobropis.FieldNamed("SazbaDPH1").GetText();
        const std::string sazbaDPH2 = dobropis.FieldNamed("SazbaDPH2").GetText();

        // The pair's writes (its number included) are one unit of work: an error or a kill
        // between them leaves the unit unfinished, and the recovery takes it back whole.
        const TUnitScope unit(*this, fakturaDoklad);
        bool creating = true;
        try {
            // 3. The internal document.
            {
                TRowEdit row = InsertRow(*intDokl);
                TMoneyField& cislo = intDokl->FieldNamed("Cislo");
                intDokl->AssignNextId(cislo);
                pair.IntCislo = cislo.GetInt();
                const TInternalDocument internal =
                    InternalDocument(*this, *typy, typ, fakturaDoklad, dobropisDoklad);
                pair.IntDoklad = internal.Doklad;
                intDokl->FieldNamed("Doklad").SetText(pair.IntDoklad);
                intDokl->FieldNamed("Popis").SetText(internal.Popis);
                intDokl->FieldNamed("PrKont").SetText(typy->FieldNamed("Predkontac").GetText());
                intDokl->FieldNamed("Cleneni").SetText(typy->FieldNamed("Cleneni   ").GetText());
                intDokl->FieldNamed("Stred").SetText(typy->FieldNamed("Stredisko ").GetText());
                intDokl->FieldNamed("Zakazka").SetText(typy->FieldNamed("Zakazka   ").GetText());
                intDokl->FieldNamed("Cinnost").SetText(typy->FieldNamed("Cinnost   ").GetText());
                intDokl->FieldNamed("DatUcPr").SetDate(datum);
                intDokl->FieldNamed("DatPln").SetDate(datum);
                intDokl->FieldNamed("DatPor").SetDate(Now());
                intDokl->FieldNamed("TimPor").SetDate(Now());
                intDokl->FieldNamed("ZSazba").SetText(
                    ConfigValue(cilovyRok, "Global", "Základní sazba DPH", sazbaDPH2));
                intDokl->FieldNamed("SSazba").SetText(
                    ConfigValue(cilovyRok, "Global", "Snížená sazba DPH", sazbaDPH1));
                intDokl->FieldNamed("DCislo").SetInt(internal.DCislo);
                intDokl->FieldNamed("DRada").SetText(internal.Rada);
                intDokl->FieldNamed("TypDokl").SetText(typ);
                if (FTest)
                    LogLine(1, Format("Faktura: %s/%s", {fakturaDoklad, dobropisDoklad}));
                else
                    LogLine(1, Format("Faktura/dobropis: %s/%s->%s",
                                      {fakturaDoklad, dobropisDoklad, pair.IntDoklad}));
                hook(pwInterniDoklad);
                row.Finish();
                if (!FTest) ++issued;
            }
            creating = false;
            // 4. The two payments, each followed by the document it pays.
            int poradi = 1;
            for (auto [paid, table] :
                 {std::pair{&pair.Faktura, faktury.get()}, std::pair{&pair.Dobropis, &dobropis}}) {
                {
                    TRowEdit row = InsertRow(*uhrady);
                    FillPayment(*uhrady, pair, *paid, poradi);
                    hook(poradi == 1 ? pwUhradaFaktury : pwUhradaDobropisu);
                    row.Finish();
                }
                {
                    TRowEdit row = EditRow(*table);
                    FillPaid(*table, pair);
                    hook(poradi == 1 ? pwFaktura : pwDobropis);
                    row.Finish();
                }
                ++poradi;
            }
            hook(pwHotovo);
        } catch (const std::exception& error) {
            // The internal document's error is reported in the log as well; the error then ends
            // the run, whose end takes the pair's unfinished unit back.
            if (creating) LogLine(3, error.what());
            throw;
        }
    }
    LogLine(1, Format("Nalezeno: %d, vystaveno dokladů: %d", {found, issued}));
}
