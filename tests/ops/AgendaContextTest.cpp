// The agenda context's services (tables of the agenda, the year of a date, finishing an edit)
// and the data module that builds the context from the settings file.

#include <gtest/gtest.h>

#include "base/AuxProj.h"
#include "base/DateTime.h"
#include "money/DBMoney.h"
#include "ops/dm_MoneyS3.h"
#include "tests/ops/AgendaFixture.h"

namespace fs = std::filesystem;

namespace {

// Gives the text of an EProjError for comparison and lets other exceptions through, so an
// unexpected type fails the test. The fallback text marks an action that raised nothing.
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EProjError& e) {
        return e.what();
    }
    return "(no EProjError)";
}

// The year key decides the folder: a given one leads to the Rok folder, an empty one to the agenda
// folder itself. The table comes back closed, so a caller can still set it up before opening.
TEST(AgendaContext, OpenAgendaTableGivesAClosedTableInTheYearOrAgendaFolder) {
    TAgendaTree tree(kDemoYear);
    auto faktury = tree.Agenda().OpenAgendaTable("VFaktury", kDemoYear);
    EXPECT_FALSE(faktury->IsOpen());
    EXPECT_EQ(fs::path(faktury->FileName()).filename(), "VFaktury.DAT");
    EXPECT_EQ(fs::path(faktury->FileName()).parent_path().filename(), "Rok.2025");
    faktury->Open();
    EXPECT_FALSE(faktury->IsEmpty());

    auto links = tree.Agenda().OpenAgendaTable("RelLinks", "");
    EXPECT_EQ(fs::path(links->FileName()).parent_path().filename(), "Agenda.NOVAK");
    links->Open();
}

TEST(AgendaContext, RequireYearKeyFindsTheFolderOfTheDatesYear) {
    TAgendaTree tree(kDemoYear);
    // The date selects the year, not the year the context was created for: that one is 2025 and
    // the result is 2026. The half day added is noon and changes nothing.
    EXPECT_EQ(tree.Agenda().RequireYearKey(EncodeDate(2026, 2, 28) + 0.5), "2026");
    // What comes back is the folder key, here 25, and not the accounting year 2025.
    TMoneyS3Agenda jasmin(tree.Root().string(), "JASMIN", "25", nullptr);
    EXPECT_EQ(jasmin.RequireYearKey(EncodeDate(2025, 12, 31)), "25");
}

TEST(AgendaContext, RequireYearKeyRefusesAYearWithoutFolder) {
    TAgendaTree tree(kDemoYear);
    EXPECT_EQ(MessageOf([&] { tree.Agenda().RequireYearKey(EncodeDate(2007, 5, 1)); }),
              "Rok (2007) není založen");
    // The year is printed with four digits, so 987 appears as 0987.
    EXPECT_EQ(MessageOf([&] { tree.Agenda().RequireYearKey(EncodeDate(987, 5, 1)); }),
              "Rok (0987) není založen");
}

TEST(AgendaContext, RequireYearKeyPassesOnTheFolderMessage) {
    TAgendaTree tree(kDemoYear);
    TMoneyS3Agenda missing(tree.Root().string(), "NENI", "", nullptr);
    // A missing agenda folder must be reported as such and not as a missing year, so the test
    // looks for the folder name in the message.
    EXPECT_NE(
        MessageOf([&] { missing.RequireYearKey(EncodeDate(2025, 1, 1)); }).find("Agenda.NENI"),
        std::string::npos);
}

// The parameter is the test-run flag of the context, so each case below runs once as a test run
// and once as a real one.
class PostOrCancelTest : public ::testing::TestWithParam<bool> {};

TEST_P(PostOrCancelTest, TestRunCancelsAndRealRunStores) {
    const bool test = GetParam();
    TAgendaTree tree;
    tree.Agenda().FTest = test;
    std::string before;
    {
        // The inner block ends the life of this table before the file is opened again, so the
        // check after it reads what was stored and not this table's row buffer.
        auto table = tree.OpenFaktury("Doklad");
        ASSERT_TRUE(table->SeekKey({"FV003"}));
        before = table->FieldNamed("PredKontac").GetText();
        table->Edit();
        table->FieldNamed("PredKontac").SetText("ZMENA");
        tree.Agenda().PostOrCancel(*table);
        EXPECT_EQ(table->State(), stBrowse);
        // After a cancel the row shows its old value again, and after a post it shows ZMENA. Both
        // ways the table is back in browse state.
        EXPECT_EQ(table->FieldNamed("PredKontac").GetText(), test ? before : "ZMENA");
    }
    auto reopened = tree.OpenFaktury("Doklad");
    ASSERT_TRUE(reopened->SeekKey({"FV003"}));
    EXPECT_EQ(reopened->FieldNamed("PredKontac").GetText(), test ? before : "ZMENA");
}

TEST_P(PostOrCancelTest, InsertIsCancelledInATestRunAndStoredInARealOne) {
    const bool test = GetParam();
    TAgendaTree tree;
    tree.Agenda().FTest = test;
    {
        auto table = tree.OpenFaktury("Doklad");
        table->Insert();
        table->FieldNamed("Doklad").SetText("NEW1");
        tree.Agenda().PostOrCancel(*table);
        EXPECT_EQ(table->State(), stBrowse);
    }
    auto reopened = tree.OpenFaktury("Doklad");
    // The new row can be found only after a real run.
    EXPECT_EQ(reopened->SeekKey({"NEW1"}), !test);
}

INSTANTIATE_TEST_SUITE_P(Runs, PostOrCancelTest, ::testing::Values(true, false),
                         [](const auto& p) { return p.param ? "Test" : "Real"; });

// ---- the data module ----

