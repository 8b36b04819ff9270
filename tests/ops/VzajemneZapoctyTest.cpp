// The mutual offset of invoices and their credit notes on small hand-made tables: the tests
// that pass invoices over with their lines, a test run and a real run with the internal
// document, the payment rows and the paid documents, a second run, the credit notes of another
// year, the type's description as a pattern, and a pair that is settled wholly or not at all
// when a write fails or the process is killed between two writes.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <thread>

#include "base/AuxProj.h"
#include "base/DateTime.h"
#include "journal/RunJournal.h"
#include "money/DBMoney.h"
#include "ops/VzajemneZapocty.h"
#include "tests/ops/AgendaFixture.h"

namespace fs = std::filesystem;

namespace {

// Two years of the agenda NOVAK: "Z1" (accounting year 2030, the working year) and "Z2" (2031).
constexpr const char* kRok1 = "Z1";
constexpr const char* kRok2 = "Z2";

TRowValues Invoice(int cislo, const std::string& doklad, double kUhrade, double proplatit) {
    return {{"Cislo", cislo},         {"Doklad", doklad},        {"KUhradeSDP", kUhrade},
            {"Proplatit", proplatit}, {"PriUhrZbyv", proplatit}, {"SazbaDPH1", "12"},
            {"SazbaDPH2", "21"}};
}
TRowValues Credit(int cislo, const std::string& doklad, double kUhrade, double proplatit) {
    TRowValues row = Invoice(cislo, doklad, kUhrade, proplatit);
    row["Dobropis"] = true;
    return row;
}
TRowValues With(TRowValues row, const std::string& field, Variant value) {
    row[field] = std::move(value);
    return row;
}
TRowValues Link(int id, int srcId, const std::string& dstYear, int dstId,
                const std::string& dstType = "FV") {
    return {{"ID", id},       {"RelType", "DB"},    {"SrcYear", kRok1},   {"SrcType", "FV"},
            {"SrcID", srcId}, {"DstYear", dstYear}, {"DstType", dstType}, {"DstID", dstId}};
}
TRowValues Type(const std::string& zkratka, const std::string& popis,
                const std::string& rada = "IDrrrr") {
    return {{"Typ       ", 7},       {"Zkratka   ", zkratka}, {"Nazev     ", "Zápočet"},
            {"Popis     ", popis},   {"CisRada   ", rada},    {"Predkontac", "ZAP"},
            {"Cleneni   ", "19Ř00"}, {"Stredisko ", "BRNO"},  {"Zakazka   ", "Z-7"},
            {"Cinnost   ", "SPRAVA"}};
}

// The agenda NOVAK with its relations replaced and the two years above.
class TOffsetTree {
public:
    TOffsetTree() : FTree(kRok1) {
        const fs::path agenda = Agenda();
        fs::remove(agenda / "RelLinks.dat");
        fs::remove(agenda / "RelLinks.DAT");
        WriteTable(agenda / "RelLinks.dat", "RelLinks",
                   {Link(1, 1, kRok1, 101), Link(2, 2, kRok1, 102), Link(3, 4, kRok1, 104, "FP"),
                    Link(4, 5, kRok1, 999), Link(5, 6, kRok1, 8), Link(6, 7, kRok1, 107),
                    Link(7, 9, kRok1, 109), Link(8, 10, kRok1, 110), Link(9, 11, kRok1, 111),
                    Link(10, 12, kRok2, 201), Link(11, 13, kRok1, 113), Link(12, 14, "", 114),
                    Link(13, 15, kRok1, 115)});
        WriteTable(Year(kRok1) / "VFaktury.dat", "VFaktury",
                   {Invoice(1, "FV1", 121, 121),
                    With(Invoice(2, "FV2", 100, 100), "Mena", "EUR"),
                    Invoice(3, "FV3", 50, 50),
                    Invoice(4, "FV4", 50, 50),
                    Invoice(5, "FV5", 50, 50),
                    Invoice(6, "FV6", 50, 50),
                    With(Invoice(7, "FV7", 50, 50), "UDoklad", "BV0001"),
                    Invoice(8, "FV8", 30, 30),
                    Invoice(9, "FV9", 121, 100),
                    Invoice(10, "FV10", 50, 50),
                    Invoice(11, "FV11", 121, 121),
                    Invoice(12, "FV12", 242, 242),
                    Invoice(13, "FV13", 60.5, 60.5),
                    Invoice(14, "FV14", 50, 50),
                    With(Invoice(15, "FV15", 50, 50), "Storno", 1),
                    Credit(101, "DB1", -121, 121),
                    Credit(102, "DB2", -100, 100),
                    Credit(107, "DB7", -50, 50),
                    Credit(109, "DB9", -121, 121),
                    With(Credit(110, "DB10", -50, 50), "UDoklad", "BV0002"),
                    Credit(111, "DB11", -121, 100),
                    With(Credit(113, "DB13", -60.5, 60.5), "Mena", "CZK"),
                    Credit(115, "DB15", -50, 50)});
        WriteTable(Year(kRok2) / "VFaktury.dat", "VFaktury", {Credit(201, "DB12", -242, 242)});
        for (const char* rok : {kRok1, kRok2}) {
            WriteTable(Year(rok) / "IntDokl.dat", "IntDokl", {});
            WriteTable(Year(rok) / "Uhrady.dat", "Uhrady", {});
            WriteTable(Year(rok) / "UcDokTyp.dat", "UcDokTyp",
                       {Type("ZAP", "Zápočet %s dobropisem %s"),
                        Type("ZAP0", "Zápočet"),
                        Type("ZAP3", "%s/%s: %s"),
                        Type("ZAP4", "%s %s %s %s"),
                        Type("ZAPD", "Zápočet %d"),
                        Type("ZAPX", "Zápočet", "NEEXIST"),
                        {{"Typ       ", 1}, {"Zkratka   ", "FV"}}});
        }
        WriteTable(Year(kRok1) / "Rok.dat", "Rok",
                   {{{"Section1", "Global"}, {"Variable", "Účetní rok"}, {"Value", "2030"}},
                    {{"Section1", "Global"}, {"Variable", "Základní sazba DPH"}, {"Value", "20"}}});
        WriteTable(Year(kRok2) / "Rok.dat", "Rok",
                   {{{"Section1", "Global"}, {"Variable", "Účetní rok"}, {"Value", "2031"}}});
        WriteTable(Year(kRok1) / "CisRady.dat", "CisRady",
                   {{{"Rada", "IDrrrr"}, {"Cislo", 1}, {"Nuly", true}, {"PocetMist", 4}}});
        WriteTable(Year(kRok1) / "VolneCis.dat", "VolneCis", {});
    }

