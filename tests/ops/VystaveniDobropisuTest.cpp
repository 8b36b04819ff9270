// Credit-note issuing on two hand-made years of the demo agenda: "Rok.Dobr" (accounting year
// 2031) holds the invoices, their items and the number series; "Rok.Dobr2" (2032) is empty and
// receives the credit notes of an accounting date in 2032. Besides the rules of one run, the
// tests show that no failure and no kill between the writes ever makes a later run credit an
// invoice twice.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "base/AuxProj.h"
#include "money/DBMoney.h"
#include "ops/VystaveniDobropisu.h"
#include "tests/ops/AgendaFixture.h"
#include "tests/ops/FaultyEngine.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kYear = "Dobr";
constexpr const char* kOtherYear = "Dobr2";
constexpr const char* kRada = "DBrrrr";

using TRow = std::map<std::string, std::string>;

// A field as text that shows every digit: money with four decimals, dates in ISO form, Boolean
// 0/1, "null" for no value.
std::string Show(const TMoneyField& field) {
    if (field.IsNull()) return "null";
    switch (field.Kind()) {
        case fkFloat: {
            const std::int64_t raw = field.GetMoney().Raw();
            const std::int64_t magnitude = raw < 0 ? -raw : raw;
            std::string decimals = std::to_string(magnitude % Money::kScale);
            decimals.insert(0, 4 - decimals.size(), '0');
            return (raw < 0 ? "-" : "") + std::to_string(magnitude / Money::kScale) + "." +
                   decimals;
        }
        case fkDate:
            return DateTimeToIso(field.GetDate());
        case fkBoolean:
            return field.GetBool() ? "1" : "0";
        default:
            return field.GetText();
    }
}

// Today's date by the local clock, ISO form.
std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return DateTimeToIso(EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
}

struct TItem {
    int Cislo, CisloPoloz;
    double Cena, SlevaZakl;
};

