// The change list of --changes: a test run lists exactly what the real run that follows it on the
// same data changes, field for field, and `undo --show` of that real run prints its list again
// from the run journal, byte for byte. One row per writing command and option, each on a fresh
// copy of one demo.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Csv.h"
#include "base/Format.h"
#include "base/Regional.h"
#include "ops/ChangeCollector.h"
#include "tests/base/FolderSnapshot.h"
#include "tests/base/TempDir.h"
#include "tests/cli/CliRun.h"

namespace fs = std::filesystem;

namespace {

// Fields the operations fill from the clock: the test run and the real run read it at other
// moments.
bool ClockField(const std::string& field) {
    return field == "DatVyst" || field == "CasVyst" || field == "DatPor" || field == "TimPor";
}

// Returns the kind unchanged when it does not end in the mark, so callers find out whether a kind
// was marked by comparing it with the result.
std::string WithoutMark(std::string kind) {
    const std::string mark = kForeseenMark;
    if (kind.size() > mark.size() &&
        kind.compare(kind.size() - mark.size(), mark.size(), mark) == 0)
        kind.erase(kind.size() - mark.size());
    return kind;
}

// The demo is generated once for the whole suite and only copied from, so what one case changes
// never reaches another.
class ChangeList : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SetRegional(TRegionalSettings{});
        Demo = new TTempDir;
        ASSERT_EQ(Cli({"demo", (Demo->Path() / "data").string(), "--invoices", "40", "--seed", "7"})
                      .Status,
                  0);
    }
    static void TearDownTestSuite() {
        delete Demo;
        Demo = nullptr;
    }

    // A fresh copy of the demo for one case.
    fs::path Fresh(const std::string& name) {
        // The name must be new within a test: the copy has no option to overwrite and would fail
        // on files that are already there.
        const fs::path root = FDir.Path() / name;
        fs::copy(Demo->Path() / "data", root, fs::copy_options::recursive);
        return root;
    }

    static TRun Run(const fs::path& root, std::vector<std::string> args) {
        const std::vector<std::string> location = {"--root", root.string(), "--agenda",
                                                   "NOVAK",  "--year",      "2026"};
        // Puts the location switches before the command, so a case lists only its own words:
        // {"undo", "--show"} runs as --root ... --agenda NOVAK --year 2026 undo --show.
        args.insert(args.begin(), location.begin(), location.end());
        return Cli(args);
    }

    // Static because the framework makes a new fixture object for each test, while the demo has to
    // outlast them all.
    static TTempDir* Demo;
    TTempDir FDir;
};

TTempDir* ChangeList::Demo = nullptr;

