#include "engine/TableFileWriter.h"

#include "contract/mon2kdbe_TLB.h"
#include "engine/Sqlite.h"
#include "engine/TableSchema.h"

struct TTableFileWriter::TImpl {
    TSqliteDb Db;
    TTableSchema Schema;
    TStatement Insert;
    std::vector<TCell> Blank;
    std::vector<TCell> Cells;  // the row being added, one per field, bound without a copy

    // The file was in WAL mode and is loaded with a rollback journal (see below).
    bool RestoreWal = false;

    explicit TImpl(const std::filesystem::path& path)
        : Db(path, TSqliteDb::TPurpose::puBulk), Schema(ReadTableSchema(Db)) {
        Db.PrepareWrite();  // a file this program may not write fails here
        LoadWithoutLog();
        std::string names, values;
        for (const TFieldDef& field : Schema.Fields) {
            names += (names.empty() ? "" : ", ") + QuoteIdentifier(field.Name);
            values += values.empty() ? "?" : ", ?";
            Blank.push_back(ValueToCell(field, Variant(), false, Db.PathText()));
        }
        Cells.resize(Schema.Fields.size());
        Insert = TStatement(Db, "INSERT INTO " + QuoteIdentifier(kDataTable) + " (" + names +
                                    ") VALUES (" + values + ")");
        Db.Exec("BEGIN IMMEDIATE");
    }

    // An empty table is filled faster with a rollback journal: pages past the end of the file
    // need no journal, while WAL writes every page twice (into the log, then into the file at
    // the checkpoint). Rolling back still works. The file goes back to WAL when the writer
    // ends.
    void LoadWithoutLog() {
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
        Db.Exec("PRAGMA cache_size=-65536");
    }
};

TTableFileWriter::TTableFileWriter(const std::filesystem::path& path)
    : FImpl(std::make_unique<TImpl>(path)) {}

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
    const std::vector<TFieldDef>& fields = impl.Schema.Fields;
    if (values.size() > fields.size())
        throw EOleException("Více hodnot, než má tabulkový soubor " + impl.Db.PathText() + " polí");
    sqlite3_stmt* insert = impl.Insert.Handle();
    for (size_t i = 0; i < fields.size(); ++i) {
        const TCell& cell =
            i < values.size() && !values[i].IsEmpty()
                ? (impl.Cells[i] = ValueToCell(fields[i], values[i], false, impl.Db.PathText()))
                : impl.Blank[i];
        // The cells outlive the step, so SQLite may read the texts where they are.
        if (cell.Type == SQLITE_TEXT)
            sqlite3_bind_text(insert, int(i) + 1, cell.S.data(), static_cast<int>(cell.S.size()),
                              SQLITE_STATIC);
        else
            cell.Bind(insert, int(i) + 1);
    }
    impl.Insert.Step();
    impl.Insert.Reset();
    return static_cast<int>(sqlite3_last_insert_rowid(impl.Db.Handle()));
}

void TTableFileWriter::Commit() {
    FImpl->Db.Exec("COMMIT");
    FImpl->Db.Exec("BEGIN IMMEDIATE");
}