class VystaveniDobropisu : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path agenda = tree_.Root() / (std::string("Agenda.") + kDemoAgenda);
        year_ = agenda / (std::string("Rok.") + kYear);
        const fs::path other = agenda / (std::string("Rok.") + kOtherYear);
        fs::create_directories(year_);
        fs::create_directories(other);

        TRowValues fv001 = {{"Cislo", 1},
                            {"Doklad", "FV001"},
                            {"Rada", "FVrrrr"},
                            {"CisRada", 1},
                            {"Popis", "Stavba garáže"},
                            {"VarSymbol", "2031001"},
                            {"ParSymbol", "OBJ7"},
                            {"CObjednavk", "OBJ7"},
                            {"Vystaveno", Variant::FromDate(EncodeDate(2031, 1, 10))},
                            {"DatUcPr", Variant::FromDate(EncodeDate(2031, 1, 10))},
                            {"Splatno", Variant::FromDate(EncodeDate(2031, 1, 24))},
                            {"Uhrazeno", Variant::FromDate(EncodeDate(2031, 1, 20))},
                            {"DatVyst", Variant::FromDate(EncodeDate(2031, 1, 10))},
                            {"O_NazevOb", "Žluťoučký kůň s.r.o."},
                            {"PredKontac", "3FV"},
                            {"Mena", "Kč"},
                            {"Kurs", 1.0},
                            {"Zaklad_0", 0.5},
                            {"Zaklad_1", 1000.0},
                            {"DPH_1", 210.0},
                            {"Zaklad_2", 0.1234},
                            {"DPH_2", 0.0148},
                            {"Zaklad_6", -3.0},
                            {"DPH_6", 7.77},
                            {"KUhradeSDP", 1210.5},
                            {"CelkemCM", 1210.5},
                            {"SumZaloha", 100.0},
                            {"SumZalohaC", 100.0},
                            {"Proplatit", 0.0},
                            {"PriUhrZbyv", 0.0},
                            {"UDoklad", "BV0001"},
                            {"Vystavil", "Novák"}};
        auto invoice = [](int cislo, const char* doklad, double total) {
            return TRowValues{{"Cislo", cislo},      {"Doklad", doklad},  {"Popis", "Práce"},
                              {"KUhradeSDP", total}, {"Zaklad_0", total}, {"Proplatit", total},
                              {"PriUhrZbyv", total}};
        };
        TRowValues db900 = invoice(3, "DB900", -50);
        db900["Dobropis"] = true;
        TRowValues fv003 = invoice(4, "FV003", 70);
        fv003["Storno"] = 1;
        invoices_ = {fv001, invoice(2, "FV002", 100), db900,
                     fv003, invoice(5, "FV004", 80),  invoice(6, "FV005", 300)};
        WriteTable(year_ / "VFaktury.dat", "VFaktury", invoices_);

        const std::vector<TItem> items = {{1, 1, 500, 10}, {1, 2, 0.1234, 0}, {1, 3, -20, 1.5},
                                          {3, 1, -50, 0},  {6, 1, 100, 0},    {6, 2, 200, 5}};
        std::vector<TRowValues> itemRows;
        for (const TItem& item : items)
            itemRows.push_back({{"Cislo", item.Cislo},
                                {"CisloPoloz", item.CisloPoloz},
                                {"Popis", "Položka " + std::to_string(item.CisloPoloz)},
                                {"Mnozstvi", 2.0},
                                {"Cena", item.Cena},
                                {"SlevaZakl", item.SlevaZakl},
                                {"SazbaDPH", 21.0}});
        WriteTable(year_ / "VFaktPol.dat", "VFaktPol", itemRows);

        WriteTable(year_ / "CisRady.dat", "CisRady",
                   {{{"Rada", kRada},
                     {"Nazev", "Dobropisy"},
                     {"Cislo", 7},
                     {"Nuly", true},
                     {"PocetMist", 4},
                     {"VF", true}},
                    {{"Rada", "IDrrrr"}, {"Nazev", "Interní"}, {"Cislo", 1}, {"VF", false}}});
        WriteTable(year_ / "VolneCis.dat", "VolneCis",
                   {{{"Rada", kRada}, {"Nenab", true}, {"Cislo", 8}}});
        WriteTable(year_ / "Rok.dat", "Rok",
                   {{{"Section1", "Global"}, {"Variable", "Účetní rok"}, {"Value", "2031"}}});
        WriteTable(other / "Rok.dat", "Rok",
                   {{{"Section1", "Global"}, {"Variable", "Účetní rok"}, {"Value", "2032"}}});
        WriteTable(other / "VFaktury.dat", "VFaktury", {});
        WriteTable(other / "VFaktPol.dat", "VFaktPol", {});

        // FV004 has its credit note already.
        fs::remove(agenda / "RelLinks.dat");
        WriteTable(agenda / "RelLinks.dat", "RelLinks",
                   {{{"ID", 1},
                     {"RelType", "DB"},
                     {"SubRelType", ""},
                     {"SrcYear", kYear},
                     {"SrcType", "FV"},
                     {"SrcID", 5},
                     {"DstYear", kYear},
                     {"DstType", "FV"},
                     {"DstID", 99}}});
    }

    TMoneyS3Agenda& Agenda() { return tree_.Agenda(); }

    // Runs the operation; returns the lines it wrote and, when it raised, "raised: <message>".
    std::vector<std::string> Run(bool test, TDateTime datum = EncodeDate(2031, 3, 15),
                                 const std::string& rada = kRada) {
        const size_t start = tree_.LogLines().size();
        Agenda().FTest = test;
        std::string error;
        try {
            Agenda().VystaveniDobropisu({}, rada, datum);
        } catch (const Exception& e) {
            error = e.what();
        }
        std::vector<std::string> all = tree_.LogLines();
        std::vector<std::string> lines(all.begin() + static_cast<long>(start), all.end());
        if (!error.empty()) lines.push_back("raised: " + error);
        return lines;
    }

    // Every row of a table, every field shown.
    std::vector<TRow> Rows(const char* table, const std::string& year) {
        auto dataset = Agenda().OpenAgendaTable(table, year);
        dataset->Open();
        std::vector<TRow> rows;
        for (; !dataset->Eof(); dataset->Next()) {
            TRow row;
            for (int i = 0; i < dataset->FieldTotal(); ++i)
                row[dataset->FieldAt(i).Name()] = Show(dataset->FieldAt(i));
            rows.push_back(row);
        }
        return rows;
    }

    // The bytes of every table the operation may write.
    std::string AllFiles() {
        const fs::path agenda = tree_.Root() / (std::string("Agenda.") + kDemoAgenda);
        std::string bytes;
        for (const fs::path& file :
             {year_ / "VFaktury.dat", year_ / "VFaktPol.dat", year_ / "CisRady.dat",
              year_ / "VolneCis.dat", agenda / "RelLinks.dat",
              agenda / (std::string("Rok.") + kOtherYear) / "VFaktury.dat",
              agenda / (std::string("Rok.") + kOtherYear) / "VFaktPol.dat"})
            bytes += FileBytes(file) + "|";
        return bytes;
    }

    // What makes a run sound, whatever happened to earlier runs: each invoice that is to be
    // credited has exactly one live credit note in `year`, with a copy of each of its items, and
    // exactly one relation row, which points to that credit note. Returns the credit notes'
    // numbers, invoice by invoice.
    std::vector<std::string> ExpectOneCreditNoteEach(const std::string& year = kYear) {
        std::vector<std::string> numbers;
        const std::vector<TRow> notes = Rows("VFaktury", year);
        const std::vector<TRow> items = Rows("VFaktPol", year);
        const std::vector<TRow> sourceItems = Rows("VFaktPol", kYear);
        const std::vector<TRow> links = Rows("RelLinks", "");
        for (const auto& [cislo, doklad] : std::vector<std::pair<std::string, std::string>>{
                 {"1", "FV001"}, {"2", "FV002"}, {"6", "FV005"}}) {
            std::vector<TRow> found;
            for (const TRow& note : notes)
                if (note.at("Dobropis") == "1" && note.at("ParSymbol") == doklad &&
                    note.at("FlagDel") == "0")
                    found.push_back(note);
            EXPECT_EQ(found.size(), 1u) << doklad;
            if (found.size() != 1) continue;
            const TRow& note = found.front();
            numbers.push_back(note.at("Doklad"));
            std::multiset<std::string> expected, copied;
            for (const TRow& item : sourceItems)
                if (item.at("Cislo") == cislo)
                    expected.insert(item.at("CisloPoloz") + "/" + item.at("Popis"));
            for (const TRow& item : items)
                if (item.at("Cislo") == note.at("Cislo"))
                    copied.insert(item.at("CisloPoloz") + "/" + item.at("Popis"));
            EXPECT_EQ(copied, expected) << doklad;
            int relations = 0;
            for (const TRow& link : links)
                if (link.at("SrcYear") == kYear && link.at("SrcID") == cislo) {
                    ++relations;
                    EXPECT_EQ(link.at("DstYear"), year);
                    EXPECT_EQ(link.at("DstID"), note.at("Cislo")) << doklad;
                }
            EXPECT_EQ(relations, 1) << doklad;
        }
        return numbers;
    }

    // The tree copied afresh from `pristine`, then a real run dated `datum` in a child process
    // that ends right after table write `at`: the child's exit status (kKilledStatus when the
    // kill came, 0 when the run ended before).
    int KilledAfterWrite(const fs::path& pristine, int at, TDateTime datum) {
        fs::remove_all(tree_.Root());
        fs::copy(pristine, tree_.Root(), fs::copy_options::recursive);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child < 0) return -1;
        if (child == 0) {
            int status = 1;
            try {
                TFaultyEngines faults({{"", at, false, true}});
                Agenda().FTest = false;
                Agenda().VystaveniDobropisu({}, kRada, datum);
                status = 0;
            } catch (...) {
            }
            ::_exit(status);
        }
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    const std::vector<std::string> kAllExist = {
        "Dobropis už existuje, FV001", "Dobropis už existuje, FV002", "Dobropis už existuje, FV004",
        "Dobropis už existuje, FV005", "Nalezeno: 4, Dobropisováno: 0"};

    TAgendaTree tree_{kYear};
    fs::path year_;
    std::vector<TRowValues> invoices_;
};

