// What keeps a run of an invoice command safe: a list or filter text that would widen the
// selection is refused or cleaned, a report line reaches its output before the next document
// changes, and a signal or a broken output stops the run between two documents.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "base/AuxProj.h"
#include "cli/Cli.h"
#include "cli/InvoiceOptions.h"
#include "cli/ProgressLine.h"
#include "engine/TableFile.h"
#include "tests/base/TempDir.h"
#include "tests/cli/CliRun.h"

namespace {

// The real program with `args`, its standard input from /dev/null.
TRun Program(const std::vector<std::string>& args, const std::string& redirect = "") {
    std::string command = DAVKOVNA_CLI_PROGRAM;
    for (const std::string& arg : args) command += " '" + arg + "'";
    TTempDir dir;
    const std::string err = dir.File("err");
    FILE* pipe = popen((command + " </dev/null 2>'" + err + "' " + redirect).c_str(), "r");
    std::string out;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, ReadText(err)};
}

// Runs SQL on a table file; returns the first column of every row.
std::vector<std::string> Sql(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    std::vector<std::string> rows;
    auto collect = [](void* out, int, char** values, char**) {
        static_cast<std::vector<std::string>*>(out)->push_back(values[0] ? values[0] : "");
        return 0;
    };
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), collect, &rows, &error), SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    return rows;
}

class RunSafety : public ::testing::Test {
protected:
    // One demo tree for the binary, copied for each test; the invoices that the demo itself
    // marks deleted are remembered, so that a test sees what its run marked.
    static void SetUpTestSuite() {
        FTemplate = new TTempDir;
        const std::string root = (FTemplate->Path() / "data").string();
        ASSERT_EQ(Program({"demo", root, "--invoices", "600", "--seed", "11"}).Status, 0);
    }
    static void TearDownTestSuite() { delete FTemplate; }
    void SetUp() override {
        std::filesystem::copy(FTemplate->Path() / "data", Root(),
                              std::filesystem::copy_options::recursive);
        for (const std::string& row :
             Sql(Year() + "VFaktury.dat", "SELECT rowid FROM data WHERE FlagDel <> 0"))
            FDeletedBefore.insert(row);
    }
    std::string Root() const { return (FDir.Path() / "data").string(); }
    std::string Year() const { return Root() + "/Agenda.NOVAK/Rok.2026/"; }
    TRun Run(std::vector<std::string> args, const std::string& redirect = "") {
        const std::vector<std::string> where = {"--root", Root(),   "--agenda",
                                                "NOVAK",  "--year", "2026"};
        args.insert(args.begin(), where.begin(), where.end());
        return Program(args, redirect);
    }
    // The invoices marked deleted since the test began.
    std::set<std::string> Deleted() {
        std::set<std::string> marked;
        for (const std::string& row :
             Sql(Year() + "VFaktury.dat",
                 "SELECT rowid || ';' || Doklad FROM data WHERE FlagDel <> 0")) {
            const size_t cut = row.find(';');
            if (!FDeletedBefore.count(row.substr(0, cut))) marked.insert(row.substr(cut + 1));
        }
        return marked;
    }
    // The document numbers of the report lines "number;amount".
    static std::set<std::string> Reported(const std::string& out) {
        std::set<std::string> numbers;
        for (const std::string& line : Lines(out))
            if (line.find(';') != std::string::npos && line.rfind("Nalezeno", 0) != 0)
                numbers.insert(line.substr(0, line.find(';')));
        return numbers;
    }

    static TTempDir* FTemplate;
    TTempDir FDir;
    std::set<std::string> FDeletedBefore;  // row numbers
};
TTempDir* RunSafety::FTemplate = nullptr;