class DataModuleTest : public ::testing::Test {
protected:
    // Moving the global settings out leaves the pointer null, so a test that does not call
    // UseSettings runs without settings. TearDown puts the saved ones back, which keeps the tests
    // independent of each other.
    void SetUp() override { saved_ = std::move(ProjIniFile); }
    void TearDown() override { ProjIniFile = std::move(saved_); }

    // Call this before creating the data module, because its constructor already builds the
    // context from the settings.
    void UseSettings(const std::string& text) {
        WriteText(dir_.File("settings.ini"), text);
        ProjIniFile = std::make_unique<TMemIniFile>(dir_.File("settings.ini"));
    }

    TTempDir dir_;
    std::unique_ptr<TCustomIniFile> saved_;
};

TEST_F(DataModuleTest, LogHasItsStoredConfiguration) {
    UseSettings("");
    TMoneyS3DM dm;
    TFileTermLogger& log = dm.Log();
    EXPECT_FALSE(log.Active());
    EXPECT_TRUE(log.AutoOpen());
    EXPECT_EQ(log.LogFlags, (TLogFormatFlags{lfDivideNames, lfDivideChannels, lfAutoCR}));
    EXPECT_EQ(log.MaxLineLength, 0);
    EXPECT_EQ(log.LogFile(), "NUL");
    EXPECT_FALSE(log.TermChar);
    EXPECT_EQ(log.Terminal(), nullptr);
    // The context borrows the module's own logger, so a line logged through the context goes to
    // this object.
    EXPECT_EQ(dm.AgendaContext()->FLog, &log);

    // Logging through it is possible at once and leaves it closed again.
    dm.AgendaContext()->LogLine(1, "Nalezeno: 0");
    // The log was closed before the line was written, so it opened itself for that line and closed
    // afterwards.
    EXPECT_FALSE(log.Active());
}

TEST_F(DataModuleTest, AgendaContextTakesTheKeysOfTheMoneySettings) {
    // Section and entry names match without regard to case, and blanks around the equals sign are
    // dropped. The agenda key is the part before the first equals sign of the value, NOVAK, and a
    // value without one, such as 2025, is the key as a whole.
    UseSettings(
        "[money]\n"
        "Agenda = NOVAK = Novák stavby s.r.o.\n"
        "ROK=2025\n"
        "RootDirectory=/data/Money S3/\n");
    TMoneyS3DM dm;
    const TMoneyS3Agenda* agenda = dm.AgendaContext();
    ASSERT_NE(agenda, nullptr);
    EXPECT_EQ(agenda->FAgenda, "NOVAK");
    EXPECT_EQ(agenda->FRok, "2025");
    EXPECT_EQ(agenda->FRootDirectory, "/data/Money S3/");
    EXPECT_FALSE(agenda->FTest);
}

TEST_F(DataModuleTest, MissingMoneySectionGivesAnEmptyContextWhoseFirstTableFails) {
    UseSettings("[Save]\nPageIdx=3\n");
    TMoneyS3DM dm;
    const TMoneyS3Agenda* agenda = dm.AgendaContext();
    EXPECT_EQ(agenda->FRootDirectory, "");
    EXPECT_EQ(agenda->FAgenda, "");
    EXPECT_EQ(agenda->FRok, "");
    auto table = agenda->OpenAgendaTable("VFaktury", agenda->FRok);
    // Incomplete settings do not stop the module or the making of the table object. The error
    // comes with the first attempt to open.
    EXPECT_THROW(table->Open(), std::exception);
    EXPECT_FALSE(table->IsOpen());
}

TEST_F(DataModuleTest, NoSettingsFileAtAllGivesAnEmptyContext) {
    TMoneyS3DM dm;
    EXPECT_EQ(dm.AgendaContext()->FAgenda, "");
}

TEST_F(DataModuleTest, CreateAgendaReplacesTheContextWithTheNewChoice) {
    UseSettings("[Money]\nAgenda=NOVAK=Novák\nRok=2025=2025\nRootDirectory=/a\n");
    TMoneyS3DM dm;
    // Set on the old context so that the check below can tell a new context from a reused one: the
    // flag must be false again.
    dm.AgendaContext()->FTest = true;
    ProjIniFile->WriteString("Money", "Agenda", "JASMIN=Květinářství Jasmín s.r.o.");
    ProjIniFile->WriteString("Money", "Rok", "26=2026");
    // Changed settings take effect only with this call. The context has to be fetched again
    // afterwards, since the earlier one has been replaced.
    dm.CreateAgenda();
    const TMoneyS3Agenda* agenda = dm.AgendaContext();
    EXPECT_EQ(agenda->FAgenda, "JASMIN");
    EXPECT_EQ(agenda->FRok, "26");
    EXPECT_EQ(agenda->FRootDirectory, "/a");
    EXPECT_FALSE(agenda->FTest);
    EXPECT_EQ(agenda->FLog, &dm.Log());
}

TEST_F(DataModuleTest, OperationsOfTheNewContextWorkOnTheNewAgenda) {
    TAgendaTree tree;
    // The settings choose JASMIN and its folder Rok.25, so the path and the opening below show
    // that the keys reach the real files.
    UseSettings(
        "[Money]\nAgenda=JASMIN=Jasmín\nRok=25=2025\nRootDirectory=" + tree.Root().string() + "\n");
    TMoneyS3DM dm;
    auto table = dm.AgendaContext()->OpenAgendaTable("VFaktury", dm.AgendaContext()->FRok);
    EXPECT_EQ(fs::path(table->FileName()).parent_path().filename(), "Rok.25");
    EXPECT_EQ(fs::path(table->FileName()).parent_path().parent_path().filename(), "Agenda.JASMIN");
    table->Open();
}

}  // namespace
