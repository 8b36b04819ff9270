// Rounding against payments on small hand-made tables of a year of its own: documents without
// payments, with one fitting payment, with two, with payments that cannot be checked (missing
// movement, wrong direction, unknown paying document) and with payment rows of other years.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/DateTime.h"
#include "base/Regional.h"
#include "money/DBMoney.h"
#include "ops/ZaokrouhleniFaktur.h"
#include "tests/ops/AgendaFixture.h"
#include "tests/ops/FaultyEngine.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kYear = "Zaokr";

TRowValues Document(int cislo, const char* doklad, double amount) {
    return {{"Cislo", cislo},         {"Doklad", doklad},    {"KUhradeSDP", amount},
            {"Zaklad_0", amount},     {"Proplatit", amount}, {"PriUhrZbyv", amount},
            {"Dobropis", amount < 0}, {"KorekceCen", false}, {"FlagDel", false}};
}

// A payment row of the document `cislo`: `type` "B" bank, "P" cash, income unless `prijem` is
// false. The amounts say what the row held before; the movement decides the sum paid.
TRowValues Payment(int cislo, int poradi, const char* type, int movement, bool prijem = true,
                   const char* hRok = kYear) {
    return {{"TypeHDokl", "FV"},      {"CisloHDokl", cislo}, {"HRok", hRok},
            {"Poradi", poradi},       {"Prijem", prijem},    {"TypeUDokl", type},
            {"CisloUDokl", movement}, {"Castka", 9.99},      {"CastkaVMU", 9.99},
            {"Valuty", 9.99}};
}

TRowValues Movement(int cislo, double total, bool vydej, TDateTime date) {
    return {{"Cislo", cislo},
            {"Celkem", total},
            {"Vydej", vydej},
            {"DatUcPr", Variant::FromDate(date)}};
}