    fs::path Agenda() const { return FTree.Root() / "Agenda.NOVAK"; }
    fs::path Year(const std::string& rok) const {
        const fs::path folder = Agenda() / ("Rok." + rok);
        fs::create_directories(folder);
        return folder;
    }
    TMoneyS3Agenda& Ctx() { return FTree.Agenda(); }
    std::vector<std::string> LogLines() const { return FTree.LogLines(); }

    // Runs the offset (list: only those documents) and returns the lines it wrote.
    std::vector<std::string> Run(bool test, const std::vector<std::string>& list = {},
                                 const std::string& typ = "ZAP",
                                 TDateTime datum = EncodeDate(2030, 6, 30)) {
        const size_t before = LogLines().size();
        TFakturyFilter filter;
        for (const std::string& doklad : list) filter.FSeznam.push_back(doklad);
        Ctx().FTest = test;
        Ctx().VzajemneZapocty(filter, typ, datum);
        Ctx().FTest = false;
        const std::vector<std::string> lines = LogLines();
        return {lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()};
    }

    // Every row of a table: field name -> text, in the table's order.
    std::vector<std::map<std::string, std::string>> Rows(const std::string& table,
                                                         const std::string& rok) {
        auto t = Ctx().OpenAgendaTable(table, rok);
        t->Open();
        std::vector<std::map<std::string, std::string>> rows;
        for (t->First(); !t->Eof(); t->Next()) {
            std::map<std::string, std::string> row;
            for (int i = 1; i < t->FieldTotal(); ++i)
                row[t->FieldAt(i).Name()] = t->FieldAt(i).GetText();
            rows.push_back(row);
        }
        return rows;
    }
    // One invoice row of Z1 (or of the year given) by its number.
    std::map<std::string, std::string> Document(const std::string& doklad,
                                                const std::string& rok = kRok1) {
        for (auto& row : Rows("VFaktury", rok))
            if (row["Doklad"] == doklad) return row;
        return {};
    }

private:
    TAgendaTree FTree;
};

const std::vector<std::string> kPassedOver = {
    "Faktura v cizí měně: FV2",
    "Faktura: FV3, dobropis nevystaven",
    "Faktura: FV4, necekany DstType: \"FP\"",
    "Faktura: FV5, dobropis nenalezen Z1-999",
    "Očekáván dobropis: FV8",
    "Faktura: FV7, má už UDoklad: BV0001",
    "Faktura: FV8, dobropis nevystaven",
    "Faktura: FV9, je už hrazena",
    "Dobropis: DB10, má už UDoklad: BV0002",
    "Dobropis: DB11, je už hrazený",
};

TEST(VzajemneZapocty, TestRunReportsEveryInvoiceAndChangesNoTable) {
    TOffsetTree tree;
    const std::string before =
        FileBytes(tree.Year(kRok1) / "VFaktury.dat") + FileBytes(tree.Year(kRok1) / "CisRady.dat") +
        FileBytes(tree.Year(kRok1) / "IntDokl.dat") + FileBytes(tree.Year(kRok1) / "Uhrady.dat");
    std::vector<std::string> expected = {"Faktura: FV1/DB1"};
    expected.insert(expected.end(), kPassedOver.begin(), kPassedOver.end());
    expected.insert(expected.end(), {"Faktura: FV12/DB12", "Faktura: FV13/DB13",
                                     "Faktura: FV14, dobropis nenalezen -114",
                                     "Nalezeno: 3, vystaveno dokladů: 0"});
    EXPECT_EQ(tree.Run(true), expected);
    EXPECT_EQ(FileBytes(tree.Year(kRok1) / "VFaktury.dat") +
                  FileBytes(tree.Year(kRok1) / "CisRady.dat") +
                  FileBytes(tree.Year(kRok1) / "IntDokl.dat") +
                  FileBytes(tree.Year(kRok1) / "Uhrady.dat"),
              before);
}

TEST(VzajemneZapocty, RealRunSettlesEachPairAndASecondRunFindsThemPaid) {
    TOffsetTree tree;
    std::vector<std::string> expected = {"Faktura/dobropis: FV1/DB1->ID20300001"};
    expected.insert(expected.end(), kPassedOver.begin(), kPassedOver.end());
    expected.insert(
        expected.end(),
        {"Faktura/dobropis: FV12/DB12->ID20300002", "Faktura/dobropis: FV13/DB13->ID20300003",
         "Faktura: FV14, dobropis nenalezen -114", "Nalezeno: 3, vystaveno dokladů: 3"});
    EXPECT_EQ(tree.Run(false), expected);

    const auto interni = tree.Rows("IntDokl", kRok1);
    ASSERT_EQ(interni.size(), 3u);
    auto first = interni[0];
    EXPECT_EQ(first["Doklad"], "ID20300001");
    EXPECT_EQ(first["DCislo"], "1");
    EXPECT_EQ(first["DRada"], "IDrrrr");
    EXPECT_EQ(first["TypDokl"], "ZAP");
    EXPECT_EQ(first["Popis"], "Zápočet FV1 dobropisem DB1");
    EXPECT_EQ(first["PrKont"], "ZAP");
    EXPECT_EQ(first["Cleneni"], "19Ř00");
    EXPECT_EQ(first["Stred"], "BRNO");
    EXPECT_EQ(first["Zakazka"], "Z-7");
    EXPECT_EQ(first["Cinnost"], "SPRAVA");
    EXPECT_EQ(first["DatUcPr"], DateToStr(EncodeDate(2030, 6, 30)));
    EXPECT_EQ(first["DatPln"], DateToStr(EncodeDate(2030, 6, 30)));
    EXPECT_FALSE(first["DatPor"].empty());
    EXPECT_EQ(first["ZSazba"], "20");  // from the year's configuration
    EXPECT_EQ(first["SSazba"], "12");  // not configured: the credit note's rate

    const auto uhrady = tree.Rows("Uhrady", kRok1);
    ASSERT_EQ(uhrady.size(), 6u);
    auto pay1 = uhrady[0], pay2 = uhrady[1];
    EXPECT_EQ(pay1["CisloHDokl"], "1");
    EXPECT_EQ(pay1["CisloUDokl"], first["Cislo"]);
    EXPECT_EQ(pay1["TypeHDokl"], "FV");
    EXPECT_EQ(pay1["TypeUDokl"], "I");
    EXPECT_EQ(pay1["Prijem"], "True");
    EXPECT_EQ(pay1["Poradi"], "1");
    EXPECT_EQ(pay1["HRok"], "");
    EXPECT_EQ(pay1["MenaVystav"], "Kč");
    EXPECT_EQ(pay1["Castka"], "121");
    EXPECT_EQ(pay1["Valuty"], "121");
    EXPECT_EQ(pay2["CisloHDokl"], "101");
    EXPECT_EQ(pay2["Prijem"], "False");
    EXPECT_EQ(pay2["Poradi"], "2");
    EXPECT_EQ(pay2["Castka"], "121");  // the credit note's remainder, positive
    // The credit note of the other year: its payment row names its year.
    EXPECT_EQ(uhrady[2].at("HRok"), "");
    EXPECT_EQ(uhrady[3].at("HRok"), kRok2);
    // A credit note in another currency pays in it.
    EXPECT_EQ(uhrady[5].at("MenaVystav"), "CZK");
    EXPECT_EQ(uhrady[5].at("MenaUhrady"), "CZK");

    for (const auto& [doklad, rok] : {std::pair{"FV1", kRok1}, std::pair{"DB1", kRok1},
                                      std::pair{"FV12", kRok1}, std::pair{"DB12", kRok2}}) {
        auto row = tree.Document(doklad, rok);
        EXPECT_EQ(row["UDoklad"], doklad == std::string("FV1") || doklad == std::string("DB1")
                                      ? "ID20300001"
                                      : "ID20300002")
            << doklad;
        EXPECT_EQ(row["Proplatit"], "0") << doklad;
        EXPECT_EQ(row["PriUhrZbyv"], "0") << doklad;
        EXPECT_EQ(row["Uhrazeno"], DateToStr(EncodeDate(2030, 6, 30))) << doklad;
    }

    const std::vector<std::string> second = tree.Run(false, {"FV1", "FV12"});
    EXPECT_EQ(second, (std::vector<std::string>{"Faktura: FV1, má už UDoklad: ID20300001",
                                                "Faktura: FV12, má už UDoklad: ID20300002",
                                                "Nalezeno: 0, vystaveno dokladů: 0"}));
}

TEST(VzajemneZapocty, DateOfAnotherYearWritesIntoThatYearWithNumbersOfTheWorkingYear) {
    TOffsetTree tree;
    EXPECT_EQ(tree.Run(false, {"FV1"}, "ZAP", EncodeDate(2031, 1, 15)),
              (std::vector<std::string>{"Faktura/dobropis: FV1/DB1->ID20300001",
                                        "Nalezeno: 1, vystaveno dokladů: 1"}));
    EXPECT_TRUE(tree.Rows("IntDokl", kRok1).empty());
    ASSERT_EQ(tree.Rows("IntDokl", kRok2).size(), 1u);
    auto uhrady = tree.Rows("Uhrady", kRok2);
    ASSERT_EQ(uhrady.size(), 2u);
    EXPECT_EQ(uhrady[0]["HRok"], kRok1);
    EXPECT_EQ(uhrady[1]["HRok"], kRok1);
}

TEST(VzajemneZapocty, PreparationRefusesUnknownTypeAndYear) {
    TOffsetTree tree;
    try {
        tree.Run(false, {}, "NIC");
        ADD_FAILURE() << "unknown type accepted";
    } catch (const EProjError& e) {
        EXPECT_STREQ(e.what(), "Neznámý typ dokladu \"NIC\"");
    }
    try {
        tree.Run(false, {}, "FV");  // a type, but not of an internal document
        ADD_FAILURE() << "type 1 accepted";
    } catch (const EProjError& e) {
        EXPECT_STREQ(e.what(), "Neznámý typ dokladu \"FV\"");
    }
    try {
        tree.Run(false, {}, "ZAP", EncodeDate(2040, 1, 1));
        ADD_FAILURE() << "year without folder accepted";
    } catch (const EProjError& e) {
        EXPECT_STREQ(e.what(), "Rok (2040) není založen");
    }
}

TEST(VzajemneZapocty, CheckRefusesMissingTypeThenMissingDate) {
    auto refusal = [](TVzajemneZapoctyData data) {
        try {
            CheckVzajemneZapocty(data);
        } catch (const EProjError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(refusal({.Filter = {}, .TypDokladu = "  "}), "Typ dokladu není zvolen");
    EXPECT_EQ(refusal({.Filter = {}, .TypDokladu = "ZAP=Vzájemný zápočet"}),
              "Účetní datum není zadáno");
    TVzajemneZapoctyData data{
        .Filter = {}, .TypDokladu = " ZAP = Vzájemný zápočet", .Datum = EncodeDate(2030, 1, 1)};
    CheckVzajemneZapocty(data);
    EXPECT_EQ(data.TypDokladu, "ZAP");
}

// ---- the type's description ----

struct TDescriptionCase {
    const char* Typ;
    const char* Popis;  // none: the step fails
};

class Description : public ::testing::TestWithParam<TDescriptionCase> {};

TEST_P(Description, FillsTheNumbersOrFailsTheStepBeforeTheRowIsWritten) {
    TOffsetTree tree;
    const TDescriptionCase c = GetParam();
    if (c.Popis) {
        tree.Run(false, {"FV1"}, c.Typ);
        const auto rows = tree.Rows("IntDokl", kRok1);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].at("Popis"), c.Popis);
        return;
    }
    EXPECT_THROW(tree.Run(false, {"FV1"}, c.Typ), EProjError);
    // The message on channel 3, then the run's end takes the number back; the description is
    // filled before the report line of the pair.
    const std::vector<std::string> lines = tree.LogLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3].rfind("Popis typu dokladu \"" + std::string(c.Typ) + "\"", 0),
              0u)
        << lines[lines.size() - 3];
    EXPECT_EQ(lines.back(), "Nedokončený doklad FV1 (běh 1: Vzájemné zápočty) vrácen");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Faktura/dobropis: FV1/DB1->ID20300001"), 0);
    EXPECT_TRUE(tree.Rows("IntDokl", kRok1).empty());
    EXPECT_TRUE(tree.Rows("Uhrady", kRok1).empty());
    EXPECT_EQ(tree.Document("FV1")["UDoklad"], "");
}

