#pragma once
// Record change from CSV data (TMoneyS3Agenda::ZmenaZaznamu): rows of any table of the agenda
// or of its working year, found by the values of their key columns, get the values of the other
// columns. The data come as columns of text, entry 0 of each being a field name (the CSV
// header) and entry r the text of data row r; the window takes them from its grid, the command
// line from a file; both read the text with the one CSV reader (base/Csv.h).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/Csv.h"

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
    // The line of the input on which each row began (entry 0: the header's); empty for the
    // grid, whose row r is line r + 1.
    std::vector<size_t> Lines;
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

// The columns of a table read from delimited text (ReadCsvTable): column c holds cell c of every
// row, the header's first.
TStringsArray CsvColumns(const TCsvTable& table);