TEST(DocumentList, IsReadAsWindowsAndLinuxProgramsWriteIt) {
    struct Case {
        std::string text;
        std::vector<std::string> numbers;
    };
    const Case cases[] = {
        {"FV1\nFV2\n", {"FV1", "FV2"}},
        {"\xEF\xBB\xBF"
         "FV1\r\nFV2\r\n",
         {"FV1", "FV2"}},                            // byte-order mark, CR LF
        {"FV1\rFV2", {"FV1", "FV2"}},                // CR alone
        {" FV1\t\n\n  \nFV2 \r\n", {"FV1", "FV2"}},  // blanks trimmed, blank lines dropped
        {"FV\xE8\xF8\n", {"FV\xC4\x8D\xC5\x99"}},    // Windows-1250 "FVčř"
        {"FV\xC4\x8D\n", {"FV\xC4\x8D"}},            // UTF-8 stays
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        EXPECT_EQ(ReadDocumentList(in, "x"), c.numbers) << c.text;
    }
    for (const std::string& text :
         {std::string(), std::string(" \n\r\n\t\n"), "FV1\n" + std::string(1001, '9') + "\n"}) {
        std::istringstream in(text);
        EXPECT_THROW(ReadDocumentList(in, "x"), EProjError) << text.size();
    }
}

TEST_F(RunSafety, AListThatSelectsNothingIsRefusedAndChangesNothing) {
    const std::string table = Year() + "VFaktury.dat";
    const std::string before = ReadText(table);
    const std::string empty = FDir.File("empty.txt"), blank = FDir.File("blank.txt");
    WriteText(empty, "");
    WriteText(blank, " \r\n\t\n");
    for (const std::string& list : {empty, blank, FDir.Path().string(), std::string("/dev/zero"),
                                    std::string("-"), FDir.File("missing.txt")}) {
        TRun run = Run({"vymazani-faktur", "--list", list, "--confirm", "VYMAZAT"});
        EXPECT_EQ(run.Status, 1) << list;
        EXPECT_NE(run.Err.find("Seznam dokladů"), std::string::npos) << run.Err;
        EXPECT_EQ(run.Out, "") << list;
    }
    EXPECT_EQ(ReadText(table), before);
}

TEST_F(RunSafety, FilterTextsAreComparedWithoutSurroundingBlanksAndControls) {
    for (const std::string& deny : {std::string("DB\r"), std::string(" DB"), std::string("DB\t")}) {
        TRun run = Run({"vymazani-faktur", "--test", "--prefix-deny", deny});
        ASSERT_EQ(run.Status, 0) << run.Err;
        const std::set<std::string> numbers = Reported(run.Out);
        ASSERT_FALSE(numbers.empty());
        for (const std::string& number : numbers) EXPECT_NE(number.rfind("DB", 0), 0u) << number;
    }
}

// SIGINT or SIGTERM during a real deletion: the run stops between two invoices, its report
// ends with the count of the invoices done and names exactly those marked, status 130.
TEST_F(RunSafety, AnInterruptedDeletionReportsExactlyTheInvoicesItMarked) {
    for (const int signal : {SIGINT, SIGTERM}) {
        // What the demo or the run before marked is not this run's.
        for (const std::string& row :
             Sql(Year() + "VFaktury.dat", "SELECT rowid FROM data WHERE FlagDel <> 0"))
            FDeletedBefore.insert(row);
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const pid_t child = fork();
        if (child == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            execl(DAVKOVNA_CLI_PROGRAM, DAVKOVNA_CLI_PROGRAM, "--root", Root().c_str(), "--agenda",
                  "NOVAK", "--year", "2026", "vymazani-faktur", "--confirm", "VYMAZAT", nullptr);
            _exit(127);
        }
        close(out[1]);
        FILE* report = fdopen(out[0], "r");
        std::string text;
        char line[512];
        for (int lines = 0; lines < 40 && fgets(line, sizeof line, report); ++lines) text += line;
        kill(child, signal);
        while (fgets(line, sizeof line, report)) text += line;
        fclose(report);
        int status = 0;
        waitpid(child, &status, 0);

        ASSERT_TRUE(WIFEXITED(status)) << signal;
        EXPECT_EQ(WEXITSTATUS(status), 130);
        const std::set<std::string> marked = Deleted();
        EXPECT_FALSE(marked.empty());
        EXPECT_EQ(Reported(text), marked);
        EXPECT_EQ(Lines(text).back(),
                  "Přerušeno uživatelem po " + std::to_string(marked.size()) + " dokladech");
        EXPECT_EQ(Sql(Year() + "VFaktury.dat", "PRAGMA integrity_check"),
                  std::vector<std::string>{"ok"});
        // The run journal lists the run as stopped, with the rows it changed.
        const std::vector<std::string> runs = Lines(Run({"undo", "--list"}).Out);
        ASSERT_GE(runs.size(), 2u);
        EXPECT_TRUE(runs[1].ends_with(";přerušen")) << runs[1];
    }
    // Nothing was left half written: the recovery has nothing to take back.
    const TRun recover = Run({"recover"});
    EXPECT_EQ(recover.Status, 0) << recover.Err;
    EXPECT_EQ(Lines(recover.Out).back(), "Vráceno nedokončených dokladů: 0");
}

