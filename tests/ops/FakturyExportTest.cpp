// Export and deletion of issued invoices on a year of hand-picked rows ("Rok.Export") beside
// the demo years: money printing, the filter, journal rows matched exactly, test runs that
// store nothing.

#include <gtest/gtest.h>

#include "base/Regional.h"
#include "money/DBMoney.h"
#include "tests/ops/AgendaFixture.h"

namespace fs = std::filesystem;

namespace {

class FakturyExport : public ::testing::Test {
protected:
    // The regional settings are shared by the whole process, so the old ones are saved here and
    // put back in TearDown. The decimal comma is set because the expected lines contain it.
    void SetUp() override {
        saved_ = Regional();
        TRegionalSettings czech;
        czech.DecimalSeparator = ',';
        SetRegional(czech);
        // tree_ already exists, with its agenda set to the year Export, before this folder is
        // made. That works because the tables are opened only when an operation runs.
        year_ = tree_.Root() / (std::string("Agenda.") + kDemoAgenda) / "Rok.Export";
        fs::create_directories(year_);
        // The amounts sit halfway between two cents to show the rounding, FV002 is deleted from
        // the start, and DV001 is the one credit note.
        WriteTable(year_ / "VFaktury.dat", "VFaktury",
                   {
                       {{"Doklad", "FV001"},
                        {"KUhradeSDP", 12.345},
                        {"Proplatit", -0.005},
                        {"Zaklad_1", 10.0},
                        {"DPH_1", 2.355},
                        {"PriUhrZbyv", -1.5},
                        {"O_NazevOb", "Novák; syn"},
                        {"UDoklad", "OBJ-1"}},
                       {{"Doklad", "FV002"}, {"KUhradeSDP", 100.0}, {"FlagDel", true}},
                       {{"Doklad", "FV003"}, {"KUhradeSDP", 0.125}, {"Zaklad_6", -7.0}},
                       {{"Doklad", "DV001"}, {"KUhradeSDP", -50.0}, {"Dobropis", true}},
                   });
        // FV001 has two journal rows; fv001 and FV0011 are near misses, by letter case and by
        // length.
        WriteTable(year_ / "UcDenik.dat", "UcDenik",
                   {{{"Doklad", "FV001"}},
                    {{"Doklad", "fv001"}},
                    {{"Doklad", "FV001"}},
                    {{"Doklad", "DV001"}},
                    {{"Doklad", "FV0011"}}});
    }
    void TearDown() override { SetRegional(saved_); }

    TMoneyS3Agenda& Agenda() { return tree_.Agenda(); }

    // Doklad and flag of every row of a year table, in row order.
    std::vector<std::string> Flags(const char* table, const char* flag) {
        // Opens a table of its own, so it sees what is stored and not the state of the operation.
        // Deleted rows are listed too, which is why FV002 shows up.
        auto t = Agenda().OpenAgendaTable(table, "Export");
        t->Open();
        std::vector<std::string> out;
        for (; !t->Eof(); t->Next())
            out.push_back(t->FieldNamed("Doklad").GetText() +
                          (t->FieldNamed(flag).GetBool() ? "+" : "-"));
        return out;
    }