class ZaokrouhleniFaktur : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Regional();
        TRegionalSettings czech;
        czech.DecimalSeparator = ',';
        SetRegional(czech);
        year_ =
            tree_.Root() / (std::string("Agenda.") + kDemoAgenda) / (std::string("Rok.") + kYear);
        fs::create_directories(year_);
        std::vector<TRowValues> documents = {
            Document(1, "FV001", 300.10),    // no payment: to 300.00
            Document(2, "FV002", 300.50),    // half to even: 300.00
            Document(3, "FV003", 301.50),    // half to even: 302.00
            Document(4, "DV001", -300.10),   // credit note: -300.00, open +300.00
            Document(5, "FV005", 1210.40),   // paid 1210.00 by one bank receipt
            Document(6, "FV006", 101.00),    // paid 100.00 in cash: correction = limit
            Document(7, "FV007", 500.00),    // paid in two parts exactly
            Document(8, "FV008", 500.30),    // two parts, 0.30 short
            Document(9, "FV009", 800.00),    // two parts, far short
            Document(10, "FV010", 0.60),     // its bank movement is missing
            Document(11, "FV011", 0.30),     // an expense against an invoice
            Document(12, "FV012", 400.40),   // payment rows of other years only
            Document(13, "DV002", -150.30),  // refunded 150.00 by bank
            Document(14, "FV014", 50.20),    // paid by an internal document
            Document(15, "DV003", -20.40),   // an income against a credit note
            Document(16, "FV016", 200.00),   // nothing to round
            Document(17, "FV017", 99.90),    // paid 100.00 in cash, date paid already set
            Document(18, "FV018", 200.20),   // bank 200.00 and a missing cash movement
            Document(19, "FV019", 300.10),   // deleted
        };
        documents[16]["Uhrazeno"] = Variant::FromDate(EncodeDate(2026, 1, 2));
        documents[18]["FlagDel"] = true;
        WriteTable(year_ / "VFaktury.dat", "VFaktury", documents);
        WriteTable(year_ / "Uhrady.dat", "Uhrady",
                   {Payment(18, 2, "P", 77), Payment(18, 1, "B", 18), Payment(5, 1, "B", 5),
                    Payment(6, 1, "P", 6), Payment(7, 2, "B", 72), Payment(7, 1, "B", 71),
                    Payment(8, 1, "B", 81), Payment(8, 2, "P", 82), Payment(9, 1, "B", 91),
                    Payment(9, 2, "B", 92), Payment(10, 1, "B", 99), Payment(11, 1, "B", 11, false),
                    Payment(12, 1, "B", 12, true, "2025"), Payment(12, 2, "B", 12, true, ""),
                    Payment(13, 1, "B", 13, false), Payment(14, 1, "I", 1), Payment(15, 1, "P", 15),
                    Payment(17, 1, "P", 17)});
        const TDateTime march = EncodeDate(2026, 3, 5);
        WriteTable(year_ / "BankKnih.dat", "BankKnih",
                   {Movement(5, 1210.00, false, march), Movement(71, 250, false, march),
                    Movement(72, 250, false, march), Movement(81, 250, false, march),
                    Movement(91, 100, false, march), Movement(92, 100, false, march),
                    Movement(11, 0.30, true, march), Movement(12, 400.40, false, march),
                    Movement(13, 150.00, true, march), Movement(18, 200.00, false, march)});
        WriteTable(year_ / "PoklKnih.dat", "PoklKnih",
                   {Movement(6, 100.00, false, march), Movement(82, 250, false, march),
                    Movement(15, 20.00, false, march), Movement(17, 100.00, false, march)});
    }
    void TearDown() override { SetRegional(saved_); }

    TMoneyS3Agenda& Agenda() { return tree_.Agenda(); }

    // The operation as a test run (no table file may change) and then as a real run (the same
    // lines); returns the lines. A run that raises ends with the message as its last line.
    std::vector<std::string> TestThenReal(const std::function<void()>& operation) {
        const std::string faktury = FileBytes(year_ / "VFaktury.dat");
        const std::string uhrady = FileBytes(year_ / "Uhrady.dat");
        const std::vector<std::string> test = Run(true, operation);
        EXPECT_EQ(FileBytes(year_ / "VFaktury.dat"), faktury) << "a test run changed VFaktury";
        EXPECT_EQ(FileBytes(year_ / "Uhrady.dat"), uhrady) << "a test run changed Uhrady";
        const std::vector<std::string> real = Run(false, operation);
        EXPECT_EQ(real, test);
        return real;
    }

    // The fields of the row of `table` whose `keyField` is `key`, as "value;value;..." (money
    // with four decimals, dates ISO, Booleans 0/1).
    std::string Fields(const char* table, const char* keyField, const Variant& key,
                       const std::vector<const char*>& fields) {
        auto t = Agenda().OpenAgendaTable(table, kYear);
        t->Open();
        for (; !t->Eof(); t->Next()) {
            if (!(t->FieldNamed(keyField).GetValue() == key)) continue;
            std::string out;
            for (const char* name : fields) {
                TMoneyField& f = t->FieldNamed(name);
                if (!out.empty()) out += ';';
                out += f.Kind() == fkFloat     ? std::to_string(f.GetMoney().Raw())
                       : f.Kind() == fkBoolean ? (f.GetBool() ? "1" : "0")
                       : f.Kind() == fkDate    ? (f.IsNull() ? "" : DateTimeToIso(f.GetDate()))
                                               : f.GetText();
            }
            return out;
        }
        return "none";
    }
    std::string Faktura(const char* doklad) {
        return Fields(
            "VFaktury", "Doklad", Variant(std::string(doklad)),
            {"KUhradeSDP", "Zaklad_0", "Proplatit", "PriUhrZbyv", "Uhrazeno", "KorekceCen"});
    }
    std::string Uhrada(int movement) {
        return Fields("Uhrady", "CisloUDokl", Variant(movement), {"Castka", "CastkaVMU", "Valuty"});
    }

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

    fs::path year_;
    TAgendaTree tree_{kYear};
    TRegionalSettings saved_;
};

