/*
 * Reads and checks the definitions kept in a table file, and converts field values to the cells
 * the file stores and back. SharedTableSchema answers from a process-wide cache under a mutex, or
 * else runs ReadTableSchema, whose steps build on each other: file identity, fields, data columns,
 * then indexes. ValidateTableDef holds a new definition to the same name, size and index rules,
 * and ColumnDefinition gives columns that the reading checks accept. Values travel by the field's
 * type letter: ValueToCell then TCell::Bind on the way in, TCell::Load then CellToValue or
 * CellToView on the way out. Dates and times are stored as fixed-width ISO text, with empty text
 * for a blank.
 */
#include "engine/TableSchema.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "base/Exception.h"
#include "base/Text.h"
#include "contract/mon2kdbe_TLB.h"

namespace {

// A letter added here also needs its case in ConvertValue, whose default refuses the value.
// ColumnDefinition, CellToValue and CellToView would treat it as text unless told otherwise.
constexpr std::string_view kFieldTypes = "BCDEGILMRTUVWYZ";

// The duplicate checks and the lookup in TTableSchema must fold names the same way. That is what
// guarantees that a folded name leads to one field at most.
std::string FoldAscii(std::string_view text) {
    return LowerAscii(text);
}

// Empty when the name may be a field name, else why not.
std::string NameFault(std::string_view name) {
    // A name made of spaces alone counts as empty.
    if (name.empty() || name.find_first_not_of(' ') == std::string_view::npos)
        return "prázdný název";
    if (!IsValidUtf8(name)) return "název není platné UTF-8";
    // The limit counts characters, not bytes, so the check for valid UTF-8 has to come first.
    if (Utf8Length(name) > kMaxFieldNameLength) return "název delší než 10 znaků";
    // The bytes are taken as unsigned: parts of multi-byte characters (0x80 and up) would be
    // negative in a signed char and be refused as control characters.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) return "řídicí znak v názvu";
        if (c == '+' || c == ';' || c == '[') return "název obsahuje '+', ';' nebo '['";
    }
    return {};
}

// Has an exception type of its own so that ReadTableSchema can let the precise reason through and
// reword only the other errors.
[[noreturn]] void NotATableFile(const std::string& path, const std::string& reason) {
    throw ENotATableFile("Není tabulkový soubor: " + path + " (" + reason + ")");
}

int64_t PragmaInt(TSqliteDb& db, const char* sql) {
    TStatement statement(db, sql);
    return statement.Step() ? statement.Int(0) : 0;
}

// Each row's position must equal the number of fields read so far, so positions run 0, 1, 2 and a
// field's index in the vector is its position. Positions 0, 2 fail at the second row, and so do 0,
// 0.
std::vector<TFieldDef> ReadFields(TSqliteDb& db) {
    std::vector<TFieldDef> fields;
    TStatement query(db, std::string("SELECT \"position\", \"name\", \"type\", \"size\" FROM ") +
                             QuoteIdentifier(kFieldsTable) + " ORDER BY \"position\"");
    while (query.Step()) {
        sqlite3_stmt* s = query.Handle();
        // The column types are asked for before Text and Int read those columns, because SQLite
        // leaves sqlite3_column_type undefined once a value has been converted.
        if (sqlite3_column_type(s, 1) != SQLITE_TEXT || sqlite3_column_type(s, 2) != SQLITE_TEXT ||
            sqlite3_column_type(s, 3) != SQLITE_INTEGER || query.Int(0) != int64_t(fields.size()))
            NotATableFile(db.PathText(), "definice polí nejdou po sobě nebo mají chybný typ");
        std::string type = query.Text(2);
        int64_t size = query.Int(3);
        if (type.size() != 1 || !IsFieldType(type[0]))
            NotATableFile(db.PathText(), "neznámý typ pole '" + type + "'");
        // The range also makes the cast to int below lossless.
        if (size < 0 || size > 65535) NotATableFile(db.PathText(), "velikost pole mimo rozsah");
        fields.push_back({query.Text(1), type[0], static_cast<int>(size)});
    }
    return fields;
}

