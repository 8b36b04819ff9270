// The one CSV dialect: what the writer quotes, what the reader takes (separators, quotes, line
// ends, encodings, the old trailing separator) and how it refuses, and the round trip of
// generated cells through both.

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "base/AuxProj.h"
#include "base/Csv.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

std::string Written(const TRows& rows, TCsvWriteOptions options = {}) {
    std::ostringstream out;
    TCsvWriter writer(out, options);
    for (const auto& row : rows) writer.WriteRow(row);
    return out.str();
}

std::string ReadError(std::string_view text) {
    try {
        ReadCsvTable(text);
    } catch (const EProjError& e) {
        return e.what();
    }
    return "no error";
}

TEST(CsvWriter, QuotesOnlyTheCellsThatNeedIt) {
    const struct {
        std::string Cell;
        std::string Written;
    } cases[] = {
        {"prostý text", "prostý text"},
        {"", ""},
        {"Firma; \"Nová\" s.r.o.", "\"Firma; \"\"Nová\"\" s.r.o.\""},
        {"\"začíná uvozovkou", "\"\"\"začíná uvozovkou\""},
        {"řádek\r\ndruhý", "\"řádek\r\ndruhý\""},
        {"jen\rCR", "\"jen\rCR\""},
        {" mezera", "\" mezera\""},
        {"mezera ", "\"mezera \""},
        {"uvnitř tab\tulátor", "\"uvnitř tab\tulátor\""},
        {"a,b.c", "a,b.c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Written({{"x", c.Cell}}), "x;" + c.Written + "\n") << c.Cell;
    }
    // A record of one empty cell is no empty line; line end and byte-order mark as chosen.
    EXPECT_EQ(Written({{""}, {"a", ""}}), "\"\"\na;\n");
    EXPECT_EQ(Written({{"a", "b"}}, {.LineEnd = "\r\n", .Bom = true}),
              "\xEF\xBB\xBF"
              "a;b\r\n");
    EXPECT_EQ(Written({{"a;b", "c"}}, {.Separator = '\t'}), "\"a;b\"\tc\n");
}

TEST(CsvReader, ReadsQuotedCellsLineEndsAndEncodings) {
    const struct {
        std::string Text;
        TRows Rows;
        char Separator;
    } cases[] = {
        {"Kod;Popis\r\nK1;\"Sklad \"\"Modřice\"\"\"\r\n",
         {{"Kod", "Popis"}, {"K1", "Sklad \"Modřice\""}},
         ';'},
        {"a;b\nx;\"1;2\r\n3\"\n", {{"a", "b"}, {"x", "1;2\r\n3"}}, ';'},
        {"a;b\rx;y\r", {{"a", "b"}, {"x", "y"}}, ';'},
        {"Kod\tPopis\nA1\tx; y\n", {{"Kod", "Popis"}, {"A1", "x; y"}}, '\t'},
        {"Kod;Popis\nK1;a\tb", {{"Kod", "Popis"}, {"K1", "a\tb"}}, ';'},
        {"\xEF\xBB\xBFKod;N\xC3\xA1zev\n", {{"Kod", "Název"}}, ';'},
        {"Kod;N\xE1zev\n1;\x8Eluou\xE8k\xFD\n", {{"Kod", "Název"}, {"1", "Žluoučký"}}, ';'},
        // Each cell followed by ';' (older copies of the grid): the extra empty cell goes.
        {"Kod;Popis;\r\nK1;a;\r\nK2;;\r\n", {{"Kod", "Popis"}, {"K1", "a"}, {"K2", ""}}, ';'},
        {"a;b\n\n\nc;d\n\n", {{"a", "b"}, {"c", "d"}}, ';'},
        {"jedno\n\"\"\nx\n", {{"jedno"}, {""}, {"x"}}, ';'},
        {"", {}, ';'},
    };
    for (const auto& c : cases) {
        const TCsvTable table = ReadCsvTable(c.Text);
        EXPECT_EQ(table.Rows, c.Rows) << c.Text;
        EXPECT_EQ(table.Separator, c.Separator) << c.Text;
    }
    // Each row is named by the line it begins on.
    EXPECT_EQ(ReadCsvTable("a;b\n\"1\n2\";x\n\ny;z").Lines, (std::vector<size_t>{1, 2, 5}));
    EXPECT_EQ(ReadCsvRecord("7;\"Z;AP\""), (std::vector<std::string>{"7", "Z;AP"}));
}

TEST(CsvReader, RefusesWithLineColumnAndCell) {
    const struct {
        std::string Text;
        std::string Message;
    } cases[] = {
        {"Kod;Popis\nK1;a;b\n",
         "Řádek 2, sloupec 3: buňka \"b\" leží za posledním sloupcem hlavičky (sloupců v hlavičce: "
         "2)"},
        {"Kod;Popis;Cislo\nK1;a\n",
         "Řádek 2, sloupec 3: chybí buňka pole \"Cislo\" (sloupců na řádku: 2, v hlavičce: 3)"},
        {"Kod;Popis\nK1;\"otevřené\n\n",
         "Řádek 2, sloupec 2, pole \"Popis\": uvozovky buňky \"otevřené\\n\\n\" nejsou do konce "
         "dat uzavřeny"},
        {"Kod;Popis\nK1;\"a\"b\n",
         "Řádek 2, sloupec 2, pole \"Popis\": za uzavírací uvozovkou buňky \"a\" stojí \"b\" místo "
         "oddělovače "
         "nebo konce řádku"},
        {std::string("Kod;Po\0pis\n", 11), "Řádek 1, sloupec 2: buňka \"Po\\0\" obsahuje znak NUL"},
        {std::string("Kod;Popis\nK1;x\0y\n", 17),
         "Řádek 2, sloupec 2, pole \"Popis\": buňka \"x\\0\" obsahuje znak NUL"},
        {"Kod;Popis\nK1;Sklad \"Modřice\"\n",
         "Řádek 2, sloupec 2, pole \"Popis\": uvozovka uvnitř buňky \"Sklad \"\", která nezačíná "
         "uvozovkou (celou "
         "buňku dejte do uvozovek a uvozovky v ní zdvojte)"},
        {"a;b\n" + std::string(50, 'x') + ";y;z",
         "Řádek 2, sloupec 3: buňka \"z\" leží za posledním sloupcem hlavičky (sloupců v hlavičce: "
         "2)"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadError(c.Text), c.Message);
    EXPECT_EQ(CsvShownCell(std::string(50, 'x')), std::string(40, 'x') + "…");
    EXPECT_THROW(ReadCsvRecord("a;b\nc"), EProjError);
}

// A wide header over many empty lines (the fuzzer once grew a 40 kB text of them into 400
// million padded cells): empty lines are no rows, and a short row is refused, never padded.
TEST(CsvReader, EmptyLinesUnderAWideHeaderCostNothing) {
    const std::string wide = "Kod" + std::string(19999, ';') + "x";
    EXPECT_EQ(ReadCsvTable(wide + std::string(20000, '\n')).Rows.size(), 1u);
    EXPECT_EQ(ReadError(wide + "\na\n").rfind("Řádek 2, sloupec 2: chybí buňka pole \"", 0), 0u);
}

// Cells from the characters that matter to the dialect, with Czech letters and blanks.
std::string GeneratedCell(std::mt19937& random) {
    static const std::vector<std::string> pieces = {
        ";", "\"", "\t", "\r", "\n", "\r\n", " ", "a", "Ž", "ř", "x y", ",", ".", "\xEF\xBB\xBF"};
    std::string cell;
    const int length = static_cast<int>(random() % 6);
    for (int i = 0; i < length; ++i) cell += pieces[random() % pieces.size()];
    return cell;
}

TEST(CsvRoundTrip, WhatTheWriterWritesTheReaderReadsBackExactly) {
    std::mt19937 random(20260218);
    for (int round = 0; round < 300; ++round) {
        const size_t columns = 1 + random() % 4;
        TRows rows(1 + random() % 5, std::vector<std::string>(columns));
        for (size_t c = 0; c < columns; ++c) rows[0][c] = "Pole" + std::to_string(c);
        for (size_t r = 1; r < rows.size(); ++r)
            for (std::string& cell : rows[r]) cell = GeneratedCell(random);
        for (const char separator : {';', '\t'}) {
            if (separator == '\t' && columns == 1) continue;  // one column decides for ';'
            for (const char* lineEnd : {"\n", "\r\n", "\r"}) {
                const std::string text = Written(
                    rows, {.Separator = separator, .LineEnd = lineEnd, .Bom = round % 2 == 1});
                const TCsvTable table = ReadCsvTable(text);
                EXPECT_EQ(table.Rows, rows) << text;
                EXPECT_EQ(table.Separator, separator) << text;
            }
        }
    }
}

}  // namespace