INSTANTIATE_TEST_SUITE_P(Types, Description,
                         ::testing::Values(TDescriptionCase{"ZAP", "Zápočet FV1 dobropisem DB1"},
                                           TDescriptionCase{"ZAP0", "Zápočet"},
                                           TDescriptionCase{"ZAP3", "FV1/DB1: ID20300001"},
                                           TDescriptionCase{"ZAP4", nullptr},
                                           TDescriptionCase{"ZAPD", nullptr}));

TEST(VzajemneZapocty, UnknownSeriesFailsTheInternalDocument) {
    TOffsetTree tree;
    EXPECT_THROW(tree.Run(false, {"FV1"}, "ZAPX"), EProjError);
    // The refusal names the series the year has.
    EXPECT_EQ(tree.LogLines().back(), "Špatná číselná řada \"NEEXIST\"; řady roku Z1: IDrrrr");
    EXPECT_TRUE(tree.Rows("IntDokl", kRok1).empty());
}

// ---- a pair wholly or not at all ----

// The documents of the pair FV1/DB1 and the rows by its internal document, as text.
std::string PairState(TOffsetTree& tree) {
    std::string state;
    for (const char* doklad : {"FV1", "DB1"}) {
        auto row = tree.Document(doklad);
        state += std::string(doklad) + ":" + row["UDoklad"] + "/" + row["Proplatit"] + "/" +
                 row["PriUhrZbyv"] + "/" + row["Uhrazeno"] + " ";
    }
    state += "IntDokl:" + std::to_string(tree.Rows("IntDokl", kRok1).size());
    state += " Uhrady:" + std::to_string(tree.Rows("Uhrady", kRok1).size());
    return state;
}

