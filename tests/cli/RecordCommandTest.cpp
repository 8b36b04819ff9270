// zmena-zaznamu: the grid's text from a file or standard input (';' or tab-separated) changes a
// small hand-made table of the demo agenda, as a test run (file untouched) and a real run, with
// the refusals of unsafe table names, unknown fields, text that is no CSV and wrong usage; and
// the round trip with table dump over generated values of every field type of the catalogue.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>

#include "base/Csv.h"
#include "base/DateTime.h"
#include "base/Regional.h"
#include "cli/Cli.h"
#include "engine/TableFile.h"
#include "engine/TableFileWriter.h"
#include "money/DBMoney.h"
#include "tests/base/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Changes table records from CSV text and reads the tables back to see what was stored.
// RecordCommand writes one small table twice, in the year's folder and in the agenda's, so a test
// can tell which of them a run touched; Run calls RunCli inside the process, while PipedChange
// starts the real program through a shell to give it standard input. RecordRoundTrip adds a table
// of generated rows and alternates Dump and Change on it: what a dump prints must be accepted as
// input and come out the same. Refusals are checked by comparing the table file before and after.
struct TRecordRun {
    int Status;
    std::string Out, Err;
};

// Both tables are named Zmeny and differ in the text of Popis, "rok" or "agenda", which shows
// where a change landed.
class RecordCommand : public ::testing::Test {
protected:
    // The demo run has to come first, because it creates the folders the two tables are written
    // into.
    void SetUp() override {
        SetRegional(TRegionalSettings{});
        ASSERT_EQ(Run({"demo", root_, "--invoices", "3", "--seed", "1"}).Status, 0);
        year_ = root_ + "/Agenda.NOVAK/Rok.2026/Zmeny.dat";
        agenda_ = root_ + "/Agenda.NOVAK/Zmeny.dat";
        WriteTable(year_, "rok");
        WriteTable(agenda_, "agenda");
    }

    // Popis is 20 characters wide, a limit that the test with a 30-character text relies on.
    static void WriteTable(const std::string& file, const std::string& popis) {
        TTableDef def;
        def.Fields = {{"Kod", 'C', 10}, {"Popis", 'C', 20}, {"Cislo", 'L', 4}};
        def.Indexes = {{{"Kod"}}};
        CreateTableFile(file, def);
        TTableFileWriter writer(file);
        writer.AddRow({Variant("K1"), Variant(popis), Variant(1)});
        writer.AddRow({Variant("K2"), Variant(popis), Variant(2)});
        writer.Commit();
    }

    // Popis of every row of a table, in row order.
    static std::vector<std::string> Popis(const std::string& file) {
        TMoneyTable table;
        table.SetFileName(file);
        table.Open();
        std::vector<std::string> values;
        for (; !table.Eof(); table.Next()) values.push_back(table.FieldNamed("Popis").GetText());
        return values;
    }

    TRecordRun Run(std::vector<std::string> args) const {
        const std::vector<std::string> where = {"--root", root_,    "--agenda",
                                                "NOVAK",  "--year", "2026"};
        // The demo command names its own target folder, so it gets no location options. args must
        // not be empty, as front() is read here.
        if (args.front() != "demo") args.insert(args.begin(), where.begin(), where.end());
        args.insert(args.begin(), "davkovna-cli");
        // The pointers refer to the strings in args, so they are collected only after the last
        // insert, which could move those strings.
        std::vector<const char*> argv;
        for (const std::string& arg : args) argv.push_back(arg.c_str());
        std::ostringstream out, err;
        const int status = RunCli(static_cast<int>(argv.size()), argv.data(), out, err);
        return {status, out.str(), err.str()};
    }

    // Each call overwrites the same data.csv, so an earlier text is gone once a new one is
    // written; a test that needs two inputs at once must give the second its own name.
    std::string DataFile(const std::string& text) const {
        const std::string file = dir_.File("data.csv");
        WriteText(file, text);
        return file;
    }