void CheckFieldNames(const std::vector<TFieldDef>& fields, const std::string& path) {
    if (fields.empty()) NotATableFile(path, "žádná pole");
    // Names that differ only in case are duplicates: with both "Kod" and "KOD" a lookup by folded
    // name would be ambiguous.
    std::set<std::string> seen;
    for (const TFieldDef& field : fields) {
        std::string fault = NameFault(field.Name);
        if (!fault.empty()) NotATableFile(path, "pole '" + field.Name + "': " + fault);
        if (!seen.insert(FoldAscii(field.Name)).second)
            NotATableFile(path, "pole '" + field.Name + "' je definováno dvakrát");
    }
}

// The data table must hold the row number and then exactly the fields, in order, none NULL.
void CheckDataColumns(TSqliteDb& db, const std::vector<TFieldDef>& fields) {
    // table_xinfo also lists hidden and generated columns, which table_info may leave out, so an
    // extra column of that kind is noticed too. Result columns 1, 3 and 5 are the name, the NOT
    // NULL flag and the place in the primary key, counted from 1.
    TStatement info(db, "PRAGMA table_xinfo(" + QuoteIdentifier(kDataTable) + ")");
    // Column 0 is the row number and column k belongs to fields[k - 1]. With 3 fields the last
    // good column is 3; a column 4 is refused by the size test before fields[3] would be read.
    size_t column = 0;
    while (info.Step()) {
        std::string name = info.Text(1);
        int64_t notNull = info.Int(3), primaryKey = info.Int(5);
        if (column == 0) {
            if (name != kRowNumberColumn || primaryKey != 1)
                NotATableFile(db.PathText(), "tabulka data nezačíná číslem řádku");
        } else if (column > fields.size() || name != fields[column - 1].Name) {
            NotATableFile(db.PathText(), "sloupce tabulky data neodpovídají polím");
        } else if (notNull != 1) {
            NotATableFile(db.PathText(), "sloupec '" + name + "' připouští NULL");
        }
        ++column;
    }
    if (column != fields.size() + 1)
        NotATableFile(db.PathText(), "sloupce tabulky data neodpovídají polím");
}

// Returns each index as a list of field positions, in the order of its key. Needs schema.Fields to
// be filled; the lookup maps are not built yet, so names are searched for directly.
std::vector<std::vector<int>> ReadIndexes(TSqliteDb& db, const TTableSchema& schema) {
    std::vector<std::vector<int>> indexes;
    TStatement query(db, std::string("SELECT \"index_no\", \"seq\", \"field\" FROM ") +
                             QuoteIdentifier(kIndexFieldsTable) +
                             " ORDER BY \"index_no\", \"seq\"");
    while (query.Step()) {
        int64_t number = query.Int(0), seq = query.Int(1);
        std::string name = query.Text(2);
        // A number equal to the count of indexes opens the next one; after that the row must
        // belong to the last index and carry its next seq. Rows (0,0), (0,1), (1,0) give two
        // indexes, while (2,0) straight after index 0 is a gap and is refused.
        if (number == int64_t(indexes.size())) indexes.emplace_back();
        if (number != int64_t(indexes.size()) - 1 || seq != int64_t(indexes.back().size()))
            NotATableFile(db.PathText(), "definice indexů nejdou po sobě");
        int field = -1;
        // Compares names exactly, without folding: the stored definition must spell the field as
        // the field table does.
        for (size_t i = 0; i < schema.Fields.size(); ++i)
            if (schema.Fields[i].Name == name) field = static_cast<int>(i);
        if (field < 0) NotATableFile(db.PathText(), "index na neznámém poli '" + name + "'");
        if (field > kMaxIndexedFieldNumber)
            NotATableFile(db.PathText(), "index na poli za 255. polem");
        // Indexes are short lists, so a plain search for a repeated field is enough.
        for (int other : indexes.back())
            if (other == field)
                NotATableFile(db.PathText(), "pole '" + name + "' je v indexu dvakrát");
        indexes.back().push_back(field);
    }
    return indexes;
}