TEST_F(VystaveniDobropisu, TestRunReportsWhatARealRunIssuesAndWritesNothing) {
    const std::string before = AllFiles();
    EXPECT_EQ(Run(true), (std::vector<std::string>{"Faktura: FV001", "Faktura: FV002",
                                                   "Dobropis už existuje, FV004", "Faktura: FV005",
                                                   "Nalezeno: 4, Dobropisováno: 0"}));
    EXPECT_EQ(AllFiles(), before);
    // Credit notes, cancelled invoices and the credit notes just written are passed over
    // silently; the barred number 8 is skipped.
    EXPECT_EQ(Run(false),
              (std::vector<std::string>{"Faktura: FV001->DB20310007", "Faktura: FV002->DB20310009",
                                        "Dobropis už existuje, FV004", "Faktura: FV005->DB20310010",
                                        "Nalezeno: 4, Dobropisováno: 3"}));
    EXPECT_EQ(ExpectOneCreditNoteEach(),
              (std::vector<std::string>{"DB20310007", "DB20310009", "DB20310010"}));
    // A second run issues nothing, in a test run as in a real one.
    const std::string issued = AllFiles();
    EXPECT_EQ(Run(true), kAllExist);
    EXPECT_EQ(Run(false), kAllExist);
    EXPECT_EQ(AllFiles(), issued);
}