    // The program run by the shell on the text that printf makes of `data`, on standard input:
    // its exit status and everything it wrote.
    std::pair<int, std::string> PipedChange(const std::string& data,
                                            const std::string& options) const {
        // The data is printf's format inside single quotes, so it must hold neither a single quote
        // nor a bare percent sign; callers double their backslashes so that printf, not the C++
        // compiler, decodes them. Standard error is merged into the output, which lets a failing
        // test show the message.
        const std::string command =
            "printf '" + data + "' | " + DAVKOVNA_CLI_PROGRAM + " --root '" + root_ +
            "' --agenda NOVAK --year 2026 zmena-zaznamu Zmeny --klicu 1 " + options + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        std::string output;
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        // The exit status becomes available only here, after the output has been read to its end.
        const int status = pclose(pipe);
        // A program ended by a signal has no exit status and is reported as -1, which no expected
        // status equals.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
    }

    TTempDir dir_;
    // Initialised from dir_, so it must stay declared after it.
    std::string root_ = (dir_.Path() / "data").string();
    std::string year_, agenda_;
};

TEST_F(RecordCommand, TestRunReportsAndLeavesTheTableAsItWas) {
    const std::string before = ReadText(year_);
    // "Žluťoučký" in Windows-1250, as a spreadsheet on Windows saves it.
    const std::string file = DataFile("Kod;Popis\r\nK2;\xAEluoou\xE8k\xFD;\r\nK9;x\r\n");
    // A key that is missing from the table, K9, is reported but does not make the run fail: the
    // status stays 0.
    TRecordRun run = Run({"zmena-zaznamu", "Zmeny", "--klicu", "1", "--rok", file, "--test"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "Nalezeno: K2;\nNenalezeno: K9;\nNalezeno: 1, Nenalezeno: 1\n");
    EXPECT_EQ(ReadText(year_), before);
}

TEST_F(RecordCommand, RealRunFromStandardInputChangesTheTableOfTheYearOrOfTheAgenda) {
    auto shell = [&](const std::string& options) {
        // The octal bytes 303 275 are "ý" in UTF-8. The row also ends in an empty cell for Cislo.
        return PipedChange("Kod;Popis;Cislo\\nK1;nov\\303\\275;\\n", options);
    };
    // With --rok the year's table changes and the agenda's keeps its rows; "-" stands for standard
    // input.
    auto [status, output] = shell("--rok -");
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(output, "Nalezeno: K1;\nNalezeno: 1, Nenalezeno: 0\n");
    EXPECT_EQ(Popis(year_), (std::vector<std::string>{"nový", "rok"}));
    EXPECT_EQ(Popis(agenda_), (std::vector<std::string>{"agenda", "agenda"}));

    // With neither --rok nor a file name the command still reads standard input, and this time
    // changes the agenda's table.
    std::tie(status, output) = shell("");
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(Popis(agenda_), (std::vector<std::string>{"nový", "agenda"}));
}

TEST_F(RecordCommand, RefusesUnsafeNamesAndWrongUsage) {
    const std::string before = ReadText(year_);
    const std::string file = DataFile("Kod;Popis\nK1;x\n");
    // Kept apart from data.csv, because both files are needed in the same list of cases.
    const std::string badField = dir_.File("bad.csv");
    WriteText(badField, "Kod;Popis' OR '1'='1\nK1;x\n");
    // Two keys fail with status 1 for a file of two columns, while 11 keys are a usage error with
    // status 2, as are a missing key count and a missing table name. An empty Err means the
    // message is not compared.
    const struct {
        std::vector<std::string> Args;
        int Status;
        std::string Err;
    } cases[] = {
        {{"zmena-zaznamu", "../Rok.2026/Zmeny", "--klicu", "1", file},
         1,
         "Neplatný název tabulky \"../Rok.2026/Zmeny\": zadejte jen název tabulky, bez cesty\n"},
        {{"zmena-zaznamu", "Zmeny", "--klicu", "1", "--rok", badField},
         1,
         "Sloupec 2: pole \"Popis' OR '1'='1\" v tabulce Zmeny není\n"},
        {{"zmena-zaznamu", "Zmeny", "--klicu", "2", "--rok", file},
         1,
         "Počet primárních klíčů mimo rozsah\n"},
        {{"zmena-zaznamu", "Zmeny", "--rok", dir_.File("none.csv"), "--klicu", "1"},
         1,
         "Soubor s daty nelze číst: " + dir_.File("none.csv") + "\n"},
        {{"zmena-zaznamu", "Zmeny", "--rok", file}, 2, ""},
        {{"zmena-zaznamu", "--klicu", "1"}, 2, ""},
        {{"zmena-zaznamu", "Zmeny", "--klicu", "11", file}, 2, ""},
    };
    for (const auto& c : cases) {
        TRecordRun run = Run(c.Args);
        EXPECT_EQ(run.Status, c.Status) << c.Args[1] << run.Err;
        if (!c.Err.empty()) {
            EXPECT_EQ(run.Err, "davkovna-cli: " + c.Err);
        }
        // A refused run prints no report lines, not even for rows it could have found.
        EXPECT_EQ(run.Out, "");
    }
    EXPECT_EQ(ReadText(year_), before);
}

TEST_F(RecordCommand, TabSeparatedDataFromAFileOrStandardInput) {
    // The header is split at tabs, so the semicolon inside the quoted cell is plain text and must
    // reach the table.
    TRecordRun run = Run({"zmena-zaznamu", "Zmeny", "--klicu", "1", "--rok",
                          DataFile("Kod\tPopis\nK1\t\"z; tabulky\"\n")});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(Popis(year_), (std::vector<std::string>{"z; tabulky", "rok"}));

    auto [status, output] = PipedChange("Kod\\tPopis\\nK2\\tx\\n", "--rok -");
    EXPECT_EQ(status, 0) << output;
    // K1 keeps the text of the first run, which shows that the second changed K2 alone.
    EXPECT_EQ(Popis(year_), (std::vector<std::string>{"z; tabulky", "x"}));
}

// Text that is no CSV of the header's shape is refused before the table opens, with the line
// and the column in Czech.
TEST_F(RecordCommand, RefusesTextThatIsNoCsvNamingLineAndColumn) {
    const std::string before = ReadText(year_);
    const struct {
        std::string Text;
        std::string Err;
    } cases[] = {
        {"Kod;Popis\nK1;a\nK2;b;c\n",
         "Řádek 3, sloupec 3: buňka \"c\" leží za posledním sloupcem hlavičky (sloupců v hlavičce: "
         "2)"},
        {"Kod;Popis\nK1;\"a\n",
         "Řádek 2, sloupec 2, pole \"Popis\": uvozovky buňky \"a\\n\" nejsou do konce dat "
         "uzavřeny"},
        {"Kod;Popis\nK1;x\nK2;" + std::string(30, 'y') + "\n",
         "Řádek 3, sloupec 2, pole \"Popis\": \"" + std::string(30, 'y') +
             "\" má 30 znaků, pole jich pojme nejvýše 20"},
    };
    for (const auto& c : cases) {
        TRecordRun run = Run({"zmena-zaznamu", "Zmeny", "--klicu", "1", "--rok", DataFile(c.Text)});
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Err, "davkovna-cli: " + c.Err + "\n");
        EXPECT_EQ(run.Out, "");
    }
    EXPECT_EQ(ReadText(year_), before);
}