// Reads exactly `count` digits and accepts no sign or space. From "2024-05-17", at 5 and count 2,
// it gives 5. `value` may already be changed when it returns false, so callers use it only after
// success.
bool ParseDigits(std::string_view text, size_t at, size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// "yyyy-mm-dd", optionally followed by a time that is ignored.
bool ParseIsoDate(std::string_view text, TDateTime& result) {
    int y = 0, m = 0, d = 0;
    // The length is tested first, as the separators are read by position.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') return false;
    if (!ParseDigits(text, 0, 4, y) || !ParseDigits(text, 5, 2, m) || !ParseDigits(text, 8, 2, d))
        return false;
    return TryEncodeDate(y, m, d, result);
}

// "hh:mm", "hh:mm:ss" or "hh:mm:ss.sss".
bool ParseIsoTime(std::string_view text, TDateTime& result) {
    int h = 0, mi = 0, s = 0, ms = 0;
    if (text.size() < 5 || text[2] != ':' || !ParseDigits(text, 0, 2, h) ||
        !ParseDigits(text, 3, 2, mi))
        return false;
    if (text.size() >= 8 && (text[5] != ':' || !ParseDigits(text, 6, 2, s))) return false;
    if (text.size() >= 12 && (text[8] != '.' || !ParseDigits(text, 9, 3, ms))) return false;
    // Only the three full lengths pass. "08:15:30.2" has 10 characters: it gets through the tests
    // for minutes and seconds, is too short for the test of milliseconds, and is refused here
    // instead of losing its fraction.
    if (text.size() != 5 && text.size() != 8 && text.size() != 12) return false;
    // Two digits can hold up to 99, so the ranges are checked before EncodeTime. Hour 24 and
    // second 60 are refused.
    if (h > 23 || mi > 59 || s > 59) return false;
    result = EncodeTime(h, mi, s, ms);
    return true;
}

TCell IntegerCell(int64_t value) {
    TCell cell;
    cell.Type = SQLITE_INTEGER;
    cell.I = value;
    return cell;
}

TCell TextCell(std::string value) {
    TCell cell;
    cell.Type = SQLITE_TEXT;
    cell.S = std::move(value);
    return cell;
}

TCell DoubleCell(double value) {
    TCell cell;
    cell.Type = SQLITE_FLOAT;
    cell.D = value;
    return cell;
}

// PutDateText writes no terminating zero, so the length is given explicitly. The printf form
// serves only values that the fixed-width writer declines.
std::string DateText(TDateTime value) {
    char buffer[16];
    if (PutDateText(buffer, value)) return std::string(buffer, 10);
    TCalendarDate date = DecodeDate(value);
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.Year, date.Month, date.Day);
    return buffer;
}

// Works like DateText, with the 12 characters of "hh:mm:ss.mmm".
std::string TimeText(TDateTime value) {
    char buffer[16];
    if (PutTimeText(buffer, value)) return std::string(buffer, 12);
    TTimeOfDay time = DecodeTime(value);
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", time.Hour, time.Minute, time.Second,
                  time.Millisecond);
    return buffer;
}

// Serves both directions: CellToValue also uses it to report a stored value that it cannot read
// back.
[[noreturn]] void CannotStore(const TFieldDef& field, const std::string& path,
                              const std::string& reason) {
    throw EOleException("Pole '" + field.Name + "' tabulkového souboru " + path + ": " + reason);
}

// A number outside the field's range is refused, never cut to fit: 40000 fails for type 'I' (up to
// 32767) and passes for 'V' (up to 65535).
TCell RangedInteger(const TFieldDef& field, const Variant& value, int64_t low, int64_t high,
                    const std::string& path) {
    int64_t number = value.AsInteger();
    if (number < low || number > high)
        CannotStore(field, path, "hodnota " + std::to_string(number) + " je mimo rozsah");
    return IntegerCell(number);
}

