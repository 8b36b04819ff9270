#include "engine/TableFileWriter.h"

#include "base/Text.h"
#include "contract/mon2kdbe_TLB.h"
#include "engine/Sqlite.h"
#include "engine/TableSchema.h"

namespace {

// The cells outlive the step, so SQLite may read the texts where they are.
void BindCell(sqlite3_stmt* statement, int index, const TCell& cell) {
    if (cell.Type == SQLITE_TEXT)
        sqlite3_bind_text(statement, index, cell.S.data(), static_cast<int>(cell.S.size()),
                          SQLITE_STATIC);
    else
        cell.Bind(statement, index);
}

}  // namespace

struct TTableFileWriter::TImpl {
    TSqliteDb Db;
    TTableSchema Schema;
    TStatement Insert;
    std::vector<TCell> Blank;
    // The row being added: the values given so far in the form the file stores them. A cell's
    // text keeps its buffer from row to row, so that a value of a usual length costs no
    // allocation.
    std::vector<TCell> Cells;
    // The statement keeps its bindings from row to row: only the fields given for this row
    // and those that held a value in the row before are bound again.
    std::vector<int64_t> GivenIn;  // the row (Serial) for which each field was last given
    std::vector<int> Given;        // the fields given for this row, in the order given
    std::vector<int> Bound;        // the fields the statement holds a value for (not a blank)
    int64_t Serial = 0;

    // The file was in WAL mode and is loaded with a rollback journal (see below).
    bool RestoreWal = false;

    TImpl(const std::filesystem::path& path, int cacheKiB)
        : Db(path, TSqliteDb::TPurpose::puBulk), Schema(ReadTableSchema(Db)) {
        Db.PrepareWrite();  // a file this program may not write fails here
        LoadWithoutLog(cacheKiB);
        std::string names, values;
        for (const TFieldDef& field : Schema.Fields) {
            names += (names.empty() ? "" : ", ") + QuoteIdentifier(field.Name);
            values += values.empty() ? "?" : ", ?";
            Blank.push_back(ValueToCell(field, Variant(), false, Db.PathText()));
        }
        Cells.resize(Schema.Fields.size());
        GivenIn.assign(Schema.Fields.size(), -1);
        Insert = TStatement(Db, "INSERT INTO " + QuoteIdentifier(kDataTable) + " (" + names +
                                    ") VALUES (" + values + ")");
        for (size_t i = 0; i < Blank.size(); ++i)
            BindCell(Insert.Handle(), static_cast<int>(i) + 1, Blank[i]);
        Db.Exec("BEGIN IMMEDIATE");
    }

    // An empty table is filled faster with a rollback journal: pages past the end of the file
    // need no journal, while WAL writes every page twice (into the log, then into the file at
    // the checkpoint). Rolling back still works. The file goes back to WAL when the writer
    // ends.
    void LoadWithoutLog(int cacheKiB) {
        TStatement mode(Db, "PRAGMA journal_mode");
        const bool wal = mode.Step() && mode.Text(0) == "wal";
        mode.Reset();
        TStatement rows(Db, "SELECT EXISTS(SELECT 1 FROM " + QuoteIdentifier(kDataTable) + ")");
        const bool empty = rows.Step() && rows.Int(0) == 0;
        rows.Reset();
        if (!wal || !empty) return;
        TStatement change(Db, "PRAGMA journal_mode=DELETE");
        RestoreWal = change.Step() && change.Text(0) == "delete";
        change.Reset();
        // Room for the index pages of a large load.
        Db.Exec(("PRAGMA cache_size=-" + std::to_string(cacheKiB)).c_str());
    }

    const TFieldDef& Field(int field) const {
        if (field < 0 || static_cast<size_t>(field) >= Schema.Fields.size())
            throw EOleException("Tabulkový soubor " + Db.PathText() + " nemá pole číslo " +
                                std::to_string(field));
        return Schema.Fields[static_cast<size_t>(field)];
    }

    // The cell of a field given for this row.
    TCell& Give(int field) {
        if (GivenIn[static_cast<size_t>(field)] != Serial) {
            GivenIn[static_cast<size_t>(field)] = Serial;
            Given.push_back(field);
        }
        return Cells[static_cast<size_t>(field)];
    }
    void GiveInteger(int field, int64_t value) {
        TCell& cell = Give(field);
        cell.Type = SQLITE_INTEGER;
        cell.I = value;
    }
    void GiveDouble(int field, double value) {
        TCell& cell = Give(field);
        cell.Type = SQLITE_FLOAT;
        cell.D = value;
    }
    void GiveText(int field, std::string_view value) {
        TCell& cell = Give(field);
        cell.Type = SQLITE_TEXT;
        cell.S.assign(value.data(), value.size());
    }
    // The general conversion, for the values the Set... calls do not store themselves.
    void Convert(int field, const Variant& value) {
        TCell cell;
        try {
            cell = ValueToCell(Field(field), value, false, Db.PathText());
        } catch (...) {
            Drop();
            throw;
        }
        Give(field) = std::move(cell);
    }
    // Forgets the values given for this row.
    void Drop() {
        for (int field : Given) GivenIn[static_cast<size_t>(field)] = -1;
        Given.clear();
    }