TEST_F(ChangeList, TestRunListsWhatTheRealRunChangesAndUndoShowPrintsItAgain) {
    // The second text is quoted and contains the separator, so it must pass through the input file
    // and both change lists without being split.
    const std::string zmena = FDir.File("zmena.csv");
    WriteText(zmena,
              "Cislo;Popis;KonstSym\n2;Změněný popis;0008\n3;\"Text; se středníkem\";0308\n");
    // Payment rows by bank or cash whose amounts differ from their movements by 1, as after a
    // payment entered by hand: the rounding then corrects the payment row too.
    const TCsvTable payments =
        ReadCsvTable(Run(Demo->Path() / "data", {"table", "dump", "Uhrady"}).Out);
    // The first row holds the column names, so more than one row is needed for any payment to be
    // present.
    ASSERT_GT(payments.Rows.size(), 1u);
    const std::vector<std::string>& columns = payments.Rows[0];
    // Gives the position of a column by its name. An unknown name would give an index past the end
    // of the row, so only names from the dump's header may be used.
    const auto column = [&](const char* name) {
        return std::find(columns.begin(), columns.end(), name) - columns.begin();
    };
    // The first four columns identify the payment row, matching the 4 given to --klicu below; the
    // other three receive the changed amount.
    std::string offByOne = "TypeHDokl;CisloHDokl;HRok;Poradi;Castka;CastkaVMU;Valuty\n";
    for (size_t i = 1; i < payments.Rows.size(); ++i) {
        const std::vector<std::string>& row = payments.Rows[i];
        const std::string type = row[column("TypeUDokl")];
        if (row[column("HRok")] != "2026" || row[column("TypeHDokl")] != "FV" ||
            (type != "B" && type != "P"))
            continue;
        // Adds 1 and keeps two decimals, so 250.50 becomes 251.50. The same amount goes into all
        // three columns, which keeps them consistent with one another.
        const std::string amount = Format("%.2f", {std::stod(row[column("Castka")]) + 1});
        offByOne += "FV;" + row[column("CisloHDokl")] + ";2026;" + row[column("Poradi")] + ";" +
                    amount + ";" + amount + ";" + amount + "\n";
    }
    const std::string uhrady = FDir.File("uhrady.csv");
    WriteText(uhrady, offByOne);
    // Used twice: as a case of its own, and as the setup that creates the documents for the
    // vzajemne-zapocty case.
    const std::vector<std::string> creditNotes = {"vystaveni-dobropisu", "--rada", "DBrrrr",
                                                  "--datum", "2026-06-30"};
    struct TCase {
        std::vector<std::string> Setup;  // a real run before the case, none when empty
        std::vector<std::string> Args;
        bool Foreseen;  // the test run foresees document numbers
    };
    const std::vector<TCase> cases = {
        {{}, {"vymazani-faktur", "--confirm", "VYMAZAT"}, false},
        {{}, {"vymazani-faktur", "--confirm", "VYMAZAT", "--prefix-allow", "DB"}, false},
        {{}, {"oprava-faktury", "--zmena-predkontace", "ZMENA"}, false},
        {{}, {"oprava-faktury", "--zaokrouhleni"}, false},
        {{}, {"oprava-vs-faktury", "--prefix-allow", "FV", "--vs-from", "1"}, false},
        {{}, {"korekce-faktury", "--limit", "5"}, false},
        {{}, {"zaokrouhleni-faktur", "--limit", "10"}, false},
        {{"zmena-zaznamu", "Uhrady", "--klicu", "4", "--rok", uhrady},
         {"zaokrouhleni-faktur", "--limit", "10"},
         false},
        {{}, creditNotes, true},
        {creditNotes, {"vzajemne-zapocty", "--typ", "ZAP3", "--datum", "2026-06-30"}, true},
        {{}, {"zmena-zaznamu", "VFaktury", "--klicu", "1", "--rok", zmena}, false},
    };
    int index = 0;
    for (const TCase& c : cases) {
        // The number tells apart rows that use the same command, and it also keeps the folder and
        // list names of the cases distinct.
        const std::string name = c.Args[0] + " #" + std::to_string(++index);
        const fs::path root = Fresh("case" + std::to_string(index));
        if (!c.Setup.empty()) {
            ASSERT_EQ(Run(root, c.Setup).Status, 0) << name;
        }
        const std::string testList = FDir.File("test" + std::to_string(index) + ".csv");
        const std::string realList = FDir.File("real" + std::to_string(index) + ".csv");

        std::vector<std::string> test = c.Args;
        test.insert(test.end(), {"--test", "--changes", testList});
        // Taken after the setup run, so that its changes do not count. The lists are written
        // outside root and cannot disturb the comparison.
        const TFolderSnapshot before = SnapshotFolder(root);
        // The test run has to come first: both runs must start from the same data, and the real
        // one alters it.
        const TRun tested = Run(root, test);
        ASSERT_EQ(tested.Status, 0) << name << "\n" << tested.Err;
        EXPECT_EQ(SnapshotFolder(root), before) << name << ": the test run wrote";

        std::vector<std::string> real = c.Args;
        real.insert(real.end(), {"--changes", realList});
        const TRun made = Run(root, real);
        ASSERT_EQ(made.Status, 0) << name << "\n" << made.Err;

        const TCsvTable testRows = ReadCsvTable(ReadText(testList));
        const TCsvTable realRows = ReadCsvTable(ReadText(realList));
        // The header alone makes one row. Without this check a case that changes nothing would
        // pass by comparing two empty lists.
        ASSERT_GT(realRows.Rows.size(), 1u) << name << ": the real run changed nothing";
        ASSERT_EQ(testRows.Rows.size(), realRows.Rows.size()) << name;
        EXPECT_EQ(testRows.Rows[0], realRows.Rows[0]) << name;
        bool marked = false;
        // The cells used here are 1, the number of the row; 3, the kind of change; 4, the field;
        // and 6, a value that differs between the runs for clock fields. The test run's row is a
        // copy, adjusted where the two may rightly differ and then compared as a whole.
        for (size_t i = 1; i < realRows.Rows.size(); ++i) {
            std::vector<std::string> t = testRows.Rows[i];
            const std::vector<std::string>& r = realRows.Rows[i];
            const std::string line = name + ", line " + std::to_string(i + 1);
            // Has to look at the kind before the next line strips the mark from it.
            marked = marked || t[3] != WithoutMark(t[3]);
            t[3] = WithoutMark(t[3]);
            // An inserted row's number is given by the engine when the row is written.
            if (r[3] == kChangeInsert) {
                EXPECT_EQ(t[1], "") << line;
                EXPECT_NE(r[1], "") << line;
                // Both halves are checked by now, empty in the test run and filled in the real
                // one, so the number is copied to let the whole rows compare equal.
                t[1] = r[1];
            }
            if (ClockField(r[4])) t[6] = r[6];
            EXPECT_EQ(t, r) << line;
        }
        // A case that foresees numbers must have at least one marked line, and the other cases
        // must have none.
        EXPECT_EQ(marked, c.Foreseen) << name;

        // Without a number it shows the latest run. That is the real run even after a setup run,
        // because the test run wrote nothing, not even to the journal.
        const TRun shown = Run(root, {"undo", "--show"});
        ASSERT_EQ(shown.Status, 0) << name << "\n" << shown.Err;
        EXPECT_EQ(shown.Out, ReadText(realList)) << name;
    }
}