// Gives the cell in the one form the file keeps for the field's type, so that equal values compare
// equal as stored. `forKey` matters for types 'C' and 'U' only: a key stays whole. In a field of
// size 4 the key "abcdef" is not shortened to "abcd", which would match a different stored value.
// Conversion errors of Variant pass through to ValueToCell, which adds the field's name.
TCell ConvertValue(const TFieldDef& field, const Variant& value, bool forKey,
                   const std::string& path) {
    switch (field.Type) {
        case 'B':
            return IntegerCell(value.AsBoolean() ? 1 : 0);
        case 'I':
            return RangedInteger(field, value, -32768, 32767, path);
        case 'L':
            return RangedInteger(field, value, INT32_MIN, INT32_MAX, path);
        case 'V':
        case 'W':
            return RangedInteger(field, value, 0, 65535, path);
        case 'E':
        case 'R': {
            double number = value.AsDouble();
            // SQLite stores a NaN as NULL, which the NOT NULL column would refuse with an error
            // that says less.
            if (!std::isfinite(number)) CannotStore(field, path, "hodnota není konečné číslo");
            return DoubleCell(number);
        }
        case 'C':
        case 'U': {
            // Size 0 means no limit. Text that is too long for the field is cut to its size, not
            // reported.
            std::string text = value.AsText();
            // No more bytes than the size allows characters: nothing to cut.
            if (!forKey && field.Size > 0 && text.size() > static_cast<size_t>(field.Size))
                text = Utf8Left(text, static_cast<size_t>(field.Size));
            return TextCell(std::move(text));
        }
        case 'M':
            return TextCell(value.AsText());
        case 'G': {
            std::string text = value.AsText(), guid;
            // Empty text is the blank Guid; any other text is stored in the single form
            // NormaliseGuid gives, so case and braces make no difference to comparisons.
            if (text.empty()) return TextCell({});
            if (!NormaliseGuid(text, guid)) CannotStore(field, path, "'" + text + "' není Guid");
            return TextCell(guid);
        }
        case 'D':
        case 'Z': {
            // Blanks are sorted out before AsDate is asked to convert anything.
            if (value.IsEmpty()) return TextCell({});
            if (value.Type() == TVarType::vtText && value.AsText().empty()) return TextCell({});
            TDateTime day = DateOf(value.AsDate());
            if (day == 0) return TextCell({});  // day 0 is the empty date
            TCalendarDate date = DecodeDate(day);
            // ParseIsoDate reads a year of exactly four digits, so a year outside this range could
            // not be read back.
            if (date.Year < 1 || date.Year > 9999) CannotStore(field, path, "datum je mimo rozsah");
            return TextCell(DateText(day));
        }
        case 'T':
        case 'Y': {
            if (value.IsEmpty()) return TextCell({});
            if (value.Type() == TVarType::vtText) {
                std::string text = value.AsText();
                TDateTime time = 0;
                if (text.empty()) return TextCell({});
                // ISO text is tried first and rewritten in full: "08:15" is stored as
                // "08:15:00.000". Text in another form is left to the Variant's own conversion
                // below.
                if (ParseIsoTime(text, time)) return TextCell(TimeText(time));
            }
            // Time 0 is midnight and is stored as "00:00:00.000"; unlike day 0 of a date, it is
            // not a blank.
            return TextCell(TimeText(value.AsDate()));
        }
        default:
            CannotStore(field, path, "nepodporovaný typ pole");
    }
}

}  // namespace

// A cell can be loaded again for row after row, and S then reuses its buffer. Only the member that
// Type names is set; the others keep what an earlier load left in them, so Type must be looked at
// first.
void TCell::Load(sqlite3_stmt* statement, int column) {
    // One column lookup, then the value's own accessors: the column functions look the column
    // up again on every call, which shows on walks that read every field of every row. The
    // connection runs without its mutex, where an unprotected value may be read directly.
    sqlite3_value* value = sqlite3_column_value(statement, column);
    Type = sqlite3_value_type(value);
    switch (Type) {
        case SQLITE_INTEGER:
            I = sqlite3_value_int64(value);
            break;
        case SQLITE_FLOAT:
            D = sqlite3_value_double(value);
            break;
        case SQLITE_NULL:
            break;
        default: {
            // Blobs land here as well and are treated as text from now on.
            Type = SQLITE_TEXT;
            // The text is fetched before its length, because this call may convert the value and
            // sqlite3_value_bytes must count the converted form.
            const unsigned char* text = sqlite3_value_text(value);
            S.assign(text ? reinterpret_cast<const char*>(text) : "",
                     static_cast<size_t>(sqlite3_value_bytes(value)));
        }
    }
}

// Parameters are numbered from 1, while Load counts columns from 0. With `held` SQLite keeps only
// a pointer into S: the cell must then stay alive and unchanged until the statement has finished
// with it or the parameter is bound anew. Without it SQLite makes its own copy.
void TCell::Bind(sqlite3_stmt* statement, int index, bool held) const {
    switch (Type) {
        case SQLITE_INTEGER:
            sqlite3_bind_int64(statement, index, I);
            break;
        case SQLITE_FLOAT:
            sqlite3_bind_double(statement, index, D);
            break;
        case SQLITE_TEXT:
            sqlite3_bind_text(statement, index, S.data(), static_cast<int>(S.size()),
                              held ? SQLITE_STATIC : SQLITE_TRANSIENT);
            break;
        default:
            sqlite3_bind_null(statement, index);
    }
}