// A table with a field of every type the catalogue uses (C, B, D, T, L, I, E, M), filled with
// generated values: texts with the characters that matter to CSV, any double, dates, times
// with milliseconds, and nulls.
class RecordRoundTrip : public RecordCommand {
protected:
    std::string Table() const { return root_ + "/Agenda.NOVAK/Rok.2026/Vsechno.dat"; }

    // Joins between 0 and `pieces` random pieces. The longest piece has 3 characters, so Text(10)
    // gives at most 30, exactly the width of the field Text.
    std::string Text(size_t pieces) {
        static const std::vector<std::string> kPieces = {";", "\"", "\t", "\r", "\n", "\r\n", " ",
                                                         "Ž", "ř",  "ab", ",",  ".",  "x y",  "č"};
        std::string text;
        for (size_t i = random_() % (pieces + 1); i > 0; --i)
            text += kPieces[random_() % kPieces.size()];
        return text;
    }

    double Number() {
        // Case 0 gives amounts with two decimals from -10000.00 to 10000.00. 0.1 + 0.2 is not the
        // double 0.3 and needs 17 significant digits to survive a trip through text. The last case
        // scales a 32-bit number by 2^-40, giving values below 1/256 with many decimals.
        switch (random_() % 4) {
            case 0:
                return static_cast<double>(static_cast<int>(random_() % 2000001) - 1000000) / 100;
            case 1:
                return std::uniform_real_distribution<double>(-1e6, 1e6)(random_);
            case 2:
                return 0.1 + 0.2;
            default:
                return std::ldexp(static_cast<double>(random_()), -40);
        }
    }