TEST_F(RunSafety, ProgressGoesToStandardErrorWhenAskedFor) {
    const TTempDir dir;
    const std::string err = dir.File("err");
    const std::string command =
        std::string(DAVKOVNA_CLI_PROGRAM) + " --root '" + Root() + "' --agenda NOVAK --year 2026 ";
    // Standard error is a file here: progress only with --progress, as a line with the counts.
    ASSERT_EQ(system((command + "export-faktur >/dev/null 2>'" + err + "'").c_str()), 0);
    EXPECT_EQ(ReadText(err), "");
    ASSERT_EQ(system((command + "--progress export-faktur >/dev/null 2>'" + err + "'").c_str()), 0);
    const std::vector<std::string> lines = Lines(ReadText(err));
    ASSERT_FALSE(lines.empty());
    const std::string live =
        Sql(Year() + "VFaktury.dat", "SELECT count(*) FROM data WHERE FlagDel = 0").front();
    EXPECT_EQ(lines.back().rfind("Hotovo " + live + " dokladů (prohlédnuto ", 0), 0u)
        << lines.back();
}

TEST(ProgressLine, ShowsTheCountsTheRateAndTheTimeElapsed) {
    EXPECT_EQ(TProgressLine::Text(1300, 2000, 65.2),
              "Hotovo 1300 dokladů (prohlédnuto 2000 záznamů), 20 dokladů/s, uplynulo 1:05");
    EXPECT_EQ(TProgressLine::Text(0, 0, 0),
              "Hotovo 0 dokladů (prohlédnuto 0 záznamů), 0 dokladů/s, uplynulo 0:00");
}