// Compares stored forms, not numeric values: integer 1 and float 1.0 differ. Two NULL cells are
// equal, unlike in SQL.
bool TCell::operator==(const TCell& other) const {
    if (Type != other.Type) return false;
    switch (Type) {
        case SQLITE_INTEGER:
            return I == other.I;
        case SQLITE_FLOAT:
            return D == other.D;
        case SQLITE_TEXT:
            return S == other.S;
        default:
            return true;
    }
}

// An exact spelling wins; otherwise the folded name decides. Returns -1 for an unknown name. The
// answers come from the maps, so they are right only after BuildLookup has run on the current
// Fields.
int TTableSchema::FieldNumber(std::string_view name) const {
    auto exact = FExact.find(std::string(name));
    if (exact != FExact.end()) return exact->second;
    auto folded = FFolded.find(FoldAscii(name));
    return folded == FFolded.end() ? -1 : folded->second;
}

// Must run again after any change to Fields, since the maps hold positions in that vector.
void TTableSchema::BuildLookup() {
    FExact.clear();
    FFolded.clear();
    for (size_t i = 0; i < Fields.size(); ++i) {
        FExact.emplace(Fields[i].Name, static_cast<int>(i));
        FFolded.emplace(FoldAscii(Fields[i].Name), static_cast<int>(i));
    }
}

bool IsFieldType(char type) {
    return type != 0 && kFieldTypes.find(type) != std::string_view::npos;
}

// Type 'B' is not among them, although its column is stored as INTEGER too.
bool IsIntegerType(char type) {
    return type == 'I' || type == 'L' || type == 'V' || type == 'W';
}

// Every column is NOT NULL with a blank as its default, so a field left out of an INSERT reads as
// 0, 0.0 or empty text. CheckDataColumns refuses a file whose field columns allow NULL.
std::string ColumnDefinition(const TFieldDef& field) {
    std::string storage;
    switch (field.Type) {
        case 'B':
        case 'I':
        case 'L':
        case 'V':
        case 'W':
            storage = "INTEGER NOT NULL DEFAULT 0";
            break;
        case 'E':
        case 'R':
            storage = "REAL NOT NULL DEFAULT 0.0";
            break;
        default:
            storage = "TEXT NOT NULL DEFAULT ''";
    }
    return QuoteIdentifier(field.Name) + " " + storage;
}

// Checks a definition before it is used. It throws a plain Exception, as the fault lies in the
// caller's definition and not in a file.
void ValidateTableDef(const TTableDef& def, const std::string& path) {
    // Always throws. The checks below depend on it: after a failed search, for example, `number`
    // is past the end of def.Fields.
    auto fail = [&](const std::string& reason) {
        throw Exception("Chybná definice tabulky " + path + ": " + reason);
    };
    if (def.Fields.empty()) fail("žádná pole");
    std::set<std::string> seen;
    for (const TFieldDef& field : def.Fields) {
        std::string fault = NameFault(field.Name);
        if (!fault.empty()) fail("pole '" + field.Name + "': " + fault);
        if (!seen.insert(FoldAscii(field.Name)).second)
            fail("pole '" + field.Name + "' je definováno dvakrát");
        if (!IsFieldType(field.Type))
            fail("pole '" + field.Name + "' má neznámý typ '" + std::string(1, field.Type) + "'");
        if (field.Size < 0 || field.Size > 65535)
            fail("pole '" + field.Name + "' má velikost mimo rozsah");
    }
    // Indexes are checked after all the fields, once the names are known to be unique. Index
    // fields must match a field name exactly, as ReadIndexes demands when the file is read.
    for (const TIndexDef& index : def.Indexes) {
        if (index.Fields.empty()) fail("index bez polí");
        std::set<std::string> inIndex;
        for (const std::string& name : index.Fields) {
            size_t number = 0;
            while (number < def.Fields.size() && def.Fields[number].Name != name) ++number;
            if (number == def.Fields.size()) fail("index na neznámém poli '" + name + "'");
            // `number` counts from 0 and is held to the same limit as in ReadIndexes; otherwise a
            // definition could pass here and its file be refused on opening.
            if (number > size_t(kMaxIndexedFieldNumber))
                fail("index na poli '" + name + "' za 255. polem");
            if (!inIndex.insert(name).second) fail("pole '" + name + "' je v indexu dvakrát");
        }
    }
}