    TAgendaTree tree_{"Export"};
    fs::path year_;
    TRegionalSettings saved_;
};

TEST_F(FakturyExport, WritesHeaderOneLinePerSelectedInvoiceAndTheCount) {
    Agenda().ExportFaktur(TFakturyFilter());
    // Halves go to the even cent: 12.345 gives 12,34, 2.355 gives 2,36 and 0.125 gives 0,12.
    // Fields that a row leaves null are printed as 0,00 for money and as nothing for text.
    const std::vector<std::string> expected = {
        "Doklad;KUhradeSDP;Proplatit;Zaklad_0;Zaklad_1;DPH_1;DPH_2;Zaklad_2;DPH_3;Zaklad_3;DPH_4;"
        "Zaklad_4;DPH_5;Zaklad_5;DPH_6;Zaklad_6;PriUhrZbyv;O_NazevOb;UDoklad",
        // half to even, no "-0,00", the ';' inside the name is not quoted
        "FV001;12,34;0,00;0,00;10,00;2,36;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;"
        "-1,50;Novák; syn;OBJ-1",
        "FV003;0,12;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;-7,00;0,00;;",
        "DV001;-50,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;;",
        "Nalezeno: 3",
    };
    EXPECT_EQ(tree_.LogLines(), expected);
}

TEST_F(FakturyExport, EmptySelectionWritesOnlyHeaderAndZeroSummaries) {
    TFakturyFilter nothing;
    nothing.FPrefixAllow = "ZZ";
    Agenda().ExportFaktur(nothing);
    Agenda().VymazaniFaktur(nothing);
    const std::vector<std::string> lines = tree_.LogLines();
    // Two lines come from the export (header and count) and one from the deletion, which writes no
    // header.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Nalezeno: 0");
    EXPECT_EQ(lines[2], "Nalezeno: 0, Castka: 0,00");
}

TEST_F(FakturyExport, DeletionMarksInvoicesAndTheirExactlyMatchingJournalRows) {
    TFakturyFilter faktury;
    faktury.FDobropisy = false;
    Agenda().VymazaniFaktur(faktury);
    // The sum adds the unrounded amounts: 12.345 + 0.125 = 12.47, whereas the printed 12,34 and
    // 0,12 would give 12,46.
    EXPECT_EQ(tree_.LogLines(), (std::vector<std::string>{"FV001;12,34", "FV003;0,12",
                                                          "Nalezeno: 2, Castka: 12,47"}));
    // FV003 has no journal rows and is marked all the same; fv001 and FV0011 are other numbers.
    EXPECT_EQ(Flags("VFaktury", "FlagDel"),
              (std::vector<std::string>{"FV001+", "FV002+", "FV003+", "DV001-"}));
    EXPECT_EQ(Flags("UcDenik", "Del"),
              (std::vector<std::string>{"FV001+", "fv001-", "FV001+", "DV001-", "FV0011-"}));
    // Marked invoices are never selected again.
    Agenda().ExportFaktur(TFakturyFilter());
    // Only DV001 is left, as the deletion above passed over credit notes.
    EXPECT_EQ(tree_.LogLines().back(), "Nalezeno: 1");
}

// The real run after the test run must find the same invoices, which it could not if the test run
// had marked any.
TEST_F(FakturyExport, TestRunOfTheDeletionReportsTheSameAndStoresNothing) {
    const std::string faktury = FileBytes(year_ / "VFaktury.dat");
    const std::string denik = FileBytes(year_ / "UcDenik.dat");
    Agenda().FTest = true;
    Agenda().VymazaniFaktur(TFakturyFilter());
    const std::vector<std::string> testLines = tree_.LogLines();
    EXPECT_EQ(FileBytes(year_ / "VFaktury.dat"), faktury);
    EXPECT_EQ(FileBytes(year_ / "UcDenik.dat"), denik);
    EXPECT_EQ(Flags("UcDenik", "Del"),
              (std::vector<std::string>{"FV001-", "fv001-", "FV001-", "DV001-", "FV0011-"}));

    Agenda().FTest = false;
    Agenda().VymazaniFaktur(TFakturyFilter());
    const std::vector<std::string> all = tree_.LogLines();
    // LogLines returns the log from its beginning, so the lines of the test run are cut off the
    // front.
    const std::vector<std::string> realLines(all.begin() + static_cast<long>(testLines.size()),
                                             all.end());
    EXPECT_EQ(realLines, testLines);
    // The credit note is counted with its sign: 12.345 + 0.125 - 50 = -37.53.
    EXPECT_EQ(testLines.back(), "Nalezeno: 3, Castka: -37,53");
}

// The journal table is missing while the invoices are there. The empty log and unchanged flags
// show that the failure comes before the first invoice is reported or marked; FV002 was deleted
// from the start.
TEST_F(FakturyExport, MissingTableEndsTheOperationWithoutSummary) {
    fs::remove(year_ / "UcDenik.dat");
    EXPECT_ANY_THROW(Agenda().VymazaniFaktur(TFakturyFilter()));
    EXPECT_TRUE(tree_.LogLines().empty());
    EXPECT_EQ(Flags("VFaktury", "FlagDel"),
              (std::vector<std::string>{"FV001-", "FV002+", "FV003-", "DV001-"}));
}

}  // namespace
