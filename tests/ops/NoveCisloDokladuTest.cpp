// Allocation of document numbers: freed numbers first, barred ones skipped, the counter, the
// pattern with the accounting year, and the series lock that keeps two programs from issuing
// one number twice.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/AuxProj.h"
#include "engine/TableFile.h"
#include "engine/TableFileWriter.h"
#include "money/Catalog.h"
#include "money/DBMoney.h"
#include "tests/ops/AgendaFixture.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSeriesYear = "Rady";

// The rows are written as literals in the case table below: their texts are plain pointers, so
// that the table's rows are built without a std::string temporary each (GCC 12 at -O3 takes
// those for uninitialised when it inlines the table's construction).
struct TSeriesRow {
    const char* Rada;
    int Cislo;
    bool Nuly;
    int PocetMist;
};

struct TOutsideRow {
    const char* Rada;
    bool Nenab;
    int Cislo;
};

void WriteTable(const fs::path& file, const char* catalogName,
                const std::vector<std::vector<std::pair<std::string, Variant>>>& rows) {
    CreateTableFile(file, CatalogTable(catalogName).Def);
    TTableFileWriter writer(file);
    for (const auto& row : rows) {
        std::vector<Variant> values(writer.Fields().size());
        for (const auto& [name, value] : row)
            values[static_cast<size_t>(writer.FieldIndex(name))] = value;
        writer.AddRow(values);
    }
    writer.Commit();
}

// A year folder "Rok.Rady" of the demo agenda holding just the given series, the numbers outside
// their sequences and (unless `year` is none) the accounting year in its configuration.
class TSeriesTree {
public:
    TSeriesTree(const std::vector<TSeriesRow>& series, const std::vector<TOutsideRow>& outside,
                const std::optional<std::string>& year)
        : FTree(kSeriesYear) {
        fs::create_directories(Folder());
        std::vector<std::vector<std::pair<std::string, Variant>>> rows;
        for (const TSeriesRow& s : series)
            rows.push_back({{"Rada", s.Rada},
                            {"Nazev", std::string("Řada ") + s.Rada},
                            {"Cislo", s.Cislo},
                            {"Nuly", s.Nuly},
                            {"PocetMist", s.PocetMist}});
        WriteTable(Folder() / "CisRady.dat", "CisRady", rows);
        rows.clear();
        for (const TOutsideRow& o : outside)
            rows.push_back({{"Rada", o.Rada}, {"Nenab", o.Nenab}, {"Cislo", o.Cislo}});
        WriteTable(Folder() / "VolneCis.dat", "VolneCis", rows);
        if (year)
            WriteTable(Folder() / "Rok.dat", "Rok",
                       {{{"Section1", "Global"}, {"Variable", "Účetní rok"}, {"Value", *year}}});
    }

    fs::path Folder() const { return FTree.Root() / "Agenda.NOVAK" / "Rok.Rady"; }
    TMoneyS3Agenda& Agenda() { return FTree.Agenda(); }
    std::vector<std::string> LogLines() const { return FTree.LogLines(); }

    // The counter of the series as stored.
    int Counter(const std::string& rada) {
        auto table = Agenda().OpenAgendaTable("CisRady", kSeriesYear);
        table->SetIndexFieldNames("Rada");
        table->Open();
        EXPECT_TRUE(table->SeekKey({rada}));
        return table->FieldNamed("Cislo").GetInt();
    }
    // The numbers outside the sequence as stored, "Rada/Nenab/Cislo" in index order.
    std::vector<std::string> Outside() {
        auto table = Agenda().OpenAgendaTable("VolneCis", kSeriesYear);
        table->SetIndexFieldNames("Rada;Nenab;Cislo");
        table->Open();
        std::vector<std::string> rows;
        for (; !table->Eof(); table->Next())
            rows.push_back(table->FieldNamed("Rada").GetText() + "/" +
                           (table->FieldNamed("Nenab").GetBool() ? "1" : "0") + "/" +
                           table->FieldNamed("Cislo").GetText());
        return rows;
    }

private:
    TAgendaTree FTree;
};

struct TAllocated {
    bool Found;
    std::string Doklad;
    std::int32_t Cislo;
};

TAllocated Allocate(TMoneyS3Agenda& agenda, const std::string& rada) {
    TAllocated result{false, "untouched", -7};
    result.Found = agenda.NoveCisloDokladu(rada, result.Doklad, result.Cislo);
    return result;
}

