// The three corrections of issued documents (pre-posting code and open amounts, variable
// symbols, write-off of small remainders) on a year of hand-picked rows ("Rok.Oprava") beside
// the demo years. Every run goes twice: first as a test run, which must leave the table file
// byte for byte as it was, then as a real run, which must write the same lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "base/AuxProj.h"
#include "base/Regional.h"
#include "money/DBMoney.h"
#include "ops/KorekceFaktury.h"
#include "ops/OpravaFaktury.h"
#include "ops/OpravaVSFaktury.h"
#include "ops/RunProgress.h"
#include "ops/VymazaniFaktur.h"
#include "tests/ops/AgendaFixture.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kYear = "Oprava";

// Money with its four decimals, so that a comparison shows every digit.
std::string Exact(Money value) {
    const std::int64_t raw = value.Raw();
    const std::int64_t magnitude = raw < 0 ? -raw : raw;
    std::string decimals = std::to_string(magnitude % Money::kScale);
    decimals.insert(0, 4 - decimals.size(), '0');
    return (raw < 0 ? "-" : "") + std::to_string(magnitude / Money::kScale) + "." + decimals;
}

class OpravyFaktur : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Regional();
        TRegionalSettings czech;
        czech.DecimalSeparator = ',';
        SetRegional(czech);
        year_ =
            tree_.Root() / (std::string("Agenda.") + kDemoAgenda) / (std::string("Rok.") + kYear);
        fs::create_directories(year_);
        auto invoice = [](const char* doklad, double total, double open, const char* symbol) {
            return TRowValues{{"Doklad", doklad},   {"PredKontac", "3FV"}, {"KUhradeSDP", total},
                              {"Proplatit", open},  {"PriUhrZbyv", open},  {"Zaklad_0", total},
                              {"VarSymbol", symbol}};
        };
        auto creditNote = [&](const char* doklad, double open, bool corrected) {
            TRowValues row = invoice(doklad, -500, open, "900");
            row["Dobropis"] = true;
            row["KorekceCen"] = corrected;
            row["PredKontac"] = "3DV";
            return row;
        };
        std::vector<TRowValues> rows = {
            invoice("FV001", 1234.5678, 0.4321, "2024001"),
            invoice("FV002", 500, -0.40, "7"),
            invoice("FV003", 100, 1.00, "8"),
            invoice("FV004", 100, -1.00, "9"),
            invoice("FV005", 100, 0, "10"),
            creditNote("DV001", -500, true),   // unpaid, price-corrected: the one to correct
            creditNote("DV002", -200, true),   // partly paid
            creditNote("DV003", 500, true),    // already corrected
            creditNote("DV004", -500, false),  // not price-corrected
            invoice("FV12", 300, 300, "0012"),
            invoice("FX0", 10, 0, "5"),
            invoice("FX1", 10, 0, "12A"),
            invoice("FY1", 10, 0, ""),
        };
        rows[2]["CObjednavk"] = "OBJ-9";  // FV003 already carries an order number
        rows[9]["KorekceCen"] = true;     // FV12: an invoice, never a credit note to correct
        WriteTable(year_ / "VFaktury.dat", "VFaktury", rows);
        WriteTable(year_ / "UcDenik.dat", "UcDenik", {});  // for the deletion
    }
    void TearDown() override { SetRegional(saved_); }

    TMoneyS3Agenda& Agenda() { return tree_.Agenda(); }

    // Runs `operation` as a test run (the table file must stay byte-identical) and then as a real
    // run (it must write the same lines); returns the lines. A run that raises ends its half with
    // the message as its last line, so that both halves compare the same way.
    std::vector<std::string> TestThenReal(const std::function<void()>& operation) {
        const std::string before = FileBytes(year_ / "VFaktury.dat");
        const std::vector<std::string> test = Run(true, operation);
        EXPECT_EQ(FileBytes(year_ / "VFaktury.dat"), before) << "a test run changed the table";
        const std::vector<std::string> real = Run(false, operation);
        EXPECT_EQ(real, test);
        return real;
    }

    // One field of every row, in row order, as "Doklad=value" (money with four decimals).
    std::vector<std::string> Column(const char* field) {
        auto table = Agenda().OpenAgendaTable("VFaktury", kYear);
        table->Open();
        std::vector<std::string> out;
        for (; !table->Eof(); table->Next()) {
            TMoneyField& f = table->FieldNamed(field);
            const std::string value = f.Kind() == fkFloat     ? Exact(f.GetMoney())
                                      : f.Kind() == fkBoolean ? (f.GetBool() ? "1" : "0")
                                                              : f.GetText();
            out.push_back(table->FieldNamed("Doklad").GetText() + "=" + value);
        }
        return out;
    }

    // Runs `operation` in one mode; returns its lines (an error as its last line).
    std::vector<std::string> Run(bool test, const std::function<void()>& operation) {
        const size_t start = tree_.LogLines().size();
        Agenda().FTest = test;
        std::string error;
        try {
            operation();
        } catch (const Exception& e) {
            error = e.what();
        }
        std::vector<std::string> all = tree_.LogLines();
        std::vector<std::string> lines(all.begin() + static_cast<long>(start), all.end());
        if (!error.empty()) lines.push_back("raised: " + error);
        return lines;
    }

    // The real run of `operation`, with another program changing the row of `doklad` by
    // `change` (its own commit) once the walk has looked at `seen` rows: what the walk read of
    // the rows it fetched ahead is then older than the file. Returns the run's lines.
    std::vector<std::string> RealRunBesideAChange(const char* doklad, int seen,
                                                  const std::function<void(TMoneyTable&)>& change,
                                                  const std::function<void()>& operation) {
        TRunProgress progress;
        bool changed = false;
        progress.SetTick(
            [&] {
                if (changed || progress.Seen() < seen) return;
                changed = true;
                auto invoice = Agenda().OpenAgendaTable("VFaktury", kYear);
                invoice->SetIndexFieldNames("Doklad");
                invoice->Open();
                ASSERT_TRUE(invoice->SeekKey({doklad}));
                invoice->Edit();
                change(*invoice);
                invoice->Post();
            },
            TRunProgress::TClock::duration::zero());
        std::vector<std::string> lines =
            Run(false, [&] { RunWithProgress(Agenda(), progress, operation); });
        EXPECT_TRUE(changed);
        return lines;
    }

    fs::path year_;