TEST_F(VystaveniDobropisu, CreditNoteIsTheInvoiceNegatedWithNewDatesAndNumber) {
    const std::string dayBefore = Today();
    Run(false);
    const std::vector<TRow> rows = Rows("VFaktury", kYear);
    ASSERT_EQ(rows.size(), invoices_.size() + 3);
    const TRow& invoice = rows[0];
    const TRow& note = rows[invoices_.size()];
    TRow expected = invoice;
    const std::string datum = "2031-03-15";
    for (const auto& [field, value] :
         TRow{{"Cislo", "7"},
              {"Popis", "*** Dobropis faktury FV001 *** Stavba garáže"},
              {"Dobropis", "1"},
              {"ParSymbol", "FV001"},
              {"Vystaveno", datum},
              {"DatUcPr", datum},
              {"PlnenoDPH", datum},
              {"Splatno", datum},
              {"Doruceno", datum},
              {"UDoklad", ""},
              {"Uhrazeno", "null"},
              {"KUhradeSDP", "-1210.5000"},
              {"Proplatit", "1210.5000"},
              {"PriUhrZbyv", "1210.5000"},
              {"Zaklad_0", "-0.5000"},
              {"Zaklad_1", "-1000.0000"},
              {"DPH_1", "-210.0000"},
              {"Zaklad_2", "-0.1234"},
              {"DPH_2", "-0.0148"},
              {"Zaklad_6", "3.0000"},
              {"DPH_6", "-7.7700"},
              {"SumZaloha", "0.0000"},
              {"SumZalohaC", "0.0000"},
              {"Doklad", "DB20310007"},
              {"VarSymbol", "DB20310007"},
              {"CisRada", "7"},
              {"Rada", kRada}})
        expected[field] = value;
    for (int n = 3; n <= 5; ++n) {
        // Zero stays zero (stored, no longer empty).
        expected["Zaklad_" + std::to_string(n)] = "0.0000";
        expected["DPH_" + std::to_string(n)] = "0.0000";
    }
    for (const char* clock : {"DatVyst", "CasVyst", "_RECNO_"}) expected.erase(clock);
    TRow shown = note;
    for (const char* clock : {"DatVyst", "CasVyst", "_RECNO_"}) shown.erase(clock);
    for (const auto& [field, value] : expected) EXPECT_EQ(shown[field], value) << field;
    EXPECT_EQ(shown.size(), expected.size());
    // Issued now, by the clock.
    EXPECT_GE(note.at("DatVyst"), dayBefore);
    EXPECT_LE(note.at("DatVyst"), Today());
    EXPECT_NE(note.at("CasVyst"), "null");

    // Items: the invoice's, in order, with the credit note's Cislo and the prices negated.
    std::vector<std::string> items;
    for (const TRow& item : Rows("VFaktPol", kYear))
        if (item.at("Cislo") == "7")
            items.push_back(item.at("CisloPoloz") + " " + item.at("Popis") + " " + item.at("Cena") +
                            " " + item.at("SlevaZakl") + " " + item.at("Mnozstvi"));
    EXPECT_EQ(items, (std::vector<std::string>{"1 Položka 1 -500.0000 -10.0000 2.0000",
                                               "2 Položka 2 -0.1234 0.0000 2.0000",
                                               "3 Položka 3 20.0000 -1.5000 2.0000"}));
    // The relation row, as the mutual offset follows it.
    const std::vector<TRow> links = Rows("RelLinks", "");
    ASSERT_EQ(links.size(), 4u);
    EXPECT_EQ(links[1], (TRow{{"_RECNO_", links[1].at("_RECNO_")},
                              {"ID", "2"},
                              {"RelType", "DB"},
                              {"SubRelType", ""},
                              {"SrcYear", kYear},
                              {"SrcType", "FV"},
                              {"SrcID", "1"},
                              {"DstYear", kYear},
                              {"DstType", "FV"},
                              {"DstID", "7"}}));
}