TEST_F(ZaokrouhleniFaktur, CorrectsWithinTheLimitReportsBeyondItAndKeepsDocumentsWithNotes) {
    EXPECT_EQ(TestThenReal([&] { Agenda().ZaokrouhleniFaktur({}, Money::FromUnits(1)); }),
              (std::vector<std::string>{
                  "Faktura: FV001, Korekce: -0,10, Uhrad: 0",
                  "Faktura: FV002, Korekce: -0,50, Uhrad: 0",
                  "Faktura: FV003, Korekce: 0,50, Uhrad: 0",
                  "Faktura: DV001, Korekce: 0,10, Uhrad: 0",
                  "Faktura: FV005, Korekce: -0,40, Uhrad: 1",
                  "Faktura: FV008, Korekce: -0,30, Uhrad: 2",
                  "Počet úhrad: 2;",
                  "Faktura: FV009, Castka: 800,00, Hradící doklady: 200,00",
                  "Počet úhrad: 2;",
                  "Faktura: FV010, Korekce: -0,60, Uhrad: 1",
                  "Neex bank.pohyb (99);",
                  "Faktura: FV011, Korekce: -0,30, Uhrad: 1",
                  "Výdej;",
                  "Faktura: FV012, Korekce: -0,40, Uhrad: 0",
                  "Faktura: DV002, Korekce: 0,30, Uhrad: 1",
                  "Faktura: FV014, Castka: 50,20, Hradící doklady: 0,00",
                  "Neznamy typ hrad.dokladu (I);",
                  "Faktura: DV003, Castka: -20,40, Hradící doklady: 0,00",
                  "Příjem;",
                  "Faktura: FV017, Korekce: 0,10, Uhrad: 1",
                  "Faktura: FV018, Korekce: -0,20, Uhrad: 2",
                  "Neex pokl.pohyb (77);Počet úhrad: 2;",
                  "Nalezeno: 8",
              }));
    // KUhradeSDP; Zaklad_0; Proplatit; PriUhrZbyv; Uhrazeno; KorekceCen (money x 10 000).
    const std::vector<std::pair<const char*, std::string>> expected = {
        {"FV001", "3000000;3000000;3000000;3000000;;1"},
        {"FV002", "3000000;3000000;3000000;3000000;;1"},
        {"FV003", "3020000;3020000;3020000;3020000;;1"},
        {"DV001", "-3000000;-3000000;3000000;3000000;;1"},
        {"FV005", "12100000;12100000;0;0;2026-03-05;1"},
        {"FV006", "1010000;1010000;1010000;1010000;;0"},
        {"FV008", "5003000;5003000;5003000;5003000;;0"},
        {"FV010", "6000;6000;6000;6000;;0"},
        {"FV011", "3000;3000;3000;3000;;0"},
        {"FV012", "4000000;4000000;4000000;4000000;;1"},
        {"DV002", "-1500000;-1500000;0;0;2026-03-05;1"},
        {"FV017", "1000000;1000000;0;0;2026-01-02;1"},
        {"FV019", "3001000;3001000;3001000;3001000;;0"},
    };
    for (const auto& [doklad, fields] : expected) EXPECT_EQ(Faktura(doklad), fields) << doklad;
    // The single payment takes the amount now to pay as it stands, sign included: the credit
    // note refunded by an outgoing movement keeps -150.00; the rows of documents left alone
    // keep theirs.
    EXPECT_EQ(Uhrada(5), "12100000;12100000;12100000");
    EXPECT_EQ(Uhrada(13), "-1500000;-1500000;-1500000");
    EXPECT_EQ(Uhrada(17), "1000000;1000000;1000000");
    for (int untouched : {6, 12, 99, 11, 81})
        EXPECT_EQ(Uhrada(untouched), "99900;99900;99900") << untouched;
}