private:
    TAgendaTree tree_{kYear};
    TRegionalSettings saved_;
};

TEST_F(OpravyFaktur, CorrectionWithBothOptionsOffChangesNothing) {
    const std::string before = FileBytes(year_ / "VFaktury.dat");
    EXPECT_EQ(TestThenReal([&] { Agenda().OpravaFaktury({}, TOpravaDobropisuData{}); }),
              (std::vector<std::string>{"Nalezeno: 0/0"}));
    EXPECT_EQ(FileBytes(year_ / "VFaktury.dat"), before);
}

TEST_F(OpravyFaktur, CorrectionChangesCodesAndOnlyTheUnpaidPriceCorrectedCreditNote) {
    TOpravaDobropisuData data;
    data.Filter.FPrefixAllow = "D";
    data.ZmenaPredkontace = true;
    data.NovaPredkontace = " 3DVX ";
    data.Zaokrouhleni = true;
    CheckOpravaFaktury(data);
    EXPECT_EQ(TestThenReal([&] { Agenda().OpravaFaktury(data.Filter, data); }),
              (std::vector<std::string>{"Oprava predkontace: DV001", "Oprava abs.castky: DV001",
                                        "Oprava predkontace: DV002", "Oprava predkontace: DV003",
                                        "Oprava predkontace: DV004", "Nalezeno: 4/1"}));
    const std::vector<std::string> proplatit = Column("Proplatit");
    EXPECT_EQ(proplatit[5], "DV001=500.0000");
    EXPECT_EQ(proplatit[6], "DV002=-200.0000");
    EXPECT_EQ(proplatit[7], "DV003=500.0000");
    EXPECT_EQ(proplatit[8], "DV004=-500.0000");
    EXPECT_EQ(Column("PriUhrZbyv")[5], "DV001=500.0000");
    EXPECT_EQ(Column("KUhradeSDP")[5], "DV001=-500.0000");
    const std::vector<std::string> codes = Column("PredKontac");
    EXPECT_EQ(codes[4], "FV005=3FV");
    EXPECT_EQ(codes[5], "DV001=3DVX");
    EXPECT_EQ(codes[8], "DV004=3DVX");
}