const std::string kUnsettled = "FV1:/121/121/ DB1:/121/121/ IntDokl:0 Uhrady:0";
std::string Settled(const std::string& doklad) {
    const std::string date = DateToStr(EncodeDate(2030, 6, 30));
    return "FV1:" + doklad + "/0/0/" + date + " DB1:" + doklad + "/0/0/" + date +
           " IntDokl:1 Uhrady:2";
}

class FaultAtWrite : public ::testing::TestWithParam<int> {};

// The run's end takes the pair's unfinished unit back whole: the writes made, and its number,
// which becomes a freed one.
TEST_P(FaultAtWrite, RevertsTheWritesBeforeTheErrorPassesOn) {
    TOffsetTree tree;
    const int at = GetParam();
    tree.Ctx().FZapocetWriteHook = [at](int write) {
        if (write == at) throw Exception("porucha zápisu");
    };
    EXPECT_THROW(tree.Run(false, {"FV1"}), Exception);
    EXPECT_EQ(PairState(tree), kUnsettled);
    const std::vector<std::string> lines = tree.LogLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(
        std::vector<std::string>(lines.end() - 2, lines.end()),
        (std::vector<std::string>{"Číslo ID20300001 vráceno do řady jako volné",
                                  "Nedokončený doklad FV1 (běh 1: Vzájemné zápočty) vrácen"}));
    // The internal document's error is in the log on channel 3 as well.
    if (at == 1) {
        EXPECT_EQ(lines[lines.size() - 3], "porucha zápisu");
    }

    // The next run takes the pair's unfinished unit back first (its number becomes a freed one)
    // and settles the pair as if nothing had happened, with that number.
    tree.Ctx().FZapocetWriteHook = nullptr;
    tree.Run(false, {"FV1"});
    EXPECT_EQ(PairState(tree), Settled("ID20300001"));
}