TEST_F(VystaveniDobropisu, AccountingDateInAnotherYearPutsTheCreditNotesThere) {
    const std::string before = FileBytes(year_ / "VFaktury.dat");
    EXPECT_EQ(Run(false, EncodeDate(2032, 1, 10)),
              (std::vector<std::string>{"Faktura: FV001->DB20310007", "Faktura: FV002->DB20310009",
                                        "Dobropis už existuje, FV004", "Faktura: FV005->DB20310010",
                                        "Nalezeno: 4, Dobropisováno: 3"}));
    EXPECT_EQ(FileBytes(year_ / "VFaktury.dat"), before);
    EXPECT_EQ(ExpectOneCreditNoteEach(kOtherYear),
              (std::vector<std::string>{"DB20310007", "DB20310009", "DB20310010"}));
    EXPECT_EQ(Rows("VFaktury", kOtherYear)[0].at("Cislo"), "1");
    EXPECT_EQ(Run(false, EncodeDate(2032, 1, 11)), kAllExist);
}

TEST_F(VystaveniDobropisu, MissingYearOrSeriesStopsTheRun) {
    const std::string before = AllFiles();
    EXPECT_EQ(Run(true, EncodeDate(2040, 5, 1)),
              (std::vector<std::string>{"raised: Rok (2040) není založen"}));
    EXPECT_EQ(Run(false, EncodeDate(2040, 5, 1)),
              (std::vector<std::string>{"raised: Rok (2040) není založen"}));
    // An unknown series stops a test run as it stops the real run: on channel 3, then raised,
    // without the summary.
    for (const bool test : {true, false})
        EXPECT_EQ(Run(test, EncodeDate(2031, 3, 15), "NIC"),
                  (std::vector<std::string>{
                      "Špatná číselná řada \"NIC\"; řady roku Dobr: DBrrrr, IDrrrr",
                      "raised: Špatná číselná řada \"NIC\"; řady roku Dobr: DBrrrr, IDrrrr"}))
            << test;
    EXPECT_EQ(AllFiles(), before);
}

TEST(CheckVystaveniDobropisu, RefusesAMissingSeriesThenAMissingDate) {
    struct TCase {
        std::string Rada;
        TDateTime Datum;
        std::string Refusal;  // empty: accepted
        std::string Key;
    };
    for (const TCase& c : std::vector<TCase>{
             {"", EncodeDate(2031, 1, 1), "Číselná řada není zvolena", ""},
             {"  ", 0, "Číselná řada není zvolena", ""},
             {"DBrrrr", 0, "Účetní datum není zadáno", ""},
             {" DBrrrr = DBrrrr;Dobropisy", EncodeDate(2031, 1, 1), "", "DBrrrr"},
         }) {
        TVystaveniDobropisuData data{.Filter = {}, .CiselnaRada = c.Rada, .Datum = c.Datum};
        data.Filter.FPrefixAllow = " FV ";
        std::string refusal;
        try {
            CheckVystaveniDobropisu(data);
        } catch (const EProjError& e) {
            refusal = e.what();
        }
        EXPECT_EQ(refusal, c.Refusal) << c.Rada;
        if (c.Refusal.empty()) {
            EXPECT_EQ(data.CiselnaRada, c.Key);
            EXPECT_EQ(data.Filter.FPrefixAllow, "FV");
        }
    }
}