TEST_F(ZaokrouhleniFaktur, LimitDecidesStrictlyAndTheFilterSelects) {
    TFakturyFilter invoices;
    invoices.FDobropisy = false;
    invoices.FSeznam = {"FV003", "FV002", "FV001", "DV001", "FV006"};
    // Half a unit is no longer below a limit of 0.50: neither made nor reported.
    EXPECT_EQ(TestThenReal([&] { Agenda().ZaokrouhleniFaktur(invoices, Money::FromRaw(5000)); }),
              (std::vector<std::string>{
                  "Faktura: FV001, Korekce: -0,10, Uhrad: 0", "Odfiltrovana: DV001",
                  "Faktura: FV006, Castka: 101,00, Hradící doklady: 100,00", "Nalezeno: 1"}));
    EXPECT_EQ(Faktura("FV003"), "3015000;3015000;3015000;3015000;;0");
}

// The payment row is written before its document: a run stopped at the payment row leaves the
// document uncorrected, so the next run makes both changes.
TEST_F(ZaokrouhleniFaktur, LockedPaymentRowStopsTheRunBeforeItsDocument) {
    auto other = Agenda().OpenAgendaTable("Uhrady", kYear);
    other->SetIndexFieldNames("TypeHDokl;CisloHDokl;HRok;Poradi");
    other->Open();
    ASSERT_TRUE(other->SeekKey({"FV", 5, kYear}));
    other->Edit();  // holds the row lock of FV005's payment for longer than the run waits
    Agenda().FLockWait = std::chrono::milliseconds(50);
    const std::vector<std::string> lines =
        Run(false, [&] { Agenda().ZaokrouhleniFaktur({}, Money::FromUnits(1)); });
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4], "Faktura: FV005, Korekce: -0,40, Uhrad: 1");
    EXPECT_EQ(lines[5].rfind("raised: ", 0), 0u) << lines[5];
    other->Cancel();
    EXPECT_EQ(Faktura("FV005"), "12104000;12104000;12104000;12104000;;0");
    EXPECT_EQ(Uhrada(5), "99900;99900;99900");
    Run(false, [&] { Agenda().ZaokrouhleniFaktur({}, Money::FromUnits(1)); });
    EXPECT_EQ(Faktura("FV005"), "12100000;12100000;0;0;2026-03-05;1");
    EXPECT_EQ(Uhrada(5), "12100000;12100000;12100000");
}

// A neighbour that commits every few milliseconds holds FV005's payment row for a moment when
// the run reaches it: the run waits for the row and corrects the document and its payment.
TEST_F(ZaokrouhleniFaktur, PaymentRowHeldForAMomentIsWaitedFor) {
    std::promise<void> holding;
    std::thread other([&] {
        auto uhrady = Agenda().OpenAgendaTable("Uhrady", kYear);
        uhrady->SetIndexFieldNames("TypeHDokl;CisloHDokl;HRok;Poradi");
        uhrady->Open();
        ASSERT_TRUE(uhrady->SeekKey({"FV", 5, kYear}));
        uhrady->Edit();
        holding.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        uhrady->Cancel();
    });
    holding.get_future().wait();
    TFakturyFilter fv005;
    fv005.FSeznam = {"FV005"};
    const std::vector<std::string> lines =
        Run(false, [&] { Agenda().ZaokrouhleniFaktur(fv005, Money::FromUnits(1)); });
    other.join();
    EXPECT_EQ(lines, (std::vector<std::string>{"Faktura: FV005, Korekce: -0,40, Uhrad: 1",
                                               "Nalezeno: 1"}));
    EXPECT_EQ(Faktura("FV005"), "12100000;12100000;0;0;2026-03-05;1");
    EXPECT_EQ(Uhrada(5), "12100000;12100000;12100000");
}

