#pragma once
// TChangeList: every field change of a run, one entry per changed field, as the user checks them
// before a real run ("Náhled změn") and as `--changes FILE` writes them: the table, the row
// (its number), the row's key, the kind of change, the field and its value before and after, all
// as texts in the form a table dump prints them.
//
// A run of a year's invoices changes a million fields, so the entries are not a million strings:
// their texts sit end to end in one buffer and an entry is a handful of offsets into it; the
// table names, kinds and field names, few and repeated, are kept once each.
//
// Thread contract: one thread at a time; a finished list may be read by any thread.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The CSV header of the list, in the program's dialect (base/Csv.h).
inline constexpr const char* kChangeListColumns[] = {"Tabulka", "Řádek",   "Klíč", "Druh",
                                                     "Pole",    "Původní", "Nová"};
inline constexpr int kChangeListColumnCount = 7;

// One entry as texts; the views point into the list and stay valid until it changes.
struct TChangeEntry {
    std::string_view Table;
    std::string_view Row;
    std::string_view Key;
    std::string_view Kind;
    std::string_view Field;
    std::string_view Old;
    std::string_view New;

    std::string_view Cell(int column) const;
};

class TChangeList {
public:
    void Add(std::string_view table, std::string_view row, std::string_view key,
             std::string_view kind, std::string_view field, std::string_view oldValue,
             std::string_view newValue);
    void Clear();
    // Keeps the first `size` entries.
    void Truncate(std::size_t size);

    std::size_t Size() const { return FEntries.size(); }
    bool Empty() const { return FEntries.empty(); }
    TChangeEntry At(std::size_t index) const;

    // The header and every entry as CSV (base/Csv.h's dialect) to `out`; false when the stream
    // failed.
    bool WriteCsv(std::ostream& out, std::string_view lineEnd = "\n") const;

private:
    // A text of the buffer: its offset and length.
    struct TSpan {
        std::uint64_t Offset = 0;
        std::uint32_t Length = 0;
    };
    struct TEntry {
        std::uint32_t Table = 0;  // into FNames
        std::uint32_t Kind = 0;   // into FNames
        std::uint32_t Field = 0;  // into FNames
        TSpan Row, Key, Old, New;
    };

    TSpan Store(std::string_view text);
    std::uint32_t Name(std::string_view text, int column);
    std::string_view Text(TSpan span) const {
        return std::string_view(FText).substr(span.Offset, span.Length);
    }

    std::string FText;
    std::vector<TEntry> FEntries;
    std::vector<std::string> FNames;
    // The last name each of the three name columns found: a run's entries mostly repeat the
    // entry before in table and kind, so most look-ups end at the first compare.
    std::uint32_t FLastName[3] = {0, 0, 0};
};