INSTANTIATE_TEST_SUITE_P(EachWrite, FaultAtWrite, ::testing::Range(1, 6));

// Runs the offset of FV1 in a child process that ends abruptly just before write `at`.
void KilledAt(TOffsetTree& tree, int at) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        tree.Ctx().FZapocetWriteHook = [at](int write) {
            if (write == at) ::_exit(0);
        };
        try {
            tree.Run(false, {"FV1"});
        } catch (...) {
        }
        ::_exit(1);  // the run ended without reaching the write
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the child did not reach write " << at;
}

class KilledBetweenWrites : public ::testing::TestWithParam<int> {};

// The next real run takes the pair's unit of work back whole, wherever the kill fell (the
// internal document, its number, the payment rows, the documents' paid state), and settles the
// pair afresh with the number given back.
TEST_P(KilledBetweenWrites, NextRunTakesThePairBackAndSettlesIt) {
    TOffsetTree tree;
    KilledAt(tree, GetParam());
    EXPECT_EQ(tree.Run(false, {"FV1"}),
              (std::vector<std::string>{"Číslo ID20300001 vráceno do řady jako volné",
                                        "Nedokončený doklad FV1 (běh 1: Vzájemné zápočty) vrácen",
                                        "Faktura/dobropis: FV1/DB1->ID20300001",
                                        "Nalezeno: 1, vystaveno dokladů: 1"}));
    EXPECT_EQ(PairState(tree), Settled("ID20300001"));
}