TTableSchema ReadTableSchema(TSqliteDb& db) {
    // Identity and format version come before any table is touched, so another program's database
    // is refused for what it is and not for some missing table.
    if (PragmaInt(db, "PRAGMA application_id") != kTableFileApplicationId)
        NotATableFile(db.PathText(), "databáze jiného programu");
    int64_t version = PragmaInt(db, "PRAGMA user_version");
    if (version != kTableFileFormatVersion)
        NotATableFile(db.PathText(), "verze formátu " + std::to_string(version));
    TTableSchema schema;
    try {
        // The order matters: the names are checked before they are compared with the data columns,
        // and the indexes are resolved against the finished list of fields.
        schema.Fields = ReadFields(db);
        CheckFieldNames(schema.Fields, db.PathText());
        CheckDataColumns(db, schema.Fields);
        schema.Indexes = ReadIndexes(db, schema);
    } catch (const ENotATableFile&) {
        throw;
    } catch (const EOleException& error) {
        // A busy or unreadable file is reported as such; a missing definition table means the
        // file is some other database.
        std::string text = error.what();
        // The kind of error is recognised by its message, so these phrases must stay in step with
        // the wording of the exceptions thrown by the database layer. If they drift apart, a busy
        // or damaged file gets reported as a foreign one.
        if (text.find(" je zaneprázdněn") != std::string::npos ||
            text.find(" je poškozen") != std::string::npos)
            throw;
        NotATableFile(db.PathText(), "chybí definice polí, indexů nebo dat");
    }
    // Only now is the list of fields final, and FieldNumber usable.
    schema.BuildLookup();
    return schema;
}

namespace {

// What tells one state of a file's definitions from another. The definitions are written with
// the file and never changed in place (docs/table-files.md); a schema change moves the cookie,
// and a file made anew, or copied over the old one, has another inode or status-change time.
struct TSchemaStamp {
    dev_t Device = 0;
    ino_t Inode = 0;
    std::int64_t ChangedSeconds = 0;
    std::int64_t ChangedNanoseconds = 0;
    std::int64_t Cookie = 0;
    std::int64_t Application = 0;
    std::int64_t Format = 0;

    // The single list of what equality compares: a new member of the stamp has to be added here,
    // or a change in it goes unnoticed.
    auto Tied() const {
        return std::tie(Device, Inode, ChangedSeconds, ChangedNanoseconds, Cookie, Application,
                        Format);
    }
    bool operator==(const TSchemaStamp& other) const { return Tied() == other.Tied(); }
};

// Holds one entry per file, its latest known state. Mutex guards Files; the schemas themselves are
// const and are read without it.
struct TSchemaCache {
    std::mutex Mutex;
    std::map<std::pair<dev_t, ino_t>, std::pair<TSchemaStamp, std::shared_ptr<const TTableSchema>>>
        Files;
};

// A test binary makes thousands of files: past this many, the cache starts again.
constexpr size_t kMostCachedFiles = 1024;

// Created on first use, which C++ makes thread-safe for a local static.
TSchemaCache& SchemaCache() {
    static TSchemaCache cache;
    return cache;
}

}  // namespace

// The result is shared and must be treated as unchangeable. A caller keeps its schema for as long
// as it holds the pointer, even after the cache has replaced or dropped the entry.
std::shared_ptr<const TTableSchema> SharedTableSchema(TSqliteDb& db) {
    struct stat info {};
    // Without the file's identity there is nothing to file the schema under, so it is read afresh
    // and not cached.
    if (stat(db.PathText().c_str(), &info) != 0)
        return std::make_shared<const TTableSchema>(ReadTableSchema(db));
    // The stamp is taken before the definitions are read. If the file changes in between, the new
    // schema is kept under the old stamp, the next call finds no match, and the definitions are
    // read again; the other order could keep an outdated schema under a current stamp.
    TSchemaStamp stamp;
    stamp.Device = info.st_dev;
    stamp.Inode = info.st_ino;
    stamp.ChangedSeconds = info.st_ctim.tv_sec;
    // An ordinary write to the file moves this time too, so the cache may miss although the
    // definitions are the same. That costs one more reading, never a wrong answer.
    stamp.ChangedNanoseconds = info.st_ctim.tv_nsec;
    stamp.Cookie = PragmaInt(db, "PRAGMA schema_version");
    stamp.Application = PragmaInt(db, "PRAGMA application_id");
    stamp.Format = PragmaInt(db, "PRAGMA user_version");
    const std::pair<dev_t, ino_t> file{info.st_dev, info.st_ino};
    TSchemaCache& cache = SchemaCache();
    {
        // The lock covers only the lookup. The definitions are read outside it, so opening one
        // file does not wait for SQLite's work on another. Two threads may both read the same
        // file; the later one replaces the entry.
        std::lock_guard lock(cache.Mutex);
        auto found = cache.Files.find(file);
        if (found != cache.Files.end() && found->second.first == stamp) return found->second.second;
    }
    auto schema = std::make_shared<const TTableSchema>(ReadTableSchema(db));
    std::lock_guard lock(cache.Mutex);
    // Dropping everything bounds the memory without tracking use. Schemas still in use live on
    // through their shared pointers.
    if (cache.Files.size() >= kMostCachedFiles) cache.Files.clear();
    cache.Files[file] = {stamp, schema};
    return schema;
}