TEST_F(OpravyFaktur, RoundingAloneLeavesInvoicesAndCodesAlone) {
    TOpravaDobropisuData data;
    data.Zaokrouhleni = true;
    const std::vector<std::string> codes = Column("PredKontac");
    EXPECT_EQ(TestThenReal([&] { Agenda().OpravaFaktury(data.Filter, data); }),
              (std::vector<std::string>{"Oprava abs.castky: DV001", "Nalezeno: 0/1"}));
    EXPECT_EQ(Column("PredKontac"), codes);
    EXPECT_EQ(Column("Proplatit")[9], "FV12=300.0000");
}

TEST_F(OpravyFaktur, CorrectionChecksTheNewCode) {
    const std::vector<std::pair<bool, std::string>> refused = {{true, ""}, {true, "   "}};
    for (const auto& [change, code] : refused) {
        TOpravaDobropisuData data;
        data.ZmenaPredkontace = change;
        data.NovaPredkontace = code;
        try {
            CheckOpravaFaktury(data);
            ADD_FAILURE() << "accepted \"" << code << "\"";
        } catch (const EProjError& e) {
            EXPECT_STREQ(e.what(), "Špatná předkontace");
        }
    }
    TOpravaDobropisuData noChange;
    noChange.NovaPredkontace = "  ";
    EXPECT_NO_THROW(CheckOpravaFaktury(noChange));
}

TEST_F(OpravyFaktur, SymbolRewriteCutsThePrefixKeepsTheOldSymbolAndSkipsOrderNumbers) {
    TOpravaVSFakturyData data;
    data.Filter.FPrefixAllow = " FV ";
    CheckOpravaVSFaktury(data);
    EXPECT_EQ(TestThenReal([&] { Agenda().OpravaVSFaktury(data.Filter); }),
              (std::vector<std::string>{
                  "Faktura: FV001, VarSymbol: 2024001", "Faktura: FV002, VarSymbol: 7",
                  "Faktura: FV004, VarSymbol: 9", "Faktura: FV005, VarSymbol: 10",
                  "Faktura: FV12, VarSymbol: 12", "Nalezeno: 5"}));
    const std::vector<std::string> symbols = Column("VarSymbol");
    const std::vector<std::string> orders = Column("CObjednavk");
    EXPECT_EQ(symbols[0], "FV001=001");
    EXPECT_EQ(orders[0], "FV001=2024001");
    EXPECT_EQ(symbols[2], "FV003=8");
    EXPECT_EQ(orders[2], "FV003=OBJ-9");
    EXPECT_EQ(symbols[9], "FV12=12");
    EXPECT_EQ(orders[9], "FV12=0012");  // the old symbol as it stood
    EXPECT_EQ(symbols[5], "DV001=900");

    // A second run finds every symbol already kept and overwrites none.
    EXPECT_EQ(TestThenReal([&] { Agenda().OpravaVSFaktury(data.Filter); }),
              (std::vector<std::string>{"Nalezeno: 0"}));
    EXPECT_EQ(Column("CObjednavk"), orders);
}

TEST_F(OpravyFaktur, SymbolRewriteStopsAtASymbolThatIsNoNumberBeforeChangingIt) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"FX",
         {"Faktura: FX0, VarSymbol: 5",
          "raised: Doklad FX1: variabilní symbol \"12A\" není celé číslo"}},
        {"FY", {"raised: Doklad FY1: variabilní symbol \"\" není celé číslo"}},
    };
    for (const auto& [prefix, lines] : cases) {
        TOpravaVSFakturyData data;
        data.Filter.FPrefixAllow = prefix;
        EXPECT_EQ(TestThenReal([&] { Agenda().OpravaVSFaktury(data.Filter); }), lines);
    }
    const std::vector<std::string> symbols = Column("VarSymbol");
    EXPECT_EQ(symbols[10], "FX0=0");
    EXPECT_EQ(symbols[11], "FX1=12A");
    EXPECT_EQ(Column("CObjednavk")[11], "FX1=");
    EXPECT_EQ(symbols[12], "FY1=");
}

