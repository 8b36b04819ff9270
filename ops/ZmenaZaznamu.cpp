// Record change from CSV data: each data row is sought by its key in the index on the key
// columns' fields and, when found, gets every value column's text, one row posted at a time (no
// transaction: an error stops the run with the rows before it changed and the rest untouched).
//
// The field names come from the user. They reach the table only through FieldNamed, which knows
// nothing but the table's own fields, so a name that is not a field of the table (a quote, a
// separator, a piece of SQL in it) is refused before any row is read.

#include "ops/ZmenaZaznamu.h"

#include <algorithm>

#include "base/AuxProj.h"
#include "base/Format.h"
#include "money/DBMoney.h"
#include "money/RowEdit.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/RunRecord.h"

namespace {

// The field that column `column` (0-based, key columns first) names in its header cell.
TMoneyField& ColumnField(const TMoneyTable& table, const std::string& tabulka,
                         const std::string& name, size_t column) {
    if (TMoneyField* field = table.FindField(name)) return *field;
    ProjError(Format("Sloupec %d: pole \"%s\" v tabulce %s není",
                     {static_cast<int>(column + 1), name, tabulka}));
}

std::vector<TMoneyField*> ColumnFields(const TMoneyTable& table, const std::string& tabulka,
                                       const TStringsArray& columns, size_t firstColumn) {
    std::vector<TMoneyField*> fields;
    for (size_t c = 0; c < columns.size(); ++c)
        fields.push_back(&ColumnField(table, tabulka, columns[c].front(), firstColumn + c));
    return fields;
}

// Entry `row` of a column; a column shorter than the key column reads as empty there.
const std::string& Entry(const std::vector<std::string>& column, size_t row) {
    static const std::string empty;
    return row < column.size() ? column[row] : empty;
}

// Runs `assign`; an error of the table layer comes back as a Czech message that names the row
// of the data, the field and the value, with the table layer's own text in parentheses.
template <class TAssign>
void Assign(size_t row, const TMoneyField& field, const std::string& value, const char* what,
            TAssign assign) {
    try {
        assign();
    } catch (const Exception& e) {
        throw Exception(Format("Datový řádek %d: %s \"%s\" nelze dosadit do pole \"%s\" (%s)",
                               {static_cast<int>(row), what, value, field.Name(), e.what()}));
    }
}

}  // namespace

void CheckZmenaZaznamu(TZmenaZaznamuData& data) {
    for (const std::vector<std::string>& column : data.Columns)
        if (column.empty() || TrimSpaces(column.front()).empty()) ProjError("Prazdný název pole");
    if (data.PocetPK < 1 || data.PocetPK > static_cast<int>(data.Columns.size()) - 1)
        ProjError("Počet primárních klíčů mimo rozsah");

    data.Tabulka = TrimSpaces(data.Tabulka);
    if (data.Tabulka.empty()) ProjError("Není zadána tabulka");
    // The name becomes a file name inside the agenda or year folder and must stay there.
    const bool unsafe = data.Tabulka.find_first_of("/\\:") != std::string::npos ||
                        data.Tabulka.find("..") != std::string::npos || data.Tabulka == "." ||
                        std::any_of(data.Tabulka.begin(), data.Tabulka.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 32; });
    if (unsafe)
        ProjError("Neplatný název tabulky \"" + data.Tabulka +
                  "\": zadejte jen název tabulky, bez cesty");

    size_t rows = 0;
    for (const std::vector<std::string>& column : data.Columns)
        rows = std::max(rows, column.size());
    data.KeyColumns.clear();
    data.ValueColumns.clear();
    for (size_t c = 0; c < data.Columns.size(); ++c) {
        std::vector<std::string> column = data.Columns[c];
        column.resize(rows);
        (static_cast<int>(c) < data.PocetPK ? data.KeyColumns : data.ValueColumns)
            .push_back(std::move(column));
    }
}