INSTANTIATE_TEST_SUITE_P(EachGap, KilledBetweenWrites, ::testing::Range(1, 7));

// A test run after a kill at each write of a pair writes nothing, not even to mend: every file of
// the agenda stays as it was. Its first line names the waiting unit, and then it decides as the
// real run will once its recovery has taken the pair back: its lines are those of a test run
// made after the recovery, and the real run that follows finds what it found.
TEST(VzajemneZapocty, TestRunAfterAKillDecidesAsTheRealRunAfterItsRecovery) {
    for (int at = 1; at <= 6; ++at) {
        SCOPED_TRACE("killed before write " + std::to_string(at));
        TOffsetTree tree;
        KilledAt(tree, at);
        // Every other time the killed run's pending file is moved into the journal first (as
        // `undo --list` does): the unit then waits in the journal file, not in a pending file.
        if (at % 2 == 0) tree.Ctx().UndoRuns();
        // The program's own files byte for byte (the table files' content is compared as
        // rows: the engine checkpoints the write-ahead log a killed run left when it closes a
        // table, which changes no row).
        const auto bytes = [&] {
            std::map<std::string, std::string> files;
            for (const auto& entry : fs::recursive_directory_iterator(tree.Agenda())) {
                const std::string name = entry.path().filename().string();
                if (entry.is_regular_file() && !name.ends_with(".dat") && !name.ends_with("-wal") &&
                    !name.ends_with("-shm"))
                    files[entry.path().string()] = FileBytes(entry.path());
            }
            return files;
        };
        const auto before = bytes();
        const std::string state = PairState(tree);
        std::vector<std::string> lines = tree.Run(true);
        const auto after = bytes();
        for (const auto& [file, content] : after)
            EXPECT_TRUE(before.count(file) && before.at(file) == content) << file << " changed";
        EXPECT_EQ(after.size(), before.size());
        EXPECT_EQ(PairState(tree), state);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(),
                  "Nedokončené doklady čekají na ostrý běh, který je vrátí: FV1 (běh 1)");
        lines.erase(lines.begin());

        EXPECT_EQ(tree.Ctx().RecoverUnits().TakenBack, 1);
        EXPECT_EQ(tree.Run(true), lines);
        const std::vector<std::string> real = tree.Run(false);
        ASSERT_FALSE(real.empty());
        // The same documents found: the summaries differ only in what was issued.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(real.back().substr(0, real.back().find(',')),
                  lines.back().substr(0, lines.back().find(',')));
        // The pair taken back is settled afresh with its number given back.
        const std::string settled = Settled("ID20300001");
        EXPECT_EQ(PairState(tree).substr(0, settled.find(" IntDokl")),
                  settled.substr(0, settled.find(" IntDokl")));
    }
}