// ---- failures between the writes ----

TEST_F(VystaveniDobropisu, FailedCreditNoteStopsTheRunWithNothingWritten) {
    {
        TFaultyEngines faults({{"VFaktury", 1}});
        EXPECT_EQ(Run(false), (std::vector<std::string>{
                                  "Faktura: FV001->DB20310007", kFaultMessage,
                                  "Číslo DB20310007 vráceno do řady jako volné",
                                  "Nedokončený doklad FV001 (běh 1: Vystavení dobropisů) vrácen",
                                  std::string("raised: ") + kFaultMessage}));
    }
    EXPECT_EQ(Rows("VFaktury", kYear).size(), invoices_.size());
    // The run's end took the unfinished credit note back (its number became a freed one of the
    // series and is issued again); the next run credits every invoice once.
    EXPECT_EQ(Run(false).back(), "Nalezeno: 4, Dobropisováno: 3");
    EXPECT_EQ(ExpectOneCreditNoteEach(),
              (std::vector<std::string>{"DB20310007", "DB20310009", "DB20310010"}));
}

TEST_F(VystaveniDobropisu, FailedItemIsLeftOutAndTheRunGoesOn) {
    {
        TFaultyEngines faults({{"VFaktPol", 2}});
        EXPECT_EQ(Run(false), (std::vector<std::string>{
                                  "Faktura: FV001->DB20310007", kFaultMessage,
                                  "Faktura: FV002->DB20310009", "Dobropis už existuje, FV004",
                                  "Faktura: FV005->DB20310010", "Nalezeno: 4, Dobropisováno: 3"}));
    }
    std::vector<std::string> items;
    for (const TRow& item : Rows("VFaktPol", kYear))
        if (item.at("Cislo") == "7") items.push_back(item.at("CisloPoloz"));
    EXPECT_EQ(items, (std::vector<std::string>{"1", "3"}));
    // The credit note has its relation: the next run passes the invoice over.
    EXPECT_EQ(Run(false), kAllExist);
}

// The relation cannot be written: the run's end takes the credit note back whole, its items and
// its number too.
TEST_F(VystaveniDobropisu, CreditNoteWithoutItsRelationIsRemovedAgain) {
    {
        TFaultyEngines faults({{"RelLinks", 1}});
        EXPECT_EQ(Run(false), (std::vector<std::string>{
                                  "Faktura: FV001->DB20310007", kFaultMessage,
                                  "Číslo DB20310007 vráceno do řady jako volné",
                                  "Nedokončený doklad FV001 (běh 1: Vystavení dobropisů) vrácen",
                                  std::string("raised: ") + kFaultMessage}));
    }
    EXPECT_EQ(Rows("VFaktury", kYear).size(), invoices_.size());
    EXPECT_EQ(Rows("VFaktPol", kYear).size(), 6u);
    EXPECT_EQ(Run(false).back(), "Nalezeno: 4, Dobropisováno: 3");
    EXPECT_EQ(ExpectOneCreditNoteEach(),
              (std::vector<std::string>{"DB20310007", "DB20310009", "DB20310010"}));
    EXPECT_EQ(Run(false), kAllExist);
}