    void Fill(int rows) {
        // Rounds call Fill repeatedly, so the table of the previous round is removed before a new
        // one is created.
        fs::remove(Table());
        TTableDef def;
        def.Fields = {{"Kod", 'L', 4}, {"Text", 'C', 30}, {"Pravda", 'B', 2}, {"Datum", 'D', 4},
                      {"Cas", 'T', 4}, {"Maly", 'I', 2},  {"Castka", 'E', 8}, {"Poznamka", 'M', 4}};
        def.Indexes = {{{"Kod"}}};
        CreateTableFile(Table(), def);
        TMoneyTable table;
        table.SetFileName(Table());
        table.Open();
        for (int r = 1; r <= rows; ++r) {
            table.Insert();
            // Keys run from 1 without repeats, so a line of CSV with Kod as its single key
            // addresses exactly one row.
            table.FieldNamed("Kod").SetInt(r);
            // Texts, dates and times are null now and then. (A number or a Boolean cleared by
            // an empty cell is stored as 0 or False, so only the insert makes them null.)
            auto set = [&](const char* name, auto value) {
                const std::string_view kind = name;
                const bool nullable = kind != "Pravda" && kind != "Maly" && kind != "Castka";
                // One time in eight a nullable field is not set at all and stays as Insert left
                // it.
                if (!nullable || random_() % 8 != 0) value(table.FieldNamed(name));
            };
            set("Text", [&](TMoneyField& f) { f.SetText(Text(10)); });
            set("Pravda", [&](TMoneyField& f) { f.SetBool(random_() % 2 == 0); });
            set("Datum", [&](TMoneyField& f) {
                // Days stop at 28 so that any month and year drawn gives a real date.
                f.SetDate(EncodeDate(1900 + static_cast<int>(random_() % 200),
                                     1 + static_cast<int>(random_() % 12),
                                     1 + static_cast<int>(random_() % 28)));
            });
            set("Cas", [&](TMoneyField& f) {
                // A time is a fraction of a day counted in milliseconds: 43200000 of 86400000 is
                // 0.5, noon.
                f.SetDate(static_cast<double>(random_() % 86400000) / 86400000.0);
            });
            set("Maly",
                [&](TMoneyField& f) { f.SetInt(static_cast<int>(random_() % 65536) - 32768); });
            set("Castka", [&](TMoneyField& f) { f.SetFloat(Number()); });
            set("Poznamka", [&](TMoneyField& f) { f.SetText(Text(40)); });
            table.Post();
        }
    }

    std::string Dump() {
        TRecordRun dump = Run({"table", "dump", "Vsechno"});
        // Not ASSERT_EQ, which returns without a value and so cannot be used in a function that
        // returns a string.
        EXPECT_EQ(dump.Status, 0) << dump.Err;
        return dump.Out;
    }

    // The assertion leaves just this helper; a caller goes on and meets the failure again when it
    // compares the dumps.
    void Change(const std::string& csv) {
        TRecordRun run = Run({"zmena-zaznamu", "Vsechno", "--klicu", "1", "--rok", DataFile(csv)});
        ASSERT_EQ(run.Status, 0) << run.Err << csv;
    }

    // The fixed seed gives the same values on each run, so a failing row and column can be
    // reproduced.
    std::mt19937 random_{7};
};

