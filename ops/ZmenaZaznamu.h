#pragma once
// Record change from CSV data (TMoneyS3Agenda::ZmenaZaznamu): rows of any table of the agenda
// or of its working year, found by the values of their key columns, get the values of the other
// columns. The data come as columns of text, entry 0 of each being a field name (the CSV
// header) and entry r the text of data row r; the window takes them from its grid, the command
// line from a file of ';'-separated lines.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One string list per column, each holding the column's entries from the header row down.
using TStringsArray = std::vector<std::vector<std::string>>;

struct TZmenaZaznamuData {
    // The table's name without extension ("Adresar"), as typed; the check trims it.
    std::string Tabulka;
    // The table of the working year (ticked "Rok"); otherwise the table of the agenda folder.
    bool Rok = true;
    // How many leading columns form the key.
    int PocetPK = 1;
    // Every column as entered, key columns first.
    TStringsArray Columns;
    // Filled by the check: the first PocetPK columns and the others, each as long as the
    // longest column (missing entries empty).
    TStringsArray KeyColumns;
    TStringsArray ValueColumns;
};

// Refuses a column without a field name ("Prazdný název pole"), a key count that leaves no
// value column ("Počet primárních klíčů mimo rozsah"), and a table name that is empty or could
// reach a file outside the agenda or year folder (a path separator, "..", a control
// character); then splits the columns into key and value columns.
void CheckZmenaZaznamu(TZmenaZaznamuData& data);

// The fields of one CSV line as the grid's paste takes them: the line with one separator
// appended is cut at each separator while more than one character is left, so "a;b;" gives a
// and b, "a;;" gives a and an empty field, and an empty line gives nothing.
std::vector<std::string> SplitCsvFields(std::string_view line, char separator);

// The columns of a CSV text as the grid holds it after a paste: line n (LF, CR LF or CR ends a
// line; a final line break adds none) is row n, every column as long as the text has lines,
// missing cells empty. Raises EProjError (CheckCsvCells) when the text asks for too many cells.
TStringsArray CsvColumns(std::string_view text, char separator);

// Cells that the grid may hold beyond one per character of the text.
inline constexpr size_t kCsvCellMargin = 1000000;

// Lines shorter than the longest are padded with empty cells, so a short text of many empty
// lines under one long line asks for rows x columns cells: 40 kB of text for 400 million. A text
// whose lines are as long as each other never has more cells than characters; beyond that and
// kCsvCellMargin (ordinary ragged data), raises EProjError instead of running out of memory.
void CheckCsvCells(size_t rows, size_t columns, size_t textSize);