// The relation fails and so does the take-back at the run's end: the credit note stands without
// its relation (its items, taken back first, are gone). A test run names the unfinished credit
// note first, writes nothing and decides as the next real run will after taking it back; that
// run takes it back whole (its number too) and issues it again, so that the invoice is credited
// once.
TEST_F(VystaveniDobropisu, CreditNoteLeftWithoutRelationGetsItLater) {
    {
        TFaultyEngines faults({{"RelLinks", 1}, {"VFaktury", 1, true}});
        EXPECT_EQ(Run(false), (std::vector<std::string>{"Faktura: FV001->DB20310007", kFaultMessage,
                                                        std::string("raised: ") + kFaultMessage}));
    }
    ASSERT_EQ(Rows("VFaktury", kYear).size(), invoices_.size() + 1);
    const std::string before = AllFiles();
    EXPECT_EQ(Run(true),
              (std::vector<std::string>{
                  "Nedokončené doklady čekají na ostrý běh, který je vrátí: FV001 (běh 1)",
                  "Faktura: FV001", "Faktura: FV002", "Dobropis už existuje, FV004",
                  "Faktura: FV005", "Nalezeno: 4, Dobropisováno: 0"}));
    EXPECT_EQ(AllFiles(), before);
    EXPECT_EQ(Run(false), (std::vector<std::string>{
                              "Číslo DB20310007 vráceno do řady jako volné",
                              "Nedokončený doklad FV001 (běh 1: Vystavení dobropisů) vrácen",
                              "Faktura: FV001->DB20310007", "Faktura: FV002->DB20310009",
                              "Dobropis už existuje, FV004", "Faktura: FV005->DB20310010",
                              "Nalezeno: 4, Dobropisováno: 3"}));
    EXPECT_EQ(ExpectOneCreditNoteEach(),
              (std::vector<std::string>{"DB20310007", "DB20310009", "DB20310010"}));
    EXPECT_EQ(Run(false), kAllExist);
}

// The process killed right after each of the run's writes in turn (series counter, credit note,
// each item, relation): a run afterwards leaves every invoice credited exactly once, completely.
TEST_F(VystaveniDobropisu, KilledAfterAnyWriteALaterRunCreditsEachInvoiceOnce) {
    const fs::path pristine = tree_.Root().string() + ".pristine";
    fs::copy(tree_.Root(), pristine, fs::copy_options::recursive);
    // 3 credit notes: a counter, the credit note and the relation each, and 5 items.
    constexpr int kWrites = 3 * 3 + 5;
    for (int at = 1; at <= kWrites + 1; ++at) {
        SCOPED_TRACE("killed after write " + std::to_string(at));
        EXPECT_EQ(KilledAfterWrite(pristine, at, EncodeDate(2031, 3, 15)),
                  at <= kWrites ? kKilledStatus : 0);
        const std::vector<std::string> lines = Run(false);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().rfind("Nalezeno: 4, Dobropisováno: ", 0), 0u) << lines.back();
        ExpectOneCreditNoteEach();
        EXPECT_EQ(Run(false), kAllExist);
    }
    fs::remove_all(pristine);
}