TEST_F(RecordRoundTrip, ADumpChangesNothingAndADumpEditedInOneCellChangesThatCell) {
    // Both decimal marks are tried, since the dump and the reading of it must agree on the mark;
    // the comma also occurs in generated texts.
    for (const char decimal : {'.', ','}) {
        SetRegional({decimal, "dd.MM.yyyy"});
        for (int round = 0; round < 4; ++round) {
            Fill(12);
            const std::string dump = Dump();
            Change(dump);
            // Compares whole dumps, so a null turned into a value, a digit lost from a double or a
            // changed line end inside a text would show.
            ASSERT_EQ(Dump(), dump);

            // One cell takes the value of the same column in another row (a value in the form
            // the dump writes), or for the text a new generated one.
            std::vector<std::vector<std::string>> rows = ReadCsvTable(dump).Rows;
            // Row 0 is the header and column 0 the key, so both are left out: with 12 rows and 8
            // fields this picks rows 1 to 12 and columns 1 to 7.
            const size_t row = 1 + random_() % (rows.size() - 1);
            size_t column = 1 + random_() % (rows[0].size() - 1);
            const std::string was = rows[row][column];
            // Stops at the first row whose value differs. If the whole column is alike, the cell
            // still equals `was` afterwards and the text column is used instead.
            for (size_t other = 1; other < rows.size() && rows[row][column] == was; ++other)
                rows[row][column] = rows[other][column];
            if (rows[row][column] == was || column == 1) {
                column = 1;
                // No generated piece contains "!", so the new text is sure to differ from the old
                // one.
                rows[row][column] = Text(10) + "!";
            }
            std::ostringstream edited;
            TCsvWriter writer(edited);
            for (const auto& cells : rows) writer.WriteRow(cells);
            Change(edited.str());
            ASSERT_EQ(Dump(), edited.str()) << "row " << row << ", column " << column;
        }
    }
}

TEST_F(RecordRoundTrip, DatesTimesAndNumbersInTheFormsSpreadsheetsWrite) {
    Fill(3);
    // Decimal comma and point are both accepted in one input, and so are dates in Czech and ISO
    // order, with or without spaces after the dots.
    Change(
        "Kod;Datum;Cas;Castka\n1;28.2.2026;8:05;1,5\n2;2026-02-28;08:05:30.25;-2.5\n"
        "3;\"28. 2. 2026\";;\n");
    const std::vector<std::vector<std::string>> rows = ReadCsvTable(Dump()).Rows;
    // Picks Datum, Cas and Castka by their place in the table, where columns are numbered from 0.
    // Since row 0 is the header, r is also the value of Kod.
    auto cells = [&](size_t r) {
        return std::vector<std::string>{rows[r][3], rows[r][4], rows[r][6]};
    };
    EXPECT_EQ(cells(1), (std::vector<std::string>{"28.02.2026", "8:05:00", "1.5"}));
    // The fraction .25 is a quarter of a second, so the dump writes it as 250 milliseconds.
    EXPECT_EQ(cells(2), (std::vector<std::string>{"28.02.2026", "8:05:30.250", "-2.5"}));
    // An empty cell clears: a number reads 0 afterwards, as the engine stores it.
    EXPECT_EQ(cells(3), (std::vector<std::string>{"28.02.2026", "", "0"}));

    const std::string before = ReadText(Table());
    // In turn: a day that does not exist, slashes in a date, hour 25, and a space between
    // thousands. Each follows a valid line for row 2, so the unchanged file at the end shows that
    // one bad line keeps the good ones from being stored too.
    for (const char* bad : {"1;31.2.2026;;", "1;2026/02/28;;", "1;;25:00;", "1;;;1 234,5"}) {
        TRecordRun run = Run({"zmena-zaznamu", "Vsechno", "--klicu", "1", "--rok",
                              DataFile(std::string("Kod;Datum;Cas;Castka\n2;1.1.2000;;\n") + bad)});
        EXPECT_EQ(run.Status, 1) << bad;
        // The compared text ends before the column number, which differs from case to case.
        EXPECT_EQ(run.Err.rfind("davkovna-cli: Řádek 3, sloupec ", 0), 0u) << run.Err;
    }
    EXPECT_EQ(ReadText(Table()), before);
}

}  // namespace