TEST_F(RunSafety, TwoDeletionsAtOnceMarkAndReportEveryInvoiceOnce) {
    // Both runs walk the same year; whichever marks an invoice first reports it, the other finds
    // it marked when it takes the row and leaves it alone.
    std::vector<pid_t> children;
    std::vector<std::string> reports;
    for (int i = 0; i < 2; ++i) {
        reports.push_back(FDir.File("report" + std::to_string(i)));
        const pid_t child = fork();
        if (child == 0) {
            freopen(reports.back().c_str(), "w", stdout);
            freopen("/dev/null", "w", stderr);
            execl(DAVKOVNA_CLI_PROGRAM, DAVKOVNA_CLI_PROGRAM, "--root", Root().c_str(), "--agenda",
                  "NOVAK", "--year", "2026", "vymazani-faktur", "--confirm", "VYMAZAT", nullptr);
            _exit(127);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        // A run that met the other's row lock stops with an error; what it reported stands.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1);
    }
    const std::set<std::string> first = Reported(ReadText(reports[0]));
    const std::set<std::string> second = Reported(ReadText(reports[1]));
    std::set<std::string> both;
    for (const std::string& number : first)
        if (second.count(number)) both.insert(number);
    EXPECT_TRUE(both.empty()) << both.size() << " invoices reported twice, e.g. " << *both.begin();
    std::set<std::string> all = first;
    all.insert(second.begin(), second.end());
    EXPECT_EQ(all, Deleted());
}

// `head` closes the pipe after its lines: a real run stops between two documents, and every
// command ends as other programs do then, with status 141 and no message.
TEST_F(RunSafety, AClosedReportPipeEndsEveryCommandQuietly) {
    const std::string err = FDir.File("err");
    const auto piped = [&](const std::string& command, const std::string& head) {
        const std::string line = "{ '" + std::string(DAVKOVNA_CLI_PROGRAM) + "' --root '" + Root() +
                                 "' --agenda NOVAK --year 2026 " + command + " 2>'" + err +
                                 "'; echo $? >'" + err + ".status'; } | " + head + " >/dev/null";
        EXPECT_EQ(system(line.c_str()), 0);
        EXPECT_EQ(ReadText(err + ".status"), "141\n") << command;
        EXPECT_EQ(ReadText(err), "") << command;
    };
    piped("vymazani-faktur --confirm VYMAZAT", "head -1");
    EXPECT_LT(Deleted().size(), Sql(Year() + "VFaktury.dat", "SELECT Doklad FROM data").size());
    piped("export-faktur", "head -1");
    piped("table dump VFaktury", "head -2");
}

TEST_F(RunSafety, HelpThatCannotBeWrittenIsNoSuccess) {
    EXPECT_EQ(Program({"--help"}, ">/dev/full").Status, 1);
    EXPECT_EQ(Program({"--version"}, ">/dev/full").Status, 1);
}

TEST_F(RunSafety, AnAmountThatCannotBeReadStopsTheRunBeforeItsInvoiceChanges) {
    const std::string faktury = Year() + "VFaktury.dat";
    const auto numbers = Sql(faktury,
                             "SELECT Doklad FROM data WHERE Dobropis = 0 AND FlagDel = 0 "
                             "ORDER BY Doklad LIMIT 3");
    ASSERT_EQ(numbers.size(), 3u);
    Sql(faktury, "UPDATE data SET KUhradeSDP = 1e300 WHERE Doklad = '" + numbers[1] + "'");
    const std::string list = FDir.File("list.txt");
    WriteText(list, numbers[0] + "\n" + numbers[1] + "\n" + numbers[2] + "\n");
    TRun run = Run({"vymazani-faktur", "--list", list, "--confirm", "VYMAZAT"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(Deleted(), std::set<std::string>{numbers[0]});
    EXPECT_EQ(Reported(run.Out), std::set<std::string>{numbers[0]});
    EXPECT_EQ(Sql(Year() + "UcDenik.dat",
                  "SELECT count(*) FROM data WHERE Del <> 0 AND Doklad = '" + numbers[1] + "'"),
              std::vector<std::string>{"0"});
}

TEST_F(RunSafety, TextsAreExportedAsTheyAreStored) {
    const std::string faktury = Year() + "VFaktury.dat";
    const auto number = Sql(faktury, "SELECT Doklad FROM data WHERE FlagDel = 0 LIMIT 1");
    Sql(faktury,
        "UPDATE data SET O_NazevOb = 'A' || char(13) || 'B' WHERE Doklad = '" + number.at(0) + "'");
    const std::string list = FDir.File("list.txt");
    WriteText(list, number.at(0) + "\n");
    TRun run = Run({"export-faktur", "--list", list});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find(";A\rB;"), std::string::npos) << run.Out;
}

TEST_F(RunSafety, TheExportHeaderComesBeforeAMissingFieldFails) {
    TTableDef bare;
    bare.Fields = {{"Doklad", 'C', 10}, {"FlagDel", 'B', 2}, {"Dobropis", 'B', 2}};
    bare.Indexes = {{{"Doklad"}}};
    CreateTableFile(Year() + "VFaktury.dat", bare);
    TRun run = Run({"export-faktur"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(Lines(run.Out).at(0).rfind("Doklad;KUhradeSDP;", 0), 0u) << run.Out;
    EXPECT_NE(run.Err.find("KUhradeSDP"), std::string::npos) << run.Err;
}

}  // namespace
