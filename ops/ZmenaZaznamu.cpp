// Record change from CSV data: each data row is sought by its key in the index on the key
// columns' fields and, when found, gets every value column's value, one row posted at a time.
// Every cell is converted to its field's type before the first row is sought, so that a cell
// the field cannot hold stops the run before anything changed; only a failure of the engine
// itself can still stop it between two rows.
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
#include "ops/FieldCsv.h"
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

// A field named by two columns would let the later one win unseen.
void RefuseRepeatedFields(const std::vector<TMoneyField*>& fields) {
    for (size_t c = 0; c < fields.size(); ++c)
        for (size_t earlier = 0; earlier < c; ++earlier)
            if (fields[earlier] == fields[c])
                ProjError(
                    Format("Řádek 1, sloupec %d: pole \"%s\" je v hlavičce podruhé "
                           "(poprvé ve sloupci %d)",
                           {c + 1, fields[c]->Name(), earlier + 1}));
}

// One data row with every cell converted, ready to be sought and written.
struct TConvertedRow {
    size_t Row = 0;
    std::string KeyText;  // the key entries as given, each followed by ';'
    std::vector<Variant> Keys, Values;
};

class TRowConverter {
public:
    TRowConverter(const std::vector<TMoneyField*>& keys, const std::vector<TMoneyField*>& values,
                  const std::vector<size_t>& lines)
        : FKeys(keys), FValues(values), FLines(lines) {}

    TConvertedRow Convert(const TStringsArray& keyColumns, const TStringsArray& valueColumns,
                          size_t row) const {
        TConvertedRow converted;
        converted.Row = row;
        for (size_t k = 0; k < FKeys.size(); ++k) {
            const std::string& entry = Entry(keyColumns[k], row);
            converted.Keys.push_back(Cell(*FKeys[k], entry, row, k));
            converted.KeyText += entry + ';';
        }
        for (size_t v = 0; v < FValues.size(); ++v)
            converted.Values.push_back(
                Cell(*FValues[v], Entry(valueColumns[v], row), row, FKeys.size() + v));
        return converted;
    }
    // The line of the input on which data row `row` began.
    size_t Line(size_t row) const { return row < FLines.size() ? FLines[row] : row + 1; }

private:
    Variant Cell(const TMoneyField& field, const std::string& entry, size_t row,
                 size_t column) const {
        try {
            return FieldCsvValue(field, entry);
        } catch (const Exception& e) {
            ProjError(Format("Řádek %d, sloupec %d, pole \"%s\": %s",
                             {Line(row), column + 1, field.Name(), e.what()}));
        }
    }

    const std::vector<TMoneyField*>& FKeys;
    const std::vector<TMoneyField*>& FValues;
    const std::vector<size_t>& FLines;
};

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

TStringsArray CsvColumns(const TCsvTable& table) {
    const size_t columns = table.Rows.empty() ? 0 : table.Rows.front().size();
    TStringsArray result(columns);
    for (std::vector<std::string>& column : result) column.reserve(table.Rows.size());
    for (const std::vector<std::string>& row : table.Rows)
        for (size_t c = 0; c < columns; ++c) result[c].push_back(row[c]);
    return result;
}

void TMoneyS3Agenda::ZmenaZaznamu(const std::string& tabulka, bool rok,
                                  const TStringsArray& keyColumns,
                                  const TStringsArray& valueColumns,
                                  const std::vector<size_t>& lines) const {
    const TRunRecord record(*this, "ZmenaZaznamu", "Změna záznamů");
    if (keyColumns.empty() || valueColumns.empty()) ProjError("Počet primárních klíčů mimo rozsah");
    std::unique_ptr<TMoneyTable> table = OpenAgendaTable(tabulka, rok ? FRok : std::string());
    table->Open();
    const std::vector<TMoneyField*> keys = ColumnFields(*table, tabulka, keyColumns, 0);
    const std::vector<TMoneyField*> values =
        ColumnFields(*table, tabulka, valueColumns, keyColumns.size());
    std::vector<TMoneyField*> all = keys;
    all.insert(all.end(), values.begin(), values.end());
    RefuseRepeatedFields(all);
    CheckRunWrites({table.get()});
    std::string indexNames;
    for (const std::vector<std::string>& column : keyColumns)
        indexNames += (indexNames.empty() ? "" : ";") + column.front();
    try {
        table->SetIndexFieldNames(indexNames);
    } catch (const EBFError& e) {
        throw Exception(
            Format("Pole %s netvoří index tabulky %s (%s)", {indexNames, tabulka, e.what()}));
    }

    const TRowConverter converter(keys, values, lines);
    std::vector<TConvertedRow> rows;
    const std::vector<std::string>& firstKey = keyColumns.front();
    for (size_t r = 1; r < firstKey.size(); ++r)
        if (!TrimControls(firstKey[r]).empty())
            rows.push_back(converter.Convert(keyColumns, valueColumns, r));

    int found = 0;
    int notFound = 0;
    for (const TConvertedRow& row : rows) {
        BetweenDocuments();
        DocumentSelected();
        table->StartKeyEntry();
        for (size_t k = 0; k < keys.size(); ++k) keys[k]->SetValue(row.Keys[k]);
        table->SetKeyEntryFieldCount(static_cast<int>(keys.size()));
        if (!table->SeekKeyEntry()) {
            ++notFound;
            LogLine(1, Format("Nenalezeno: %s", {row.KeyText}));
            continue;
        }
        ++found;
        LogLine(1, Format("Nalezeno: %s", {row.KeyText}));
        TRowEdit edit = EditRow(*table);
        for (size_t v = 0; v < values.size(); ++v) values[v]->SetValue(row.Values[v]);
        try {
            edit.Finish();
        } catch (const Exception& e) {
            throw Exception(Format("Řádek %d: záznam s klíčem %s nelze uložit (%s)",
                                   {converter.Line(row.Row), row.KeyText, e.what()}));
        }
    }
    LogLine(1, Format("Nalezeno: %d, Nenalezeno: %d", {found, notFound}));
}
