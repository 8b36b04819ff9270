// zmena-zaznamu: the grid's text from a file or standard input changes a small hand-made table
// of the demo agenda, as a test run (file untouched) and a real run, with the refusals of
// unsafe table names, unknown fields and wrong usage.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>

#include "base/Regional.h"
#include "cli/Cli.h"
#include "engine/TableFile.h"
#include "engine/TableFileWriter.h"
#include "money/DBMoney.h"
#include "tests/base/TempDir.h"

namespace fs = std::filesystem;

namespace {

struct TRecordRun {
    int Status;
    std::string Out, Err;
};

class RecordCommand : public ::testing::Test {
protected:
    void SetUp() override {
        SetRegional(TRegionalSettings{});
        ASSERT_EQ(Run({"demo", root_, "--invoices", "3", "--seed", "1"}).Status, 0);
        year_ = root_ + "/Agenda.NOVAK/Rok.2026/Zmeny.dat";
        agenda_ = root_ + "/Agenda.NOVAK/Zmeny.dat";
        WriteTable(year_, "rok");
        WriteTable(agenda_, "agenda");
    }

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
        if (args.front() != "demo") args.insert(args.begin(), where.begin(), where.end());
        args.insert(args.begin(), "davkovna-cli");
        std::vector<const char*> argv;
        for (const std::string& arg : args) argv.push_back(arg.c_str());
        std::ostringstream out, err;
        const int status = RunCli(static_cast<int>(argv.size()), argv.data(), out, err);
        return {status, out.str(), err.str()};
    }

    std::string DataFile(const std::string& text) const {
        const std::string file = dir_.File("data.csv");
        WriteText(file, text);
        return file;
    }

    TTempDir dir_;
    std::string root_ = (dir_.Path() / "data").string();
    std::string year_, agenda_;
};

TEST_F(RecordCommand, TestRunReportsAndLeavesTheTableAsItWas) {
    const std::string before = ReadText(year_);
    // "Žluťoučký" in Windows-1250, as a spreadsheet on Windows saves it.
    const std::string file = DataFile("Kod;Popis\r\nK2;\xAEluoou\xE8k\xFD;\r\nK9;x\r\n");
    TRecordRun run = Run({"zmena-zaznamu", "Zmeny", "--klicu", "1", "--rok", file, "--test"});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "Nalezeno: K2;\nNenalezeno: K9;\nNalezeno: 1, Nenalezeno: 1\n");
    EXPECT_EQ(ReadText(year_), before);
}

TEST_F(RecordCommand, RealRunFromStandardInputChangesTheTableOfTheYearOrOfTheAgenda) {
    const std::string program = DAVKOVNA_CLI_PROGRAM;
    auto shell = [&](const std::string& options) {
        const std::string command =
            "printf 'Kod;Popis;Cislo\\nK1;nov\\303\\275;\\n' | " + program + " --root '" + root_ +
            "' --agenda NOVAK --year 2026 zmena-zaznamu Zmeny --klicu 1 " + options + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        std::string output;
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        const int status = pclose(pipe);
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, output);
    };
    auto [status, output] = shell("--rok -");
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(output, "Nalezeno: K1;\nNalezeno: 1, Nenalezeno: 0\n");
    EXPECT_EQ(Popis(year_), (std::vector<std::string>{"nový", "rok"}));
    EXPECT_EQ(Popis(agenda_), (std::vector<std::string>{"agenda", "agenda"}));

    std::tie(status, output) = shell("");
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(Popis(agenda_), (std::vector<std::string>{"nový", "agenda"}));
}

TEST_F(RecordCommand, RefusesUnsafeNamesAndWrongUsage) {
    const std::string before = ReadText(year_);
    const std::string file = DataFile("Kod;Popis\nK1;x\n");
    const std::string badField = dir_.File("bad.csv");
    WriteText(badField, "Kod;Popis' OR '1'='1\nK1;x\n");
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
        EXPECT_EQ(run.Out, "");
    }
    EXPECT_EQ(ReadText(year_), before);
}

}  // namespace