TEST_F(OpravyFaktur, SymbolRewriteNeedsAnAllowedPrefix) {
    TOpravaVSFakturyData data;
    data.Filter.FPrefixAllow = " \t";
    try {
        CheckOpravaVSFaktury(data);
        ADD_FAILURE() << "accepted a blank prefix";
    } catch (const EProjError& e) {
        EXPECT_STREQ(e.what(), "Prefix není zadaný");
    }
}

TEST_F(OpravyFaktur, WriteOffTakesRemaindersStrictlyInsideTheLimitExactly) {
    EXPECT_EQ(TestThenReal([&] { Agenda().KorekceFaktury({}, Money::FromUnits(1)); }),
              (std::vector<std::string>{"Faktura: FV001, Korekce: 0,43",
                                        "Faktura: FV002, Korekce: -0,40", "Nalezeno: 2"}));
    const std::vector<std::string> total = Column("KUhradeSDP");
    const std::vector<std::string> base = Column("Zaklad_0");
    const std::vector<std::string> open = Column("Proplatit");
    const std::vector<std::string> flag = Column("KorekceCen");
    EXPECT_EQ(std::vector<std::string>(total.begin(), total.begin() + 5),
              (std::vector<std::string>{"FV001=1234.1357", "FV002=500.4000", "FV003=100.0000",
                                        "FV004=100.0000", "FV005=100.0000"}));
    EXPECT_EQ(base[0], "FV001=1234.1357");
    EXPECT_EQ(base[1], "FV002=500.4000");
    EXPECT_EQ(std::vector<std::string>(open.begin(), open.begin() + 5),
              (std::vector<std::string>{"FV001=0.0000", "FV002=0.0000", "FV003=1.0000",
                                        "FV004=-1.0000", "FV005=0.0000"}));
    EXPECT_EQ(std::vector<std::string>(flag.begin(), flag.begin() + 5),
              (std::vector<std::string>{"FV001=1", "FV002=1", "FV003=0", "FV004=0", "FV005=0"}));
}

// Another program settles FV002 after the write-off's walk fetched it: the run decides on the row
// as the other left it (nothing left to write off), instead of writing amounts worked out from
// what the walk read over the other's change.
TEST_F(OpravyFaktur, WriteOffDecidesOnTheRowAsAnotherProgramLeftIt) {
    const std::vector<std::string> lines = RealRunBesideAChange(
        "FV002", 2,
        [](TMoneyTable& invoice) {
            invoice.FieldNamed("KUhradeSDP").SetMoney(Money::FromUnits(500));
            invoice.FieldNamed("Proplatit").SetMoney(Money());
        },
        [&] { Agenda().KorekceFaktury({}, Money::FromUnits(1)); });
    EXPECT_EQ(lines, (std::vector<std::string>{"Faktura: FV001, Korekce: 0,43", "Nalezeno: 1"}));
    EXPECT_EQ(Column("KUhradeSDP")[1], "FV002=500.0000");
    EXPECT_EQ(Column("Zaklad_0")[1], "FV002=500.0000");
    EXPECT_EQ(Column("KorekceCen")[1], "FV002=0");
}

// Another program changes FV002's variable symbol after the rewrite's walk fetched it: the order
// number keeps the symbol the row holds when it is rewritten, not the one the walk read.
TEST_F(OpravyFaktur, SymbolRewriteKeepsTheSymbolAnotherProgramLeft) {
    TFakturyFilter filter;
    filter.FPrefixAllow = "FV";
    const std::vector<std::string> lines = RealRunBesideAChange(
        "FV002", 2, [](TMoneyTable& invoice) { invoice.FieldNamed("VarSymbol").SetText("555"); },
        [&] { Agenda().OpravaVSFaktury(filter); });
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Faktura: FV002, VarSymbol: 555"), lines.end())
        << testing::PrintToString(lines);
    EXPECT_EQ(Column("CObjednavk")[1], "FV002=555");
    EXPECT_EQ(Column("VarSymbol")[1], "FV002=002");
}

