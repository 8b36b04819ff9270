// Record change from CSV data on a small hand-made table "Zmeny" (in a year folder and, with
// other rows, in the agenda folder): keys sought untrimmed, blank keys skipped, shared and
// repeated keys, test runs that leave the file as it was, errors that name the data row, and
// the refusals of hostile table and field names.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/AuxProj.h"
#include "base/Regional.h"
#include "engine/TableFile.h"
#include "engine/TableFileWriter.h"
#include "money/DBMoney.h"
#include "ops/ZmenaZaznamu.h"
#include "tests/ops/AgendaFixture.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kYear = "Zmena";

// Kod;Cislo;Popis;Castka;FlagDel, one row per line.
void WriteZmeny(const fs::path& file, const std::vector<std::vector<Variant>>& rows) {
    TTableDef def;
    def.Fields = {{"Kod", 'C', 10},
                  {"Cislo", 'L', 4},
                  {"Popis", 'C', 20},
                  {"Castka", 'E', 8},
                  {"FlagDel", 'B', 2}};
    def.Indexes = {{{"Kod", "Cislo"}}, {{"Cislo"}}};
    CreateTableFile(file, def);
    TTableFileWriter writer(file);
    for (const auto& row : rows) writer.AddRow(row);
    writer.Commit();
}

std::string FileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The data as the grid holds it: ';' lines, the first the field names.
TZmenaZaznamuData Data(const std::string& csv, int keys = 2, bool rok = true) {
    TZmenaZaznamuData data;
    data.Tabulka = "Zmeny";
    data.Rok = rok;
    data.PocetPK = keys;
    const TCsvTable table = ReadCsvTable(csv);
    data.Columns = CsvColumns(table);
    data.Lines = table.Lines;
    CheckZmenaZaznamu(data);
    return data;
}

class ZmenaZaznamu : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Regional();
        SetRegional({',', "dd.MM.yyyy"});
        const fs::path agenda = tree_.Root() / (std::string("Agenda.") + kDemoAgenda);
        year_ = agenda / (std::string("Rok.") + kYear);
        fs::create_directories(year_);
        WriteZmeny(year_ / "Zmeny.dat", {
                                            {"A", 1, "smazaná", 10.0, true},
                                            {"A", 1, "živá", 10.0, false},
                                            {"B", 2, "dva", 20.0, false},
                                            {" C", 3, "s mezerou", 30.0, false},
                                            {"C", 3, "bez mezery", 40.0, false},
                                        });
        WriteZmeny(agenda / "Zmeny.dat", {{"A", 1, "agenda", 1.0, false}});
    }
    void TearDown() override { SetRegional(saved_); }

    TMoneyS3Agenda& Agenda() { return tree_.Agenda(); }

    void Run(const TZmenaZaznamuData& data, bool test = false) {
        Agenda().FTest = test;
        Agenda().ZmenaZaznamu(data.Tabulka, data.Rok, data.KeyColumns, data.ValueColumns,
                              data.Lines);
    }

    // Every row of a Zmeny table in row order: Kod|Cislo|Popis|Castka (empty when null).
    std::vector<std::string> Rows(bool rok = true) {
        auto table = Agenda().OpenAgendaTable("Zmeny", rok ? kYear : "");
        table->Open();
        std::vector<std::string> rows;
        for (; !table->Eof(); table->Next()) {
            std::string row;
            for (const char* name : {"Kod", "Cislo", "Popis", "Castka"})
                row += (row.empty() ? "" : "|") + table->FieldNamed(name).GetText();
            rows.push_back(row);
        }
        return rows;
    }

    // The message of the error that the run raises.
    // How the table dataset's messages name the table file: as it lies on disk.
    std::string FileNote() const {
        return " (tabulkový soubor " + (year_ / "Zmeny.dat").string() + ")";
    }

    std::string RunError(const TZmenaZaznamuData& data) {
        try {
            Run(data);
        } catch (const Exception& e) {
            return e.what();
        }
        return "no error";
    }

    TAgendaTree tree_{kYear};
    fs::path year_;
    TRegionalSettings saved_;
};

const char* const kChanges =
    "Kod;Cislo;Popis;Castka\n"
    "A;1;nová;5,5\n"
    " C;3;změněno;\n"
    "   ;9;přeskočit;1\n"
    "X;1;není;2\n"
    "B;2;první;1\n"
    "B;2;druhá;2\n"
    ";;;\n";

const std::vector<std::string> kChangeLog = {
    "Nalezeno: A;1;", "Nalezeno:  C;3;", "Nenalezeno: X;1;",
    "Nalezeno: B;2;", "Nalezeno: B;2;",  "Nalezeno: 4, Nenalezeno: 1",
};