// A payment row that already holds the amount now to pay needs no write: the run neither
// locks it nor records it, so another program holding it does not stop the document's
// correction.
TEST_F(ZaokrouhleniFaktur, PaymentRowAlreadyHoldingTheAmountIsLeftAlone) {
    auto other = Agenda().OpenAgendaTable("Uhrady", kYear);
    other->SetIndexFieldNames("TypeHDokl;CisloHDokl;HRok;Poradi");
    other->Open();
    ASSERT_TRUE(other->SeekKey({"FV", 5, kYear}));
    other->Edit();
    for (const char* name : {"Castka", "CastkaVMU", "Valuty"})
        other->FieldNamed(name).SetMoney(Money::FromUnits(1210));
    other->Post();
    other->Edit();  // holds the row lock of FV005's payment
    TFakturyFilter fv005;
    fv005.FSeznam = {"FV005"};
    EXPECT_EQ(
        Run(false, [&] { Agenda().ZaokrouhleniFaktur(fv005, Money::FromUnits(1)); }),
        (std::vector<std::string>{"Faktura: FV005, Korekce: -0,40, Uhrad: 1", "Nalezeno: 1"}));
    other->Cancel();
    EXPECT_EQ(Faktura("FV005"), "12100000;12100000;0;0;2026-03-05;1");
    EXPECT_EQ(Uhrada(5), "12100000;12100000;12100000");
}

// Another program is settling FV005 (holding its row) when the run reaches it: the run waits
// for the row and decides on it as the other left it, so it writes neither the payment row nor
// the document, instead of writing the payment and then failing on, or overwriting, the
// document.
TEST_F(ZaokrouhleniFaktur, DocumentAnotherProgramHoldsIsWaitedForAndReadAsItLeftIt) {
    std::promise<void> holding;
    std::thread other([&] {
        auto invoice = Agenda().OpenAgendaTable("VFaktury", kYear);
        invoice->SetIndexFieldNames("Cislo");
        invoice->Open();
        ASSERT_TRUE(invoice->SeekKey({5}));
        invoice->Edit();
        holding.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        invoice->FieldNamed("KUhradeSDP").SetMoney(Money::FromUnits(1210));
        invoice->FieldNamed("Zaklad_0").SetMoney(Money::FromUnits(1210));
        invoice->Post();
    });
    holding.get_future().wait();
    TFakturyFilter filter;
    filter.FSeznam = {"FV005"};
    const std::vector<std::string> lines =
        Run(false, [&] { Agenda().ZaokrouhleniFaktur(filter, Money::FromUnits(1)); });
    other.join();
    EXPECT_EQ(lines, (std::vector<std::string>{"Nalezeno: 0"}));
    EXPECT_EQ(Faktura("FV005"), "12100000;12100000;12104000;12104000;;0");
    EXPECT_EQ(Uhrada(5), "99900;99900;99900");
}

// The process killed right after each of the run's writes in turn (8 documents, 3 of them with
// their payment row): a run afterwards leaves every document and payment row exactly as one
// undisturbed run does.
TEST_F(ZaokrouhleniFaktur, KilledAfterAnyWriteALaterRunEndsAsAnUndisturbedOne) {
    const std::vector<const char*> documents = {"FV001", "FV002", "FV003", "DV001", "FV005",
                                                "FV006", "FV008", "FV010", "FV011", "FV012",
                                                "DV002", "FV017", "FV019"};
    const auto state = [&] {
        std::vector<std::string> fields;
        for (const char* doklad : documents) fields.push_back(Faktura(doklad));
        for (int movement : {5, 6, 13, 17, 81}) fields.push_back(Uhrada(movement));
        return fields;
    };
    const auto round = [&] { Agenda().ZaokrouhleniFaktur({}, Money::FromUnits(1)); };
    const fs::path pristine = tree_.Root().string() + ".pristine";
    fs::copy(tree_.Root(), pristine, fs::copy_options::recursive);
    Run(false, round);
    const std::vector<std::string> undisturbed = state();
    constexpr int kWrites = 8 + 3;
    for (int at = 1; at <= kWrites; ++at) {
        SCOPED_TRACE("killed after write " + std::to_string(at));
        fs::remove_all(tree_.Root());
        fs::copy(pristine, tree_.Root(), fs::copy_options::recursive);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int status = 1;
            try {
                TFaultyEngines faults({{"", at, false, true}});
                Agenda().FTest = false;
                round();
                status = 0;
            } catch (...) {
            }
            ::_exit(status);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), kKilledStatus);
        Run(false, round);
        EXPECT_EQ(state(), undisturbed);
    }
    fs::remove_all(pristine);
}

}  // namespace
