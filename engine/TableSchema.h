#pragma once
// The table-file format as the engine sees it (docs/table-files.md describes it for people):
// the names of its SQL objects, reading and checking a file's field and index definitions, and
// the conversion of field values between Variants and what the file stores.
//
// Thread contract: plain functions and values; no shared state.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "contract/Variant.h"
#include "contract/mon2kdbe_TLB.h"
#include "engine/Sqlite.h"
#include "engine/TableFile.h"

inline constexpr int kTableFileApplicationId = 0x4D533354;  // "MS3T"
inline constexpr int kTableFileFormatVersion = 1;
inline constexpr const char* kDataTable = "data";
inline constexpr const char* kFieldsTable = "fields";
inline constexpr const char* kIndexFieldsTable = "index_fields";
// Longer than any field name may be, so it never meets one.
inline constexpr const char* kRowNumberColumn = "_RowNumber_";
inline constexpr size_t kMaxFieldNameLength = 10;
inline constexpr int kMaxIndexedFieldNumber = 254;

// One stored value as SQLite gives it back: SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT (also
// used for blobs) or SQLITE_NULL.
struct TCell {
    int Type = SQLITE_NULL;
    int64_t I = 0;
    double D = 0;
    std::string S;

    void Load(sqlite3_stmt* statement, int column);
    // `held`: the cell's text stays as it is until the statement is reset, so SQLite reads it
    // where it lies instead of copying it.
    void Bind(sqlite3_stmt* statement, int index, bool held = false) const;
    bool operator==(const TCell& other) const;
};

// A file that is no table file (or not one of this format version): "Není tabulkový soubor:
// <path> (<reason>)".
class ENotATableFile : public EOleException {
public:
    using EOleException::EOleException;
};

struct TTableSchema {
    std::vector<TFieldDef> Fields;
    std::vector<std::vector<int>> Indexes;  // field numbers, in index order

    // Exact name first, then without regard to ASCII case (blanks always count); -1 if none.
    int FieldNumber(std::string_view name) const;
    void BuildLookup();

private:
    std::unordered_map<std::string, int> FExact;
    std::unordered_map<std::string, int> FFolded;
};

// Checks a definition for CreateTableFile; throws Exception naming the path and the fault.
void ValidateTableDef(const TTableDef& def, const std::string& path);
// Reads and checks the definitions of an open table file; a file that does not follow the
// format throws ENotATableFile.
TTableSchema ReadTableSchema(TSqliteDb& db);
// ReadTableSchema once per program and file: the definitions read for the file before, as long
// as it is the same file (device, inode and status-change time) with the same schema cookie,
// identification and format version; read afresh otherwise. Safe from any thread.
std::shared_ptr<const TTableSchema> SharedTableSchema(TSqliteDb& db);

bool IsFieldType(char type);
bool IsIntegerType(char type);
// SQL column definition for a field: quoted name, storage type, NOT NULL and the blank default.
std::string ColumnDefinition(const TFieldDef& field);

// A value for a field as the file stores it. Text is cut to the field's size unless `forKey`
// (keys are compared, not stored). Throws EOleException naming the field and the table file
// when the value does not convert or does not fit.
TCell ValueToCell(const TFieldDef& field, const Variant& value, bool forKey,
                  const std::string& path);
// The stored text of a date (yyyy-mm-dd, 10 characters) and of a time of day (hh:mm:ss.zzz, 12
// characters) written into `out`; false when a part does not fit those widths (a year before 1
// or after 9999), for the general conversion to write or refuse.
bool PutDateText(char* out, TDateTime day);
bool PutTimeText(char* out, TDateTime value);
// The stored value as the engine gives it out: blank dates and times are the empty value.
Variant CellToValue(const TFieldDef& field, const TCell& cell, const std::string& path);

// The value CellToValue gives, as a view into the cell, for the values a table file normally
// holds; false when CellToValue has to convert (or would raise), so that the caller goes there.
bool CellToView(const TFieldDef& field, const TCell& cell, TFieldValueView& view);

// The braced upper-case form of a Guid given with or without braces in any case; false for
// anything else.
bool NormaliseGuid(std::string_view text, std::string& result);
