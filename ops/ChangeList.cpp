/*
 * Stores each entry as three name indexes and four spans into one shared text buffer, and rebuilds
 * the texts as views on demand. Add appends to the buffer in a fixed order that Truncate relies on
 * to find where an entry's texts begin. WriteCsv reads the entries back through At and Cell, whose
 * column numbers follow kChangeListColumns.
 */
#include "ops/ChangeList.h"

#include <algorithm>
#include <array>

#include "base/Csv.h"

std::string_view TChangeEntry::Cell(int column) const {
    switch (column) {
        case 0:
            return Table;
        case 1:
            return Row;
        case 2:
            return Key;
        case 3:
            return Kind;
        case 4:
            return Field;
        case 5:
            return Old;
        case 6:
            return New;
        default:
            return {};
    }
}

// The offset is taken before appending: "abc" added to a buffer of 10 bytes gives offset 10,
// length 3.
TChangeList::TSpan TChangeList::Store(std::string_view text) {
    const TSpan span{FText.size(), static_cast<std::uint32_t>(text.size())};
    FText.append(text);
    return span;
}

// The names are few (a run's tables and fields, three kinds): a linear search over them costs
// less than hashing each entry's three names.
std::uint32_t TChangeList::Name(std::string_view text, int column) {
    // A reference, so the assignments in the returns below also update the column's cached index.
    // The size check covers the empty list, where the cached 0 points at nothing.
    std::uint32_t& last = FLastName[column];
    if (last < FNames.size() && FNames[last] == text) return last;
    const auto found = std::find(FNames.begin(), FNames.end(), text);
    if (found != FNames.end()) return last = static_cast<std::uint32_t>(found - FNames.begin());
    FNames.emplace_back(text);
    return last = static_cast<std::uint32_t>(FNames.size() - 1);
}

void TChangeList::Add(std::string_view table, std::string_view row, std::string_view key,
                      std::string_view kind, std::string_view field, std::string_view oldValue,
                      std::string_view newValue) {
    TEntry entry;
    entry.Table = Name(table, 0);
    entry.Kind = Name(kind, 1);
    entry.Field = Name(field, 2);
    // Row must be stored first, even when empty: its offset marks the start of the entry's texts
    // for Truncate.
    entry.Row = Store(row);
    entry.Key = Store(key);
    entry.Old = Store(oldValue);
    entry.New = Store(newValue);
    FEntries.push_back(entry);
}

void TChangeList::Clear() {
    FText.clear();
    FEntries.clear();
    FNames.clear();
    // The cached indexes refer to the names just cleared.
    for (std::uint32_t& last : FLastName) last = 0;
}

// Names used only by dropped entries stay in FNames, so the indexes of the kept entries remain
// valid.
void TChangeList::Truncate(std::size_t size) {
    if (size >= FEntries.size()) return;
    // An entry's texts follow those of the entries before it, its row number first.
    FText.resize(FEntries[size].Row.Offset);
    FEntries.resize(size);
}

TChangeEntry TChangeList::At(std::size_t index) const {
    // An index past the end throws std::out_of_range.
    const TEntry& entry = FEntries.at(index);
    return {FNames[entry.Table], Text(entry.Row), Text(entry.Key), FNames[entry.Kind],
            FNames[entry.Field], Text(entry.Old), Text(entry.New)};
}

bool TChangeList::WriteCsv(std::ostream& out, std::string_view lineEnd) const {
    TCsvWriteOptions options;
    options.LineEnd = std::string(lineEnd);
    TCsvWriter writer(out, options);
    std::array<std::string, kChangeListColumnCount> cells;
    for (int column = 0; column < kChangeListColumnCount; ++column)
        cells[column] = kChangeListColumns[column];
    writer.WriteRow(cells);
    // Stops at the first failed write; the cell strings are reused from row to row.
    for (std::size_t index = 0; index < FEntries.size() && writer.Good(); ++index) {
        const TChangeEntry entry = At(index);
        for (int column = 0; column < kChangeListColumnCount; ++column)
            cells[column].assign(entry.Cell(column));
        writer.WriteRow(cells);
    }
    return writer.Good();
}