std::vector<std::string> SplitCsvFields(std::string_view line, char separator) {
    std::vector<std::string> fields;
    std::string rest(line);
    rest += separator;
    size_t start = 0;
    while (rest.size() - start > 1) {
        const size_t at = rest.find(separator, start);
        fields.emplace_back(rest, start, at - start);
        start = at + 1;
    }
    return fields;
}

void CheckCsvCells(size_t rows, size_t columns, size_t textSize) {
    const size_t limit = textSize + kCsvCellMargin;
    if (columns != 0 && rows > limit / columns)
        ProjError(
            Format("Data CSV mají %d řádků a nejdelší z nich %d polí: doplnit kratší řádky "
                   "prázdnými poli by zabralo příliš mnoho paměti",
                   {rows, columns}));
}

TStringsArray CsvColumns(std::string_view text, char separator) {
    std::vector<std::vector<std::string>> rows;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        rows.push_back(SplitCsvFields(text.substr(start, end - start), separator));
        const bool crlf = end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n';
        start = end + (crlf ? 2 : 1);
    }
    size_t columns = 0;
    for (const auto& row : rows) columns = std::max(columns, row.size());
    CheckCsvCells(rows.size(), columns, text.size());
    TStringsArray result(columns, std::vector<std::string>(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) result[c][r] = std::move(rows[r][c]);
    return result;
}

void TMoneyS3Agenda::ZmenaZaznamu(const std::string& tabulka, bool rok,
                                  const TStringsArray& keyColumns,
                                  const TStringsArray& valueColumns) const {
    const TRunRecord record(*this, "ZmenaZaznamu", "Změna záznamů");
    if (keyColumns.empty() || valueColumns.empty()) ProjError("Počet primárních klíčů mimo rozsah");
    std::unique_ptr<TMoneyTable> table = OpenAgendaTable(tabulka, rok ? FRok : std::string());
    table->Open();
    const std::vector<TMoneyField*> keys = ColumnFields(*table, tabulka, keyColumns, 0);
    const std::vector<TMoneyField*> values =
        ColumnFields(*table, tabulka, valueColumns, keyColumns.size());
    std::string indexNames;
    for (const std::vector<std::string>& column : keyColumns)
        indexNames += (indexNames.empty() ? "" : ";") + column.front();
    try {
        table->SetIndexFieldNames(indexNames);
    } catch (const EBFError& e) {
        throw Exception(
            Format("Pole %s netvoří index tabulky %s (%s)", {indexNames, tabulka, e.what()}));
    }

    int found = 0;
    int notFound = 0;
    const std::vector<std::string>& firstKey = keyColumns.front();
    for (size_t r = 1; r < firstKey.size(); ++r) {
        if (TrimControls(firstKey[r]).empty()) continue;
        BetweenDocuments();
        DocumentSelected();
        std::string keyText;
        table->StartKeyEntry();
        for (size_t k = 0; k < keys.size(); ++k) {
            const std::string& entry = Entry(keyColumns[k], r);
            Assign(r, *keys[k], entry, "klíč", [&] { keys[k]->SetText(entry); });
            keyText += entry + ';';
        }
        table->SetKeyEntryFieldCount(static_cast<int>(keys.size()));
        if (!table->SeekKeyEntry()) {
            ++notFound;
            LogLine(1, Format("Nenalezeno: %s", {keyText}));
            continue;
        }
        ++found;
        LogLine(1, Format("Nalezeno: %s", {keyText}));
        TRowEdit edit = EditRow(*table);
        for (size_t v = 0; v < values.size(); ++v) {
            const std::string& entry = Entry(valueColumns[v], r);
            Assign(r, *values[v], entry, "hodnotu", [&] { values[v]->SetText(entry); });
        }
        try {
            edit.Finish();
        } catch (const Exception& e) {
            throw Exception(Format("Datový řádek %d: záznam s klíčem %s nelze uložit (%s)",
                                   {static_cast<int>(r), keyText, e.what()}));
        }
    }
    LogLine(1, Format("Nalezeno: %d, Nenalezeno: %d", {found, notFound}));
}