// A credit-note run killed right after each of its writes in turn: a test run afterwards writes
// nothing (every row of every table the operation touches stays), names the waiting credit note
// first and then decides as the real run will once its recovery has taken it back (its lines are
// those of a test run after the recovery); the real run then credits every invoice once, and no
// number is on two documents or both on a document and free.
TEST_F(VystaveniDobropisu, TestRunAfterAKillDecidesAsTheRealRunAfterItsRecovery) {
    const fs::path pristine = tree_.Root().string() + ".pristine";
    fs::copy(tree_.Root(), pristine, fs::copy_options::recursive);
    const auto rows = [&] {
        std::string text;
        for (const char* table : {"VFaktury", "VFaktPol", "CisRady", "VolneCis"})
            for (const std::string& year : {std::string(kYear), std::string(kOtherYear)}) {
                if (std::string(table).starts_with("CisRady") && year == kOtherYear) continue;
                if (std::string(table) == "VolneCis" && year == kOtherYear) continue;
                for (const TRow& row : Rows(table, year))
                    for (const auto& [field, value] : row) text += field + "=" + value + ";";
                text += "|";
            }
        for (const TRow& row : Rows("RelLinks", ""))
            for (const auto& [field, value] : row) text += field + "=" + value + ";";
        return text;
    };
    // 3 credit notes: a counter, the credit note and the relation each, and 5 items.
    constexpr int kWrites = 3 * 3 + 5;
    for (int at = 1; at <= kWrites; ++at) {
        SCOPED_TRACE("killed after write " + std::to_string(at));
        ASSERT_EQ(KilledAfterWrite(pristine, at, EncodeDate(2032, 3, 15)), kKilledStatus);
        const std::string before = rows();
        std::vector<std::string> lines = Run(true, EncodeDate(2031, 3, 15));
        EXPECT_EQ(rows(), before);
        ASSERT_FALSE(lines.empty());
        // A kill right after the series counter's write leaves a unit with its number only.
        EXPECT_EQ(
            lines.front().rfind("Nedokončené doklady čekají na ostrý běh, který je vrátí: ", 0), 0u)
            << lines.front();
        lines.erase(lines.begin());
        EXPECT_EQ(Agenda().RecoverUnits().TakenBack, 1);
        EXPECT_EQ(Run(true, EncodeDate(2031, 3, 15)), lines);
        // The credit notes the killed run finished stay (in the next year's folder); the real
        // run issues the others. Every invoice has one credit note and one relation.
        EXPECT_EQ(Run(false, EncodeDate(2031, 3, 15)).back().rfind("Nalezeno: 4, ", 0), 0u);
        std::map<std::string, int> notes, relations;
        for (const std::string& year : {std::string(kYear), std::string(kOtherYear)})
            for (const TRow& note : Rows("VFaktury", year))
                if (note.at("Dobropis") == "1" && note.at("FlagDel") == "0" &&
                    note.at("ParSymbol").starts_with("FV"))
                    ++notes[note.at("ParSymbol")];
        for (const TRow& link : Rows("RelLinks", ""))
            if (link.at("SrcYear") == kYear) ++relations[link.at("SrcID")];
        EXPECT_EQ(notes, (std::map<std::string, int>{{"FV001", 1}, {"FV002", 1}, {"FV005", 1}}));
        EXPECT_EQ(relations, (std::map<std::string, int>{{"1", 1}, {"2", 1}, {"5", 1}, {"6", 1}}));
        std::set<std::string> issued;
        for (const std::string& year : {std::string(kYear), std::string(kOtherYear)})
            for (const TRow& note : Rows("VFaktury", year))
                if (note.at("Dobropis") == "1" && note.at("Rada") == kRada) {
                    EXPECT_TRUE(issued.insert(note.at("CisRada")).second)
                        << "number " << note.at("CisRada") << " issued twice";
                }
        for (const TRow& freed : Rows("VolneCis", kYear))
            if (freed.at("Rada") == kRada && freed.at("Nenab") == "0") {
                EXPECT_EQ(issued.count(freed.at("Cislo")), 0u)
                    << "number " << freed.at("Cislo") << " both issued and free";
            }
    }
    fs::remove_all(pristine);
}

// Another run is issuing the credit note of FV001 when this one reaches it: this run waits for
// the invoice and then finds the relation the other wrote, instead of crediting it once more.
TEST_F(VystaveniDobropisu, InvoiceAnotherRunHoldsIsWaitedForAndCreditedOnce) {
    std::promise<void> holding;
    std::thread other([&] {
        auto invoice = Agenda().OpenAgendaTable("VFaktury", kYear);
        invoice->SetIndexFieldNames("Cislo");
        invoice->Open();
        ASSERT_TRUE(invoice->SeekKey({1}));
        invoice->Edit();
        holding.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        auto links = Agenda().OpenAgendaTable("RelLinks", "");
        links->Open();
        links->Insert();
        links->FieldNamed("ID").SetInt(2);
        links->FieldNamed("RelType").SetText("DB");
        links->FieldNamed("SrcYear").SetText(kYear);
        links->FieldNamed("SrcType").SetText("FV");
        links->FieldNamed("SrcID").SetInt(1);
        links->FieldNamed("DstYear").SetText(kYear);
        links->FieldNamed("DstType").SetText("FV");
        links->FieldNamed("DstID").SetInt(98);
        links->Post();
        invoice->Cancel();
    });
    holding.get_future().wait();
    const std::vector<std::string> lines = Run(false);
    other.join();
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Dobropis už existuje, FV001", "Faktura: FV002->DB20310007",
                                        "Dobropis už existuje, FV004", "Faktura: FV005->DB20310009",
                                        "Nalezeno: 4, Dobropisováno: 2"}));
}

}  // namespace