    int Add() {
        sqlite3_stmt* insert = Insert.Handle();
        for (int field : Given) BindCell(insert, field + 1, Cells[static_cast<size_t>(field)]);
        for (int field : Bound)
            if (GivenIn[static_cast<size_t>(field)] != Serial)
                BindCell(insert, field + 1, Blank[static_cast<size_t>(field)]);
        Bound.swap(Given);
        Given.clear();
        ++Serial;
        Insert.Step();
        Insert.Reset();
        return static_cast<int>(sqlite3_last_insert_rowid(Db.Handle()));
    }
};

TTableFileWriter::TTableFileWriter(const std::filesystem::path& path, int cacheKiB)
    : FImpl(std::make_unique<TImpl>(path, cacheKiB)) {}

TTableFileWriter::~TTableFileWriter() {
    if (sqlite3_get_autocommit(FImpl->Db.Handle()) == 0)
        sqlite3_exec(FImpl->Db.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    // Should the switch fail, the file keeps its rollback journal, which is still safe.
    if (FImpl->RestoreWal)
        sqlite3_exec(FImpl->Db.Handle(), "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
}

const std::vector<TFieldDef>& TTableFileWriter::Fields() const {
    return FImpl->Schema.Fields;
}

int TTableFileWriter::FieldIndex(const std::string& name) const {
    const std::vector<TFieldDef>& fields = FImpl->Schema.Fields;
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].Name == name) return static_cast<int>(i);
    return -1;
}

int TTableFileWriter::AddRow(const std::vector<Variant>& values) {
    TImpl& impl = *FImpl;
    impl.Drop();
    if (values.size() > impl.Schema.Fields.size())
        throw EOleException("Více hodnot, než má tabulkový soubor " + impl.Db.PathText() + " polí");
    for (size_t i = 0; i < values.size(); ++i)
        if (!values[i].IsEmpty()) impl.Convert(static_cast<int>(i), values[i]);
    return impl.Add();
}

void TTableFileWriter::SetInteger(int field, int64_t value) {
    TImpl& impl = *FImpl;
    auto ranged = [&](int64_t low, int64_t high) {
        if (value >= low && value <= high)
            impl.GiveInteger(field, value);
        else
            impl.Convert(field, Variant(static_cast<long long>(value)));  // names the range
    };
    switch (impl.Field(field).Type) {
        case 'B':
            return impl.GiveInteger(field, value != 0 ? 1 : 0);
        case 'I':
            return ranged(-32768, 32767);
        case 'L':
            return ranged(INT32_MIN, INT32_MAX);
        case 'V':
        case 'W':
            return ranged(0, 65535);
        case 'E':
        case 'R':
            return impl.GiveDouble(field, static_cast<double>(value));
        default:
            return impl.Convert(field, Variant(static_cast<long long>(value)));
    }
}

void TTableFileWriter::SetBoolean(int field, bool value) {
    TImpl& impl = *FImpl;
    switch (impl.Field(field).Type) {
        case 'B':
        case 'I':
        case 'L':
        case 'V':
        case 'W':
            return impl.GiveInteger(field, value ? 1 : 0);
        case 'E':
        case 'R':
            return impl.GiveDouble(field, value ? 1 : 0);
        default:
            return impl.Convert(field, Variant(value));
    }
}

void TTableFileWriter::SetDouble(int field, double value) {
    TImpl& impl = *FImpl;
    const char type = impl.Field(field).Type;
    if ((type == 'E' || type == 'R') && std::isfinite(value))
        impl.GiveDouble(field, value);
    else
        impl.Convert(field, Variant(value));
}

void TTableFileWriter::SetText(int field, std::string_view value) {
    TImpl& impl = *FImpl;
    const TFieldDef& def = impl.Field(field);
    switch (def.Type) {
        case 'C':
        case 'U':
            // No more bytes than the size allows characters: nothing to cut.
            if (def.Size > 0 && value.size() > static_cast<size_t>(def.Size))
                return impl.GiveText(field, Utf8Left(value, static_cast<size_t>(def.Size)));
            return impl.GiveText(field, value);
        case 'M':
            return impl.GiveText(field, value);
        default:
            return impl.Convert(field, Variant(std::string(value)));
    }
}

void TTableFileWriter::SetDate(int field, TDateTime value) {
    // The usual dates and times are written here as ValueToCell writes them (yyyy-mm-dd, the
    // empty text for day 0; hh:mm:ss.zzz); the rest, and the errors, go the general way.
    TImpl& impl = *FImpl;
    char text[12];
    switch (impl.Field(field).Type) {
        case 'D':
        case 'Z': {
            const TDateTime day = DateOf(value);
            if (day == 0) return impl.GiveText(field, {});
            if (PutDateText(text, day)) return impl.GiveText(field, std::string_view(text, 10));
            break;
        }
        case 'T':
        case 'Y': {
            if (PutTimeText(text, value)) return impl.GiveText(field, std::string_view(text, 12));
            break;
        }
        default:
            break;
    }
    impl.Convert(field, Variant::FromDate(value));
}

int TTableFileWriter::AddRow() {
    return FImpl->Add();
}

void TTableFileWriter::Commit() {
    FImpl->Db.Exec("COMMIT");
    FImpl->Db.Exec("BEGIN IMMEDIATE");
}