// The way in for all values. A failed conversion knows nothing of the field, so it is reworded
// here into an error that names the field and the file.
TCell ValueToCell(const TFieldDef& field, const Variant& value, bool forKey,
                  const std::string& path) {
    if (value.IsArray()) CannotStore(field, path, "seznam hodnot nelze uložit do pole");
    try {
        return ConvertValue(field, value, forKey, path);
    } catch (const EConvertError&) {
        CannotStore(field, path, "hodnota neodpovídá typu pole");
    }
}

namespace {

// No value: null, or empty text (the blank of text, date and time fields).
bool IsBlank(const TCell& cell) {
    return cell.Type == SQLITE_NULL || (cell.Type == SQLITE_TEXT && cell.S.empty());
}

}  // namespace

// The reverse of ValueToCell. It also accepts cells whose storage class is not the one the column
// is declared with, as SQLite does not enforce it, and converts them where the value allows;
// otherwise it throws, naming the field.
Variant CellToValue(const TFieldDef& field, const TCell& cell, const std::string& path) {
    auto asText = [&]() -> std::string {
        switch (cell.Type) {
            case SQLITE_INTEGER:
                return std::to_string(cell.I);
            case SQLITE_FLOAT:
                return Variant(cell.D).AsText();
            case SQLITE_TEXT:
                return cell.S;
            default:
                return {};
        }
    };
    // The usual integer cell is returned directly; a float or text goes through Variant's
    // conversion, so the text "12" reads as 12.
    auto asInteger = [&]() -> int64_t {
        if (cell.Type == SQLITE_INTEGER) return cell.I;
        try {
            return cell.Type == SQLITE_FLOAT ? Variant(cell.D).AsInteger()
                                             : Variant(asText()).AsInteger();
        } catch (const EConvertError&) {
            CannotStore(field, path, "uložená hodnota '" + asText() + "' není číslo");
        }
    };
    switch (field.Type) {
        case 'B':
            return Variant(asInteger() != 0);
        case 'I':
        case 'L':
        case 'V':
        case 'W':
            return Variant(static_cast<long long>(asInteger()));
        case 'E':
        case 'R':
            if (cell.Type == SQLITE_FLOAT) return Variant(cell.D);
            if (cell.Type == SQLITE_INTEGER) return Variant(static_cast<double>(cell.I));
            try {
                return Variant(Variant(asText()).AsDouble());
            } catch (const EConvertError&) {
                CannotStore(field, path, "uložená hodnota '" + asText() + "' není číslo");
            }
        case 'D':
        case 'Z': {
            // Stored dates are text: parse them in place, without a copy per row.
            if (IsBlank(cell)) return Variant();
            TDateTime day = 0;
            if (cell.Type != SQLITE_TEXT || !ParseIsoDate(cell.S, day))
                CannotStore(field, path, "uložené datum '" + asText() + "' je neplatné");
            return Variant::FromDate(day);
        }
        case 'T':
        case 'Y': {
            // A blank gives an empty Variant, which is distinct from midnight.
            if (IsBlank(cell)) return Variant();
            TDateTime time = 0;
            if (cell.Type != SQLITE_TEXT || !ParseIsoTime(cell.S, time))
                CannotStore(field, path, "uložený čas '" + asText() + "' je neplatný");
            return Variant::FromDate(time);
        }
        default:
            // Text fields give empty text for a NULL cell, where dates and times give an empty
            // Variant.
            return cell.Type == SQLITE_TEXT ? Variant(cell.S) : Variant(asText());
    }
}