// Another program moves FV002 out of a run's filter after the walk fetched it (its variable
// symbol out of the range, its code changed, the row deleted): each operation, deciding on the
// row as held, leaves it alone instead of acting on what the walk read.
struct TMovedOutCase {
    const char* Name;
    std::function<void(TFakturyFilter&)> Filter;
    std::function<void(TMoneyTable&)> Change;
    std::function<void(TMoneyS3Agenda&, const TFakturyFilter&)> Operation;
    const char* Field;
    const char* Left;  // FV002's field after the run
    // The rows the walk has looked at when it fetches FV002: the rows the engine passes over
    // by the filter's condition (FV001's symbol out of the range) are not looked at.
    int Seen = 2;
};

void PrintTo(const TMovedOutCase& c, std::ostream* os) {
    *os << c.Name;
}

class DocumentMovedOut : public OpravyFaktur,
                         public ::testing::WithParamInterface<TMovedOutCase> {};

TEST_P(DocumentMovedOut, SinceTheWalkIsLeftAlone) {
    const TMovedOutCase& c = GetParam();
    TFakturyFilter filter;
    c.Filter(filter);
    RealRunBesideAChange("FV002", c.Seen, c.Change, [&] { c.Operation(Agenda(), filter); });
    EXPECT_EQ(Column(c.Field)[1], c.Left);
}

void SymbolRange(TFakturyFilter& filter) {
    filter.FVSAll = false;
    filter.FVSFrom = 7;
    filter.FVSTo = 9;
}
void MoveSymbol(TMoneyTable& row) {
    row.FieldNamed("VarSymbol").SetText("555");
}
void WriteOff(TMoneyS3Agenda& agenda, const TFakturyFilter& filter) {
    agenda.KorekceFaktury(filter, Money::FromUnits(1));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, DocumentMovedOut,
    ::testing::Values(
        TMovedOutCase{"DeletionSymbolOutOfRange", SymbolRange, MoveSymbol,
                      [](TMoneyS3Agenda& a, const TFakturyFilter& f) { a.VymazaniFaktur(f); },
                      "FlagDel", "FV002=0", 1},
        TMovedOutCase{"WriteOffCodeChanged", [](TFakturyFilter& f) { f.FPredkontace = "3FV"; },
                      [](TMoneyTable& row) { row.FieldNamed("PredKontac").SetText("9XX"); },
                      WriteOff, "KorekceCen", "FV002=0"},
        TMovedOutCase{"WriteOffDeleted", [](TFakturyFilter&) {},
                      [](TMoneyTable& row) { row.FieldNamed("FlagDel").SetBool(true); }, WriteOff,
                      "KorekceCen", "FV002=0"},
        TMovedOutCase{"CodeChangeSymbolOutOfRange", SymbolRange, MoveSymbol,
                      [](TMoneyS3Agenda& a, const TFakturyFilter& f) {
                          TOpravaDobropisuData data;
                          data.ZmenaPredkontace = true;
                          data.NovaPredkontace = "NOVA";
                          a.OpravaFaktury(f, data);
                      },
                      "PredKontac", "FV002=3FV", 1}),
    [](const auto& param) { return std::string(param.param.Name); });

TEST_F(OpravyFaktur, WriteOffWithALimitOfZeroOrBelowSelectsNothing) {
    for (Money limit : {Money(), Money::FromUnits(-1000)})
        EXPECT_EQ(TestThenReal([&] { Agenda().KorekceFaktury({}, limit); }),
                  (std::vector<std::string>{"Nalezeno: 0"}));
}

TEST_F(OpravyFaktur, ListedDocumentsReportMissingAndFilteredOnesBetweenTheLines) {
    TFakturyFilter filter;
    filter.FDobropisy = false;
    filter.FSeznam = {"FV002", "XX9", "DV001", "FV001"};
    EXPECT_EQ(TestThenReal([&] { Agenda().KorekceFaktury(filter, Money::FromUnits(1)); }),
              (std::vector<std::string>{"Faktura: FV002, Korekce: -0,40", "Nenalezena: XX9",
                                        "Odfiltrovana: DV001", "Faktura: FV001, Korekce: 0,43",
                                        "Nalezeno: 2"}));
}

}  // namespace