TEST_F(ChangeList, ToStandardOutputTheReportGoesToStandardError) {
    const fs::path root = Fresh("stdout");
    const std::string file = FDir.File("list.csv");
    const TRun toFile = Run(root, {"korekce-faktury", "--limit", "5", "--test", "--changes", file});
    ASSERT_EQ(toFile.Status, 0) << toFile.Err;
    // Can use the same folder again, since the run before it was a test run and left the data as
    // it was.
    const TRun toStdout =
        Run(root, {"korekce-faktury", "--limit", "5", "--test", "--changes", "-"});
    ASSERT_EQ(toStdout.Status, 0) << toStdout.Err;
    // The list sent to standard output must equal the one in the file with nothing mixed in, so
    // the report moves to standard error without changing its text.
    EXPECT_EQ(toStdout.Out, ReadText(file));
    EXPECT_EQ(toStdout.Err, toFile.Out);
}

TEST_F(ChangeList, AListThatCannotBeWrittenRefusesTheRunBeforeItChangesAnything) {
    const fs::path root = Fresh("refused");
    const TFolderSnapshot before = SnapshotFolder(root);
    // The folder "missing" is never created, so the file cannot be opened for writing.
    const std::string file = (FDir.Path() / "missing" / "list.csv").string();
    const TRun run = Run(root, {"korekce-faktury", "--limit", "5", "--changes", file});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find("Soubor se změnami \"" + file + "\" nelze vytvořit"), std::string::npos)
        << run.Err;
    // The refusal has to come before the first write: this is a real run, and one that stopped
    // later would leave changes without the list that was asked for.
    EXPECT_EQ(SnapshotFolder(root), before);
}

TEST_F(ChangeList, UndoShowNamesAMissingRun) {
    const fs::path root = Fresh("show");
    // Makes one real run, so the journal has an entry and the error below is about the number 99
    // rather than an empty journal.
    ASSERT_EQ(Run(root, {"korekce-faktury", "--limit", "5"}).Status, 0);
    const TRun missing = Run(root, {"undo", "--show", "99"});
    EXPECT_EQ(missing.Status, 1);
    EXPECT_NE(missing.Err.find("Běh 99 v deníku není"), std::string::npos) << missing.Err;
}

}  // namespace