TEST_F(ZmenaZaznamu, RealRunChangesTheFirstRowOfEachKeyAndTheLaterDuplicateWins) {
    Run(Data(kChanges));
    EXPECT_EQ(tree_.LogLines(), kChangeLog);
    // The deleted row comes first in index order and is the one changed; the untrimmed key
    // " C" finds its own row and the empty cell clears the amount (a blank number reads 0).
    EXPECT_EQ(Rows(), (std::vector<std::string>{"A|1|nová|5,5", "A|1|živá|10", "B|2|druhá|2",
                                                " C|3|změněno|0", "C|3|bez mezery|40"}));
    EXPECT_EQ(Rows(false), std::vector<std::string>{"A|1|agenda|1"});
}

TEST_F(ZmenaZaznamu, TestRunReportsTheSameAndLeavesTheFileAsItWas) {
    const std::string before = FileBytes(year_ / "Zmeny.dat");
    Run(Data(kChanges), true);
    EXPECT_EQ(tree_.LogLines(), kChangeLog);
    EXPECT_EQ(FileBytes(year_ / "Zmeny.dat"), before);
}

TEST_F(ZmenaZaznamu, UntickedRokChangesTheTableOfTheAgendaFolder) {
    Run(Data("Kod;Cislo;Popis\nA;1;změna agendy", 2, false));
    EXPECT_EQ(Rows(false), std::vector<std::string>{"A|1|změna agendy|1"});
    EXPECT_EQ(Rows()[0], "A|1|smazaná|10");
}

TEST_F(ZmenaZaznamu, HeaderOnlyChangesNothing) {
    const std::string before = FileBytes(year_ / "Zmeny.dat");
    Run(Data("Kod;Popis\n", 1));
    EXPECT_EQ(tree_.LogLines(), std::vector<std::string>{"Nalezeno: 0, Nenalezeno: 0"});
    EXPECT_EQ(FileBytes(year_ / "Zmeny.dat"), before);
}

// Every cell is converted before the first row is sought: a cell that its field cannot hold,
// in any row, stops the run with nothing changed and nothing reported but the refusal, which
// names the line, the column, the field and the cell.
TEST_F(ZmenaZaznamu, ACellTheFieldCannotHoldChangesNothing) {
    const std::string before = FileBytes(year_ / "Zmeny.dat");
    const struct {
        std::string Csv;
        std::string Message;
    } cases[] = {
        {"Kod;Cislo;Castka\nB;2;7\nA;1;sedm\nC;3;8",
         "Řádek 3, sloupec 3, pole \"Castka\": \"sedm\" není číslo"},
        {"Kod;Cislo;Popis\nA;1x;p", "Řádek 2, sloupec 2, pole \"Cislo\": \"1x\" není celé číslo"},
        {"Kod;Cislo;Popis\nB;2;ok\nA;1;" + std::string(21, 'x'),
         "Řádek 3, sloupec 3, pole \"Popis\": \"" + std::string(21, 'x') +
             "\" má 21 znaků, pole jich pojme nejvýše 20"},
        {"Kod;Cislo;Popis\nB;2;\"dva\nřádky\"\nA;1;" + std::string(150, 'y'),
         "Řádek 4, sloupec 3, pole \"Popis\": \"" + std::string(40, 'y') +
             "…\" má 150 znaků, pole jich pojme nejvýše 20"},
        {"Kod;Cislo;Castka\nB;2;1.234,5",
         "Řádek 2, sloupec 3, pole \"Castka\": \"1.234,5\" není jednoznačné číslo (desetinná "
         "čárka i tečka)"},
        {"Kod;Cislo;Castka\nB;2;1.234.5",
         "Řádek 2, sloupec 3, pole \"Castka\": \"1.234.5\" není jednoznačné číslo (více "
         "desetinných oddělovačů)"},
        {"Kod;Cislo;Castka\nB;4294967297;1",
         "Řádek 2, sloupec 2, pole \"Cislo\": \"4294967297\" je mimo rozsah pole (-2147483648 "
         "až 2147483647)"},
        {"Kod;Cislo;FlagDel\nB;2;možná",
         "Řádek 2, sloupec 3, pole \"FlagDel\": \"možná\" není logická hodnota (True nebo "
         "False)"},
        {"Kod;Cislo;Popis;Popis\nB;2;x;y",
         "Řádek 1, sloupec 4: pole \"Popis\" je v hlavičce podruhé (poprvé ve sloupci 3)"},
    };
    for (const auto& c : cases) EXPECT_EQ(RunError(Data(c.Csv)), c.Message) << c.Csv;
    EXPECT_TRUE(tree_.LogLines().empty());
    EXPECT_EQ(FileBytes(year_ / "Zmeny.dat"), before);
}

TEST_F(ZmenaZaznamu, NumbersTakeEitherDecimalSeparator) {
    Run(Data("Kod;Cislo;Castka\nA;1;1.5\nB;2; 2,25 \nC;3;-3"));
    const std::vector<std::string> rows = Rows();
    EXPECT_EQ(rows[0], "A|1|smazaná|1,5");
    EXPECT_EQ(rows[2], "B|2|dva|2,25");
    EXPECT_EQ(rows[4], "C|3|bez mezery|-3");
}