// The quick counterpart of CellToValue, which neither converts nor throws. False means that the
// cell is not in the usual form for its field; CellToValue then does the conversion or reports the
// error. Kind is set only on success.
bool CellToView(const TFieldDef& field, const TCell& cell, TFieldValueView& view) {
    switch (field.Type) {
        case 'B':
            if (cell.Type != SQLITE_INTEGER) return false;
            view.Kind = TFieldValueView::fvBoolean;
            view.Boolean = cell.I != 0;
            return true;
        case 'I':
        case 'L':
        case 'V':
        case 'W':
            if (cell.Type != SQLITE_INTEGER) return false;
            view.Kind = TFieldValueView::fvInteger;
            view.Integer = cell.I;
            return true;
        case 'E':
        case 'R':
            if (cell.Type == SQLITE_FLOAT)
                view.Double = cell.D;
            else if (cell.Type == SQLITE_INTEGER)
                view.Double = static_cast<double>(cell.I);
            else
                return false;
            view.Kind = TFieldValueView::fvDouble;
            return true;
        case 'D':
        case 'Z':
        case 'T':
        case 'Y': {
            if (IsBlank(cell)) {
                view.Kind = TFieldValueView::fvEmpty;
                return true;
            }
            const bool isDate = field.Type == 'D' || field.Type == 'Z';
            if (cell.Type != SQLITE_TEXT ||
                !(isDate ? ParseIsoDate(cell.S, view.Date) : ParseIsoTime(cell.S, view.Date)))
                return false;
            view.Kind = TFieldValueView::fvDate;
            return true;
        }
        default:
            if (cell.Type != SQLITE_TEXT && cell.Type != SQLITE_NULL) return false;
            view.Kind = TFieldValueView::fvText;
            // The view points into the cell's own string: it is valid only until the cell is
            // loaded again, changed or destroyed.
            view.Text = cell.Type == SQLITE_TEXT ? std::string_view(cell.S) : std::string_view();
            return true;
    }
}

// Accepts 36 characters, or 38 with braces, in either case of letters, and gives upper case in
// braces. `result` is written only on success.
bool NormaliseGuid(std::string_view text, std::string& result) {
    // Braces are removed only as a pair; with just one of them the length is 37 and the next test
    // refuses the text.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    if (text.size() != 36) return false;
    std::string upper = "{";
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // One comparison checks both ways: a dash must stand at these four places and nowhere
        // else.
        if (dash != (c == '-')) return false;
        if (!dash && !std::isxdigit(static_cast<unsigned char>(c))) return false;
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    result = upper + "}";
    return true;
}

namespace {

// Writes `value` as `width` decimal digits, zero-padded; false when it does not fit. A bulk load
// stores a date or a time in most rows, where printf's parsing of its format shows.
bool PutDigits(char* out, int value, int width) {
    // Digits are filled in from the right, and whatever remains of the value shows that it was too
    // wide. With width 2, 7 gives "07"; 123 writes "23", leaves 1 and returns false, so `out` may
    // be changed even on failure.
    if (value < 0) return false;
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return value == 0;
}

}  // namespace

// Writes exactly 10 characters and no terminating zero; `out` must have room for them. Year 10000
// does not fit four digits and gives false. The fixed width makes the order of the texts the order
// of the dates.
bool PutDateText(char* out, TDateTime day) {
    const TCalendarDate date = DecodeDate(day);
    if (date.Year < 1 || !PutDigits(out, date.Year, 4) || !PutDigits(out + 5, date.Month, 2) ||
        !PutDigits(out + 8, date.Day, 2))
        return false;
    out[4] = out[7] = '-';
    return true;
}

// Writes exactly 12 characters without a terminating zero, in the longest form that ParseIsoTime
// reads. The separators go in last, once all the numbers have fitted.
bool PutTimeText(char* out, TDateTime value) {
    const TTimeOfDay time = DecodeTime(value);
    if (!PutDigits(out, time.Hour, 2) || !PutDigits(out + 3, time.Minute, 2) ||
        !PutDigits(out + 6, time.Second, 2) || !PutDigits(out + 9, time.Millisecond, 3))
        return false;
    out[2] = out[5] = ':';
    out[8] = '.';
    return true;
}
