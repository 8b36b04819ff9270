/*
 * Drives the command-line front end from its arguments to its exit status and checks what it
 * prints, what it writes and what it leaves alone. Most tests share one demo tree and one settings
 * file, made once by running the demo command itself, so their commands must leave both as they
 * are; the deletion test builds a tree of its own. Commands mostly run in process with the two
 * output streams captured apart, and a few go through a shell, where the real exit status,
 * redirection and standard input matter. Dumps and exported files are read back with the program's
 * CSV reader, so quoting is checked by a round trip.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "base/Csv.h"
#include "base/Regional.h"
#include "cli/Cli.h"
#include "engine/TableFile.h"
#include "money/DBMoney.h"
#include "tests/base/TempDir.h"
#include "tests/cli/CliRun.h"

namespace fs = std::filesystem;

namespace {

// Compares whole lines, not parts of them: "26=2026" is not found in a line "2026=2026", which is
// how the tests tell a year key of one agenda from that of another.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The rows of a CSV text, as the program's reader takes them.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    // The header comes back as row 0, so a table of n records gives n + 1 rows. A quoted text with
    // line breaks stays within one row, which counting lines would not show.
    return ReadCsvTable(text).Rows;
}

// A demo tree and a settings file pointing at it, built once for the binary.
class CliOnDemo : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. A failed ASSERT leaves the function at that
    // point, so no settings file is written for a tree that could not be made.
    static void SetUpTestSuite() {
        // Held by pointer so that the folder lives exactly from here to TearDownTestSuite, across
        // all tests of the suite.
        FDir = new TTempDir;
        // The demo goes into a subfolder that does not exist yet, because the command refuses a
        // taken folder. The settings file and the other scratch files lie beside that subfolder,
        // outside the tree.
        TRun demo = Cli({"demo", Root(), "--invoices", "25", "--seed", "3"});
        ASSERT_EQ(demo.Status, 0) << demo.Err;
        // The value after the first '=' is itself a key and a label: NOVAK is the key, the company
        // name its label. One line has blanks around the second '=' and the other has none, so
        // both spellings are read, as are CRLF line ends.
        WriteText(Settings(), "[Money]\r\nRootDirectory=" + Root() +
                                  "\r\nAgenda=NOVAK = Novák stavby s.r.o.\r\nRok=2026=2026\r\n");
    }
    static void TearDownTestSuite() { delete FDir; }
    // The regional settings belong to the whole process and the commands run inside it, so each
    // test starts from the defaults whatever ran before.
    void SetUp() override { SetRegional(TRegionalSettings{}); }
    static std::string Root() { return (FDir->Path() / "data").string(); }
    static std::string Settings() { return FDir->File("davkovna.ini"); }
    static TTempDir* FDir;
};
// Null until SetUpTestSuite has run; Root() and Settings() dereference it and cannot be used
// earlier, for instance in a static initialiser.
TTempDir* CliOnDemo::FDir = nullptr;

TEST(Cli, AnswersHelpAndVersionAndRefusesBadUsage) {
    TRun help = Cli({"--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_NE(help.Out.find("table dump"), std::string::npos);
    TRun version = Cli({"--version"});
    EXPECT_EQ(version.Status, 0);
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with". The same idiom serves for prefixes in the tests below.
    EXPECT_EQ(version.Out.rfind("davkovna-cli ", 0), 0u);

    // A command line that cannot be understood ends with 2, while a command that was understood
    // and then failed ends with 1. The cases cover no command, an unknown one, a missing or
    // surplus argument, a number that is none, an unknown option and a range without an index.
    const std::vector<std::vector<std::string>> usageErrors = {
        {},
        {"frobnicate"},
        {"demo"},
        {"demo", "a", "b"},
        {"demo", "x", "--invoices", "many"},
        {"agendas", "--colour"},
        {"table", "dump"},
        {"table", "dump", "f", "--range", "1"}};
    for (const auto& args : usageErrors) {
        TRun run = Cli(args);
        // The first case has no arguments, so args[0] may be read only after the check for empty.
        EXPECT_EQ(run.Status, 2) << (args.empty() ? "" : args[0]);
        EXPECT_FALSE(run.Err.empty());
        // Standard output stays empty, so a script that pipes it on does not take an error text
        // for data.
        EXPECT_TRUE(run.Out.empty());
    }
}

TEST_F(CliOnDemo, ListsAgendasAndYearsFromTheSettingsFile) {
    TRun agendas = Cli({"-I:" + Settings(), "agendas"});
    ASSERT_EQ(agendas.Status, 0) << agendas.Err;
    std::vector<std::string> lines = Lines(agendas.Out);
    // The demo makes three agendas; the exact count also shows that no heading or message is mixed
    // into the list.
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_TRUE(Contains(lines, "NOVAK=Novák stavby s.r.o."));
    EXPECT_TRUE(Contains(lines, "JASMIN=Květinářství Jasmín s.r.o."));

    // The settings option is accepted with a slash as well as a dash, and after the command as
    // well as before it. No agenda is given, so the years are those of NOVAK from the settings
    // file.
    TRun years = Cli({"years", "/I:" + Settings()});
    ASSERT_EQ(years.Status, 0) << years.Err;
    lines = Lines(years.Out);
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_TRUE(Contains(lines, "2025=2025"));
    EXPECT_TRUE(Contains(lines, "2026=2026"));

    // The option wins over the agenda in the settings file. JASMIN has the key 26 for the year
    // labelled 2026, so key and label must not be taken for the same thing.
    TRun other = Cli({"-I:" + Settings(), "years", "--agenda", "JASMIN"});
    EXPECT_TRUE(Contains(Lines(other.Out), "26=2026")) << other.Err;
}

TEST_F(CliOnDemo, RefusesWithTheMessageAndStatusOne) {
    // The suite's set-up has already filled this folder, so a second demo there must be refused
    // rather than overwrite the tree the other tests read.
    TRun taken = Cli({"demo", Root()});
    EXPECT_EQ(taken.Status, 1);
    EXPECT_EQ(taken.Err.rfind("davkovna-cli: ", 0), 0u) << taken.Err;
    EXPECT_NE(taken.Err.find(Root()), std::string::npos);
}

// The common mistakes are refused before any table is opened, each with a message that says
// what is wrong and what exists instead.
TEST_F(CliOnDemo, ExplainsAMissingOrWrongDataLocation) {
    // This file exists but sets nothing, which must give another message than a settings file that
    // does not exist.
    const std::string empty = FDir->File("empty.ini");
    WriteText(empty, "; nothing set yet\n");
    const std::string agendas = "; agendy v " + Root() + "/: JASMIN, NOVAK, PEKARNA\n";
    const std::string years = "; roky agendy NOVAK: 2025, 2026\n";
    // Err is the whole expected message without the program's prefix. The cases follow the order
    // in which a location is resolved: settings file, root, agenda, year. An empty option value,
    // as in --agenda "", overrides the configured one and counts as not set. The last case shows
    // that config set also refuses an agenda that does not exist.
    const struct {
        std::vector<std::string> Args;
        std::string Err;
    } cases[] = {
        {{"-I:" + FDir->File("typo.ini"), "agendas"},
         "Soubor nastavení \"" + FDir->File("typo.ini") +
             "\" (/I:) neexistuje; nový vytvoří příkaz \"config set\"\n"},
        {{"-I:" + empty, "agendas"},
         "Není nastaven datový adresář Money S3 (soubor nastavení " + empty +
             "): zadejte --root SLOŽKA, nebo jej uložte příkazem \"davkovna-cli config set "
             "--root SLOŽKA\"\n"},
        {{"-I:" + Settings(), "agendas", "--root", Root() + "/none"},
         "Datový adresář Money S3 \"" + Root() +
             "/none/\" neexistuje: zadejte složku, ve které jsou složky Agenda.*, volbou --root "
             "SLOŽKA, nebo ji uložte příkazem \"davkovna-cli config set --root SLOŽKA\"\n"},
        {{"-I:" + Settings(), "years", "--agenda", ""},
         "Není nastavena agenda (soubor nastavení " + Settings() +
             "): zadejte --agenda KLÍČ, nebo ji uložte příkazem \"davkovna-cli config set "
             "--agenda KLÍČ\"" +
             agendas},
        {{"-I:" + Settings(), "export-faktur", "--agenda", "NOVAC"},
         "Agenda \"NOVAC\" neexistuje (složka " + Root() + "/Agenda.NOVAC/)" + agendas},
        {{"-I:" + Settings(), "oprava-vs-faktury", "--prefix-allow", "FV", "--year", ""},
         "Není nastaven účetní rok (soubor nastavení " + Settings() +
             "): zadejte --year KLÍČ, nebo jej uložte příkazem \"davkovna-cli config set --year "
             "KLÍČ\"" +
             years},
        {{"-I:" + Settings(), "table", "dump", "VFaktury", "--year", "2027"},
         "Účetní rok \"2027\" agendy NOVAK neexistuje (složka " + Root() +
             "/Agenda.NOVAK/Rok.2027/)" + years},
        {{"-I:" + Settings(), "config", "set", "--agenda", "NOVAC"},
         "Agenda \"NOVAC\" neexistuje (složka " + Root() + "/Agenda.NOVAC/)" + agendas},
    };
    for (const auto& c : cases) {
        TRun run = Cli(c.Args);
        // Every case begins with the -I: option, so element 1 exists and tells the cases apart in
        // a failure.
        EXPECT_EQ(run.Status, 1) << c.Args[1];
        EXPECT_EQ(run.Err, "davkovna-cli: " + c.Err);
        EXPECT_EQ(run.Out, "");
    }
}

TEST_F(CliOnDemo, NeverWritesTheSettingsFileBack) {
    std::string before = ReadText(Settings());
    // The time is compared as well as the text, since writing the same bytes back would leave the
    // text equal and only move the time.
    auto stamp = fs::last_write_time(Settings());
    Cli({"-I:" + Settings(), "agendas"});
    Cli({"-I:" + Settings(), "table", "info", "VFaktury"});
    EXPECT_EQ(ReadText(Settings()), before);
    EXPECT_EQ(fs::last_write_time(Settings()), stamp);
}

TEST_F(CliOnDemo, DescribesATable) {
    // A path to a table file needs no settings file, agenda or year.
    TRun info = Cli({"table", "info", Root() + "/Agenda.NOVAK/Rok.2026/UcDokTyp.dat"});
    ASSERT_EQ(info.Status, 0) << info.Err;
    std::vector<std::string> lines = Lines(info.Out);
    // A field line is name;type;length. Names keep the blanks they are padded with in the table,
    // here to ten characters, and an index line joins such names with semicolons.
    EXPECT_TRUE(Contains(lines, "Typ       ;I;2"));
    EXPECT_TRUE(Contains(lines, "Zkratka   ;C;10"));
    EXPECT_TRUE(Contains(lines, "Typ       ;Zkratka   "));
    // A bare table name is the table of the configured agenda and year; folder and file names
    // are found without regard to case.
    TRun byName = Cli({"-I:" + Settings(), "table", "info", "vfaktury"});
    ASSERT_EQ(byName.Status, 0) << byName.Err;
    EXPECT_TRUE(Contains(Lines(byName.Out), "Doklad;C;20"));
    // A table that does not exist is a failure of the command, not a usage mistake, hence 1 and
    // not 2.
    EXPECT_EQ(Cli({"table", "info", Root() + "/nothing.dat"}).Status, 1);
}

TEST_F(CliOnDemo, DumpsRowsOfAKeyRange) {
    // The index is named by its field list, padding included, just as table info prints it. The
    // range gives one value for each index field, so "7;ZAP" means Typ 7 and Zkratka ZAP, and one
    // record matches.
    TRun dump = Cli({"-I:" + Settings(), "table", "dump", "UcDokTyp", "--index",
                     "Typ       ;Zkratka   ", "--range", "7;ZAP"});
    ASSERT_EQ(dump.Status, 0) << dump.Err;
    // Names padded with blanks stand in quotes, so that the blanks are kept.
    EXPECT_EQ(Lines(dump.Out)[0].rfind("\"Typ       \";\"Zkratka   \";\"Nazev     \";", 0), 0u);
    const std::vector<std::vector<std::string>> rows = ParseCsv(dump.Out);
    // One header and one record; the test must stop here otherwise, as rows[1] is read below.
    ASSERT_EQ(rows.size(), 2u);
    // Only the leading columns are compared, so the rest of the record may hold anything.
    EXPECT_EQ(std::vector<std::string>(rows[0].begin(), rows[0].begin() + 4),
              (std::vector<std::string>{"Typ       ", "Zkratka   ", "Nazev     ", "Popis     "}));
    EXPECT_EQ(std::vector<std::string>(rows[1].begin(), rows[1].begin() + 5),
              (std::vector<std::string>{"7", "ZAP", "Vzájemný zápočet",
                                        "Zápočet faktury %s dobropisem %s", "IDrrrr"}));

    // One record per row, also for texts with line breaks (memo notes).
    TRun faktury = Cli({"-I:" + Settings(), "table", "dump", "VFaktury"});
    TRun info = Cli({"-I:" + Settings(), "table", "info", "VFaktury"});
    ASSERT_EQ(faktury.Status, 0) << faktury.Err;
    // The header is taken off before comparing: 30 records would parse to 31 rows. A memo whose
    // line breaks were not quoted would add rows and break the equality.
    EXPECT_TRUE(
        Contains(Lines(info.Out), "Řádků: " + std::to_string(ParseCsv(faktury.Out).size() - 1)));

    TRun all = Cli({"-I:" + Settings(), "table", "dump", "RelLinks"});
    ASSERT_EQ(all.Status, 0) << all.Err;
    EXPECT_GT(Lines(all.Out).size(), 2u);
    // Names without padding stand without quotes, unlike those of UcDokTyp above.
    EXPECT_EQ(Lines(all.Out)[0],
              "ID;RelType;SubRelType;SrcYear;SrcType;SrcID;DstYear;DstType;DstID");
}

TEST_F(CliOnDemo, ConfigSetStoresTheDataLocationAsKeyLabelLines) {
    // The file already holds a comment and a section that config set does not deal with, to see
    // that the new keys are added to it and it is not written afresh.
    std::string file = FDir->File("other.ini");
    WriteText(file, "; mine\n[Save]\nx=1\n");
    // Only keys are given. The labels checked below, the company name and 2025 for the key 25,
    // have to come from the tree.
    TRun set = Cli(
        {"-I:" + file, "config", "set", "--root", Root(), "--agenda", "JASMIN", "--year", "25"});
    ASSERT_EQ(set.Status, 0) << set.Err;
    std::string text = ReadText(file);
    EXPECT_NE(text.find("; mine"), std::string::npos);
    EXPECT_NE(text.find("RootDirectory=" + Root()), std::string::npos);
    EXPECT_NE(text.find("Agenda=JASMIN=Květinářství Jasmín s.r.o."), std::string::npos);
    EXPECT_NE(text.find("Rok=25=2025"), std::string::npos);
}

// The program itself, as a script sees it.
std::pair<int, std::string> Shell(const std::string& command) {
    // Standard error is joined to the output by text added at the end of the command. It therefore
    // applies to the last simple command only, unless the caller puts braces around the whole.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    std::string output;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    // pclose returns a wait status, not the exit code. A program ended by a signal has no exit
    // code and gives -1, which equals none of the expected values.
    int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST_F(CliOnDemo, ProgramExitsWithItsStatusAndTheTreeIsReadableBySqlite) {
    const std::string program = DAVKOVNA_CLI_PROGRAM;
    EXPECT_EQ(Shell(program + " --version").first, 0);
    // Single quotes keep a path with blanks one word for the shell.
    EXPECT_EQ(Shell(program + " agendas --root '" + Root() + "/none'").first, 1);
    EXPECT_EQ(Shell(program + " nonsense").first, 2);
    auto [status, output] = Shell(program + " -I:'" + Settings() + "' agendas");
    EXPECT_EQ(status, 0);
    EXPECT_NE(output.find("NOVAK=Novák stavby s.r.o."), std::string::npos);

    // The skip returns from the test here; the checks above have been made by then and still
    // count.
    if (Shell("command -v sqlite3").first != 0) GTEST_SKIP() << "no sqlite3 shell";
    // Opens a table file directly with the sqlite3 shell: the records are in a table named data,
    // and Dobropis = 0 leaves out the credit notes.
    auto [sqlStatus, count] = Shell("sqlite3 '" + Root() +
                                    "/Agenda.NOVAK/Rok.2026/VFaktury.dat' "
                                    "'SELECT count(*) FROM data WHERE Dobropis = 0'");
    EXPECT_EQ(sqlStatus, 0);
    // stoi stops at the line end after the number. The demo was asked for 25 invoices, so 25 is
    // the lower bound.
    EXPECT_GE(std::stoi(count), 25);
}

// The data lines of an export or deletion: what lies between the header and the summary.
std::vector<std::string> DataLines(const std::string& output) {
    // Lines that name documents not found ("Nenalezena: ") are kept, so callers can check them
    // together with the exported rows.
    std::vector<std::string> lines;
    for (const std::string& line : Lines(output))
        if (!line.empty() && line.rfind("Doklad;", 0) != 0 && line.rfind("Nalezeno: ", 0) != 0)
            lines.push_back(line);
    return lines;
}

TEST_F(CliOnDemo, ExportsTheSelectedInvoicesOneLineEach) {
    TRun all = Cli({"-I:" + Settings(), "export-faktur", "--test"});
    ASSERT_EQ(all.Status, 0) << all.Err;
    EXPECT_EQ(all.Out.find('\r'), std::string::npos);  // line ends are the platform's
    const std::vector<std::string> lines = Lines(all.Out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(),
              "Doklad;KUhradeSDP;Proplatit;Zaklad_0;Zaklad_1;DPH_1;DPH_2;"
              "Zaklad_2;DPH_3;Zaklad_3;DPH_4;Zaklad_4;DPH_5;Zaklad_5;DPH_6;"
              "Zaklad_6;PriUhrZbyv;O_NazevOb;UDoklad");
    const std::vector<std::string> rows = DataLines(all.Out);
    ASSERT_GE(rows.size(), 25u);
    // The summary counts the data lines, neither the header nor itself.
    EXPECT_EQ(lines.back(), "Nalezeno: " + std::to_string(rows.size()));

    // Filters as options: invoices only, of one series.
    TRun invoices =
        Cli({"-I:" + Settings(), "export-faktur", "--no-credit-notes", "--prefix-allow", "FV"});
    ASSERT_EQ(invoices.Status, 0) << invoices.Err;
    const std::vector<std::string> fv = DataLines(invoices.Out);
    ASSERT_FALSE(fv.empty());
    EXPECT_LT(fv.size(), rows.size());
    for (const std::string& line : fv) EXPECT_EQ(line.rfind("FV", 0), 0u) << line;

    // A list of numbers: found ones are exported, the others named.
    const std::string number = fv.front().substr(0, fv.front().find(';'));
    const std::string list = FDir->File("list.txt");
    // The list has blanks before a number, an unknown number and an empty line: the blanks are
    // dropped, the unknown number is reported and the empty line is passed over.
    WriteText(list, "  " + number + "\nXX0000\n\n");
    TRun listed = Cli({"-I:" + Settings(), "export-faktur", "--list", list});
    ASSERT_EQ(listed.Status, 0) << listed.Err;
    EXPECT_EQ(DataLines(listed.Out), (std::vector<std::string>{fv.front(), "Nenalezena: XX0000"}));
    // Only documents found are counted, so the result is 1 although the list names two.
    EXPECT_EQ(Lines(listed.Out).back(), "Nalezeno: 1");

    // An export that cannot be written is no success.
    struct TFullBuffer : std::streambuf {
        // The buffer has no room of its own, so each character written arrives here; returning eof
        // makes the stream go bad, as on a full disk.
        int overflow(int) override { return traits_type::eof(); }
    } full;
    std::ostream fullOut(&full);
    std::ostringstream fullErr;
    // Kept in a variable because argv holds a pointer into it, which must stay valid until RunCli
    // returns.
    const std::string settings = "-I:" + Settings();
    const char* argv[] = {"davkovna-cli", settings.c_str(), "export-faktur"};
    EXPECT_EQ(RunCli(3, argv, fullOut, fullErr), 1);
    EXPECT_EQ(fullErr.str().rfind("davkovna-cli: Zápis výstupu selhal", 0), 0u) << fullErr.str();
    // The braces matter: Shell adds 2>&1 after them, so the error message reaches the pipe.
    // Without them that redirection would follow >/dev/full and send the message there too.
    auto [fullStatus, fullOutput] = Shell("{ " + std::string(DAVKOVNA_CLI_PROGRAM) + " -I:'" +
                                          Settings() + "' export-faktur >/dev/full; }");
    EXPECT_EQ(fullStatus, 1);
    EXPECT_NE(fullOutput.find("Zápis výstupu selhal"), std::string::npos) << fullOutput;

    // A wrong option value is a usage mistake and gives 2; a list file that cannot be read, below,
    // is a failure and gives 1.
    TRun badPaid = Cli({"-I:" + Settings(), "export-faktur", "--paid", "maybe"});
    EXPECT_EQ(badPaid.Status, 2);
    EXPECT_NE(badPaid.Err.find("Volba --paid čeká yes, no nebo any, ne \"maybe\""),
              std::string::npos);
    TRun noList = Cli({"-I:" + Settings(), "export-faktur", "--list", FDir->File("none.txt")});
    EXPECT_EQ(noList.Status, 1);
    EXPECT_NE(noList.Err.find("none.txt"), std::string::npos);
}

// For a spreadsheet: the file holds the data lines only, with the chosen decimal separator and
// a byte-order mark; the messages and the summary go to standard error.
TEST_F(CliOnDemo, ExportsIntoAFileForASpreadsheet) {
    TRun onScreen = Cli({"-I:" + Settings(), "export-faktur", "--decimal", "."});
    ASSERT_EQ(onScreen.Status, 0) << onScreen.Err;
    const std::string file = FDir->File("export.csv");
    // The denied prefix XX must leave the selection as it is, because the rows are compared with
    // those of the unfiltered export above.
    TRun toFile = Cli({"-I:" + Settings(), "export-faktur", "--output", file, "--decimal", ",",
                       "--bom", "--prefix-deny", "XX"});
    ASSERT_EQ(toFile.Status, 0) << toFile.Err;
    EXPECT_EQ(toFile.Out, "");
    std::vector<std::string> screenLines = Lines(onScreen.Out);
    // Standard error carries the summary and nothing else. Once it is removed from the screen
    // lines, the header and the data rows remain.
    EXPECT_EQ(toFile.Err, screenLines.back() + "\n");
    screenLines.pop_back();

    std::string text = ReadText(file);
    // The text is parsed with the mark still in front, and the header must equal the one on
    // screen, so the reader has to drop the mark.
    ASSERT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
    const std::vector<std::vector<std::string>> fileRows = ParseCsv(text);
    ASSERT_EQ(fileRows.size(), screenLines.size());
    for (size_t i = 0; i < fileRows.size(); ++i) {
        std::vector<std::string> values = ReadCsvRecord(screenLines[i]);
        // Columns 1 to 16 hold the amounts, KUhradeSDP to PriUhrZbyv. Row 0 is the header, and
        // column 17 is a name, where the dots of "s.r.o." must not become commas.
        for (size_t column = 1; i > 0 && column <= 16; ++column)
            std::replace(values[column].begin(), values[column].end(), '.', ',');
        EXPECT_EQ(fileRows[i], values);
    }

    // "-" is standard output: the data there, the report on standard error.
    TRun toStdout =
        Cli({"-I:" + Settings(), "export-faktur", "--output", "-", "--decimal", ",", "--crlf"});
    ASSERT_EQ(toStdout.Status, 0) << toStdout.Err;
    EXPECT_EQ(toStdout.Err, toFile.Err);
    EXPECT_EQ(ParseCsv(toStdout.Out), fileRows);
    // The first CRLF must begin one character before the first line feed: with the line feed at
    // 150 it begins at 149. A plain line feed would give npos on the left.
    EXPECT_EQ(toStdout.Out.find("\r\n"), toStdout.Out.find('\n') - 1);
    // The dash must not have been taken for a file name.
    EXPECT_FALSE(fs::exists("-"));

    // The semicolon already separates the columns, so it is refused as a decimal separator.
    TRun badDecimal = Cli({"-I:" + Settings(), "export-faktur", "--decimal", ";"});
    EXPECT_EQ(badDecimal.Status, 2);
    EXPECT_NE(badDecimal.Err.find("--decimal"), std::string::npos);
    TRun badFile = Cli({"-I:" + Settings(), "export-faktur", "--output", Root() + "/no/x.csv"});
    EXPECT_EQ(badFile.Status, 1);
    EXPECT_EQ(badFile.Err.rfind("davkovna-cli: Soubor \"" + Root() + "/no/x.csv\" nelze", 0), 0u)
        << badFile.Err;
}

TEST_F(CliOnDemo, DumpsValidCsvWhateverTheTextsHold) {
    // The table lies beside the demo tree, not in it, so the other tests of the suite do not meet
    // it.
    const std::string file = FDir->File("Poznamky.dat");
    TTableDef def;
    def.Fields = {{"Kod", 'C', 10}, {"Text", 'M', 0}};
    def.Indexes = {{{"Kod"}}};
    CreateTableFile(file, def);
    // Serves both as the records to store and as the dump to expect; row 0 is the header and is
    // not inserted.
    const std::vector<std::vector<std::string>> rows = {{"Kod", "Text"},
                                                        {"A", "prostý text"},
                                                        {"B", "středník; uvnitř"},
                                                        {"C", "\"uvozovky\" a \\ zpětné lomítko"},
                                                        {"D", "řádek\r\ndruhý\ntřetí"}};
    {
        // The block ends the table object's life before the dump opens the same file.
        TMoneyTable table;
        table.SetFileName(file);
        table.Open();
        for (size_t i = 1; i < rows.size(); ++i) {
            table.Insert();
            table.FieldNamed("Kod").SetText(rows[i][0]);
            table.FieldNamed("Text").SetText(rows[i][1]);
            table.Post();
        }
    }
    // Reading by Kod gives the order A to D, the order of the expected rows.
    TRun dump = Cli({"table", "dump", file, "--index", "Kod"});
    ASSERT_EQ(dump.Status, 0) << dump.Err;
    EXPECT_EQ(ParseCsv(dump.Out), rows);
    // A text without a separator, quote or line break must stay unquoted, which the round trip
    // above would not notice.
    EXPECT_NE(dump.Out.find("\nA;prostý text\n"), std::string::npos) << dump.Out;
}

TEST(Cli, DeletesOnlyWithTheConfirmationWord) {
    // A real deletion changes the tables, so this test does not use the suite's shared tree.
    TTempDir dir;
    const std::string root = (dir.Path() / "data").string();
    ASSERT_EQ(Cli({"demo", root, "--invoices", "25", "--seed", "5"}).Status, 0);
    const std::vector<std::string> where = {"--root", root, "--agenda", "NOVAK", "--year", "2026"};
    // Puts the location options before the command, so each call below names only the command and
    // its own options.
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), where.begin(), where.end());
        return Cli(args);
    };
    const std::string number = [&] {
        const std::vector<std::string> rows =
            DataLines(run({"export-faktur", "--no-credit-notes"}).Out);
        // An empty result stands for no rows, since front() must not be called on an empty vector;
        // the ASSERT below then stops the test.
        return rows.empty() ? std::string() : rows.front().substr(0, rows.front().find(';'));
    }();
    ASSERT_FALSE(number.empty());
    const std::string list = dir.File("list.txt");
    WriteText(list, number + "\n");
    const std::string table = root + "/Agenda.NOVAK/Rok.2026/VFaktury.dat";
    const std::string before = ReadText(table);

    // Without the word, or with another, nothing happens.
    TRun fromStdin = run({"vymazani-faktur", "--list", "-"});
    EXPECT_EQ(fromStdin.Status, 1);
    EXPECT_EQ(fromStdin.Err,
              "davkovna-cli: Skutečné vymazání vyžaduje potvrzení: --confirm VYMAZAT\n");
    // The word is compared with regard to case, so "vymazat" does not confirm.
    TRun wrong = run({"vymazani-faktur", "--list", list, "--confirm", "vymazat"});
    EXPECT_EQ(wrong.Status, 1);
    EXPECT_EQ(wrong.Err, "davkovna-cli: Vymazání nepotvrzeno\n");
    // Without --confirm, and with standard input at its end from the start, the missing answer
    // counts as a refusal.
    auto [status, output] =
        Shell(std::string(DAVKOVNA_CLI_PROGRAM) + " --root '" + root +
              "' --agenda NOVAK --year 2026 vymazani-faktur --list '" + list + "' </dev/null");
    EXPECT_EQ(status, 1) << output;

    // A test run reports what a real run does and stores nothing.
    TRun test = run({"vymazani-faktur", "--list", list, "--test"});
    ASSERT_EQ(test.Status, 0) << test.Err;
    ASSERT_EQ(DataLines(test.Out).size(), 1u);
    EXPECT_EQ(DataLines(test.Out).front().rfind(number + ";", 0), 0u);
    EXPECT_EQ(ReadText(table), before);
    EXPECT_EQ(DataLines(run({"export-faktur", "--list", list}).Out).size(), 1u);

    TRun real = run({"vymazani-faktur", "--list", list, "--confirm", "VYMAZAT"});
    ASSERT_EQ(real.Status, 0) << real.Err;
    // Equal reports show that the test run foretells the real one exactly.
    EXPECT_EQ(real.Out, test.Out);
    // The number can no longer be found, so the only data line is the one that names it as
    // missing.
    EXPECT_EQ(DataLines(run({"export-faktur", "--list", list}).Out),
              (std::vector<std::string>{"Nenalezena: " + number}));
}

}  // namespace