struct TCase {
    const char* Name;
    TSeriesRow Series;
    std::vector<TOutsideRow> Outside;
    std::optional<std::string> Year;
    std::string Doklad;
    int Cislo;
    int CounterAfter;
    std::vector<std::string> OutsideAfter;
};

class NoveCisloDokladuCases : public ::testing::TestWithParam<TCase> {};

TEST_P(NoveCisloDokladuCases, IssuesTheNumberAndMovesTheCounter) {
    const TCase& c = GetParam();
    TSeriesTree tree({c.Series, {"XYZ", 500, true, 3}}, c.Outside, c.Year);
    const TAllocated got = Allocate(tree.Agenda(), c.Series.Rada);
    EXPECT_TRUE(got.Found);
    EXPECT_EQ(got.Doklad, c.Doklad);
    EXPECT_EQ(got.Cislo, c.Cislo);
    EXPECT_EQ(tree.Counter(c.Series.Rada), c.CounterAfter);
    EXPECT_EQ(tree.Counter("XYZ"), 500);
    EXPECT_EQ(tree.Outside(), c.OutsideAfter);
    EXPECT_TRUE(tree.LogLines().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Series, NoveCisloDokladuCases,
    ::testing::Values(
        TCase{"YearAndZeros", {"FVrrrr", 17, true, 5}, {}, "2008", "FV200800017", 17, 18, {}},
        TCase{"LowestFreedFirstCounterKept",
              {"Dobr", 12, false, 3},
              {{"Dobr", false, 9}, {"Dobr", false, 5}, {"XYZ", false, 1}},
              "2009",
              "Dob95",
              5,
              12,
              {"Dobr/0/9", "XYZ/0/1"}},
        TCase{"FreedEqualToTheCounter",
              {"FV", 12, false, 0},
              {{"FV", false, 12}},
              "2009",
              "FV12",
              12,
              13,
              {}},
        // A freed number above the counter would come round again: the counter moves past it.
        TCase{"FreedAboveTheCounter",
              {"FV", 12, false, 0},
              {{"FV", false, 20}},
              "2009",
              "FV20",
              20,
              21,
              {}},
        TCase{"BarredSkipped",
              {"FV", 12, false, 0},
              {{"FV", true, 12}, {"FV", true, 13}, {"FV", true, 15}, {"XYZ", true, 14}},
              "2009",
              "FV14",
              14,
              15,
              {"FV/1/12", "FV/1/13", "FV/1/15", "XYZ/1/14"}},
        TCase{"NoZerosWhateverPocetMist", {"ZF", 7, false, 5}, {}, "2009", "ZF7", 7, 8, {}},
        TCase{"MoreDigitsThanPocetMist",
              {"ZF", 12345, true, 2},
              {},
              "2009",
              "ZF12345",
              12345,
              12346,
              {}},
        TCase{"PlaceholdersLongestFirst", {"FVrrr", 1, true, 2}, {}, "2009", "FV09901", 1, 2, {}},
        TCase{"EveryLowerCaseRIsAPlaceholder",
              {"Rrrrr-r", 3, false, 0},
              {},
              "2024",
              "R2024-43",
              3,
              4,
              {}}),
    [](const ::testing::TestParamInfo<TCase>& row) { return std::string(row.param.Name); });

TEST(NoveCisloDokladu, FreedNumbersComeInOrderThenTheCounter) {
    TSeriesTree tree({{"Dobr", 12, false, 3}}, {{"Dobr", false, 9}, {"Dobr", false, 5}}, "2009");
    std::vector<std::string> issued;
    for (int i = 0; i < 3; ++i) issued.push_back(Allocate(tree.Agenda(), "Dobr").Doklad);
    EXPECT_EQ(issued, (std::vector<std::string>{"Dob95", "Dob99", "Dob912"}));
    EXPECT_EQ(tree.Counter("Dobr"), 13);
    EXPECT_TRUE(tree.Outside().empty());
}

TEST(NoveCisloDokladu, AYearThatIsNotFourCharactersIsLoggedAndThePrefixKept) {
    for (const std::optional<std::string>& year :
         {std::optional<std::string>("09"), std::optional<std::string>()}) {
        TSeriesTree tree({{"FVrrrr", 4, true, 3}}, {}, year);
        const TAllocated got = Allocate(tree.Agenda(), "FVrrrr");
        EXPECT_EQ(got.Doklad, "FVrrrr004");
        EXPECT_EQ(tree.Counter("FVrrrr"), 5);
        EXPECT_EQ(tree.LogLines(),
                  (std::vector<std::string>{"Špatný formát účetní rok: " + year.value_or("")}));
    }
}

TEST(NoveCisloDokladu, AnUnknownSeriesTouchesNothing) {
    TSeriesTree tree({{"FV", 3, false, 0}}, {{"FV", false, 1}}, "2009");
    const TAllocated got = Allocate(tree.Agenda(), "fv");  // codes compare exactly
    EXPECT_FALSE(got.Found);
    EXPECT_EQ(got.Doklad, "untouched");
    EXPECT_EQ(got.Cislo, -7);
    EXPECT_EQ(tree.Counter("FV"), 3);
    EXPECT_EQ(tree.Outside(), (std::vector<std::string>{"FV/0/1"}));
}

TEST(NoveCisloDokladu, WritesAlsoInATestRun) {
    TSeriesTree tree({{"FV", 3, false, 0}}, {}, "2009");
    tree.Agenda().FTest = true;
    EXPECT_EQ(Allocate(tree.Agenda(), "FV").Cislo, 3);
    EXPECT_EQ(tree.Counter("FV"), 4);
}

// Another program keeps the series row locked (Money S3 with the series open for editing, say):
// the allocation waits a moment, then refuses with a message and changes nothing.
TEST(NoveCisloDokladu, ASeriesHeldByAnotherProgramIsRefusedAfterAShortWait) {
    TSeriesTree tree({{"FV", 3, false, 0}}, {{"FV", false, 1}}, "2009");
    auto holder = tree.Agenda().OpenAgendaTable("CisRady", kSeriesYear);
    holder->SetIndexFieldNames("Rada");
    holder->Open();
    ASSERT_TRUE(holder->SeekKey({"FV"}));
    holder->Edit();
    std::string message;
    try {
        Allocate(tree.Agenda(), "FV");
    } catch (const EProjError& e) {
        message = e.what();
    }
    EXPECT_EQ(message,
              "Číselnou řadu \"FV\" právě používá jiný program; číslo dokladu nelze přidělit, "
              "zkuste to znovu.");
    holder->Cancel();
    EXPECT_EQ(tree.Counter("FV"), 3);
    EXPECT_EQ(tree.Outside(), (std::vector<std::string>{"FV/0/1"}));
    EXPECT_EQ(Allocate(tree.Agenda(), "FV").Cislo, 1);
}

// The wait is the agenda's [Money] LockWait: a series held longer than the 2 s an allocation
// once waited on its own, and released within the set wait, is waited for; a short wait refuses.
TEST(NoveCisloDokladu, WaitsForAHeldSeriesUpToTheLockWaitOfTheSettings) {
    TSeriesTree tree({{"FV", 3, false, 0}}, {}, "2009");
    auto holder = tree.Agenda().OpenAgendaTable("CisRady", kSeriesYear);
    holder->SetIndexFieldNames("Rada");
    holder->Open();
    ASSERT_TRUE(holder->SeekKey({"FV"}));
    holder->Edit();
    tree.Agenda().FLockWait = std::chrono::milliseconds(50);
    EXPECT_THROW(Allocate(tree.Agenda(), "FV"), EProjError);
    tree.Agenda().FLockWait = std::chrono::milliseconds(10000);
    std::thread release([&holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2300));
        holder->Cancel();
    });
    EXPECT_EQ(Allocate(tree.Agenda(), "FV").Cislo, 3);
    release.join();
    EXPECT_EQ(tree.Counter("FV"), 4);
}

// The counter another program wrote after this one's tables were opened is the one that counts:
// an allocation reads the series row again under its lock.
TEST(NoveCisloDokladu, CountsFromTheCounterAsStoredUnderTheLock) {
    TSeriesTree tree({{"FV", 3, false, 0}}, {}, "2009");
    auto other = tree.Agenda().OpenAgendaTable("CisRady", kSeriesYear);
    other->SetIndexFieldNames("Rada");
    other->Open();
    ASSERT_TRUE(other->SeekKey({"FV"}));
    EXPECT_EQ(Allocate(tree.Agenda(), "FV").Cislo, 3);
    // `other` fetched the row with counter 3; its edit must start from 4.
    other->Edit();
    EXPECT_EQ(other->FieldNamed("Cislo").GetInt(), 4);
    other->FieldNamed("Cislo").SetInt(other->FieldNamed("Cislo").GetInt() + 10);
    other->Post();
    EXPECT_EQ(Allocate(tree.Agenda(), "FV").Cislo, 14);
}

}  // namespace