TEST(VzajemneZapocty, HalfSettledPairWhoseDocumentChangedSinceIsReverted) {
    TOffsetTree tree;
    KilledAt(tree, 4);  // the internal document, the invoice's payment and the invoice written
    // Meanwhile the credit note was paid by a bank statement.
    {
        auto faktury = tree.Ctx().OpenAgendaTable("VFaktury", kRok1);
        faktury->SetIndexFieldNames("Doklad");
        faktury->Open();
        ASSERT_TRUE(faktury->SeekKey({"DB1"}));
        faktury->Edit();
        faktury->FieldNamed("UDoklad").SetText("BV0009");
        faktury->Post();
    }
    EXPECT_EQ(tree.Run(false, {"FV1"}),
              (std::vector<std::string>{"Číslo ID20300001 vráceno do řady jako volné",
                                        "Nedokončený doklad FV1 (běh 1: Vzájemné zápočty) vrácen",
                                        "Dobropis: DB1, má už UDoklad: BV0009",
                                        "Nalezeno: 0, vystaveno dokladů: 0"}));
    EXPECT_EQ(PairState(tree), "FV1:/121/121/ DB1:BV0009/121/121/ IntDokl:0 Uhrady:0");
}

// Another run is settling FV1 when this one reaches it: this run waits for the invoice and then
// finds it paid, instead of settling the pair once more.
TEST(VzajemneZapocty, InvoiceAnotherRunHoldsIsWaitedForAndSettledOnce) {
    TOffsetTree tree;
    std::promise<void> holding;
    std::thread other([&] {
        auto invoice = tree.Ctx().OpenAgendaTable("VFaktury", kRok1);
        invoice->SetIndexFieldNames("Cislo");
        invoice->Open();
        ASSERT_TRUE(invoice->SeekKey({1}));
        invoice->Edit();
        holding.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        invoice->FieldNamed("UDoklad").SetText("ID99");
        invoice->FieldNamed("Proplatit").SetMoney(Money());
        invoice->Post();
    });
    holding.get_future().wait();
    std::vector<std::string> lines;
    try {
        lines = tree.Run(false, {"FV1"});
    } catch (const Exception& error) {
        lines.push_back(std::string("raised: ") + error.what());
    }
    other.join();
    EXPECT_EQ(lines, (std::vector<std::string>{"Faktura: FV1, má už UDoklad: ID99",
                                               "Nalezeno: 0, vystaveno dokladů: 0"}));
    EXPECT_TRUE(tree.Rows("IntDokl", kRok1).empty());
}

}  // namespace