// Names that are not fields of the table never reach the engine: they are refused before the
// first row is read, and the file stays as it was.
TEST_F(ZmenaZaznamu, HostileFieldNamesAreRefusedAsUnknownFields) {
    const std::string before = FileBytes(year_ / "Zmeny.dat");
    const struct {
        const char* Csv;
        int Keys;
        std::string Message;
    } cases[] = {
        {"Kod;\"Popis\"\"; DROP TABLE x;--\"\nA;b", 1,
         "Sloupec 2: pole \"Popis\"; DROP TABLE x;--\" v tabulce Zmeny není"},
        {"Kod;\"Cislo\"\"--\";Popis\nA;1;b", 2,
         "Sloupec 2: pole \"Cislo\"--\" v tabulce Zmeny není"},
        {"Kod+Cislo;Popis\nA;b", 1, "Sloupec 1: pole \"Kod+Cislo\" v tabulce Zmeny není"},
        {"Popis;Kod\nA;b", 1,
         "Pole Popis netvoří index tabulky Zmeny (Neplatný index \"Popis\": tato pole netvoří "
         "index tabulky" +
             FileNote() + ")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunError(Data(c.Csv, c.Keys)), c.Message) << c.Csv;
    }
    EXPECT_TRUE(tree_.LogLines().empty());
    EXPECT_EQ(FileBytes(year_ / "Zmeny.dat"), before);
}

TEST(ZmenaZaznamuCheck, RefusesWhatThePageMustNotPass) {
    const struct {
        const char* Tabulka;
        const char* Csv;
        int Keys;
        const char* Message;
    } cases[] = {
        {"Zmeny", "Kod; ;Popis", 1, "Prazdný název pole"},
        {"Zmeny", "Kod;Cislo;Popis", 3, "Počet primárních klíčů mimo rozsah"},
        {"Zmeny", "Kod;Cislo;Popis", 0, "Počet primárních klíčů mimo rozsah"},
        {"  ", "Kod;Popis", 1, "Není zadána tabulka"},
        {"../Rok.2025/VFaktury", "Kod;Popis", 1,
         "Neplatný název tabulky \"../Rok.2025/VFaktury\": zadejte jen název tabulky, bez cesty"},
        {"..", "Kod;Popis", 1,
         "Neplatný název tabulky \"..\": zadejte jen název tabulky, bez cesty"},
        {"a\\b", "Kod;Popis", 1,
         "Neplatný název tabulky \"a\\b\": zadejte jen název tabulky, bez cesty"},
        {"/etc/passwd", "Kod;Popis", 1,
         "Neplatný název tabulky \"/etc/passwd\": zadejte jen název tabulky, bez cesty"},
    };
    for (const auto& c : cases) {
        TZmenaZaznamuData data;
        data.Tabulka = c.Tabulka;
        data.PocetPK = c.Keys;
        data.Columns = CsvColumns(ReadCsvTable(c.Csv));
        try {
            CheckZmenaZaznamu(data);
            ADD_FAILURE() << "accepted " << c.Tabulka << " " << c.Csv;
        } catch (const EProjError& e) {
            EXPECT_STREQ(e.what(), c.Message) << c.Tabulka << " " << c.Csv;
        }
    }
}

TEST(ZmenaZaznamuCheck, SplitsKeyAndValueColumnsOfEqualLength) {
    TZmenaZaznamuData data;
    data.Tabulka = " Zmeny ";
    data.PocetPK = 2;
    data.Columns = {{"Kod", "A", "B"}, {"Cislo", "1"}, {"Popis"}};
    CheckZmenaZaznamu(data);
    EXPECT_EQ(data.Tabulka, "Zmeny");
    EXPECT_EQ(data.KeyColumns, (TStringsArray{{"Kod", "A", "B"}, {"Cislo", "1", ""}}));
    EXPECT_EQ(data.ValueColumns, (TStringsArray{{"Popis", "", ""}}));
}

TEST(ZmenaZaznamuCsv, ColumnsHoldTheHeaderAndEveryRowsCell) {
    EXPECT_EQ(CsvColumns(ReadCsvTable("Doklad;Popis\r\nFV001;\"a;b\"\r\nFV002;\r\n")),
              (TStringsArray{{"Doklad", "FV001", "FV002"}, {"Popis", "a;b", ""}}));
    EXPECT_EQ(CsvColumns(ReadCsvTable("Kod\tPopis\nA1\tx\n")),
              (TStringsArray{{"Kod", "A1"}, {"Popis", "x"}}));
    EXPECT_EQ(CsvColumns(ReadCsvTable("")), TStringsArray{});
}

}  // namespace
