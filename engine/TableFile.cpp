/*
 * Builds an empty table as an SQLite database. The definition is checked first, then the whole
 * schema is written in one transaction to a temporary neighbour, and only a finished, closed file
 * is renamed onto the target. Fields and indexes are also stored as rows, so the definition can be
 * read back from the file itself.
 */
#include "engine/TableFile.h"

#include <system_error>

#include "base/Exception.h"
#include "base/FailureText.h"
#include "engine/Sqlite.h"
#include "engine/TableSchema.h"

namespace {

// SQLite appends these suffixes to the full file name, so x.db has x.db-wal. A side file that does
// not exist is no error, and other failures are ignored too.
void RemoveSideFiles(const std::filesystem::path& path) {
    std::error_code ignored;
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        std::filesystem::path side = path;
        side += suffix;
        std::filesystem::remove(side, ignored);
    }
}

void WriteSchema(TSqliteDb& db, const TTableDef& def) {
    db.Exec("BEGIN");
    db.Exec(("PRAGMA application_id=" + std::to_string(kTableFileApplicationId)).c_str());
    db.Exec(("PRAGMA user_version=" + std::to_string(kTableFileFormatVersion)).c_str());
    db.Exec((std::string("CREATE TABLE ") + QuoteIdentifier(kFieldsTable) +
             "(\"position\" INTEGER PRIMARY KEY, \"name\" TEXT NOT NULL, "
             "\"type\" TEXT NOT NULL, \"size\" INTEGER NOT NULL) STRICT")
                .c_str());
    db.Exec((std::string("CREATE TABLE ") + QuoteIdentifier(kIndexFieldsTable) +
             "(\"index_no\" INTEGER NOT NULL, \"seq\" INTEGER NOT NULL, "
             "\"field\" TEXT NOT NULL, PRIMARY KEY(\"index_no\", \"seq\")) STRICT")
                .c_str());
    // AUTOINCREMENT keeps SQLite from giving a deleted row's number to a later row.
    std::string columns = QuoteIdentifier(kRowNumberColumn) + " INTEGER PRIMARY KEY AUTOINCREMENT";
    for (const TFieldDef& field : def.Fields) columns += ", " + ColumnDefinition(field);
    db.Exec(("CREATE TABLE " + QuoteIdentifier(kDataTable) + "(" + columns + ") STRICT").c_str());

    // This can be prepared only after the table has been created above.
    TStatement addField(db,
                        "INSERT INTO " + QuoteIdentifier(kFieldsTable) + " VALUES (?, ?, ?, ?)");
    for (size_t i = 0; i < def.Fields.size(); ++i) {
        addField.BindInt(1, int64_t(i));
        addField.BindText(2, def.Fields[i].Name);
        addField.BindText(3, std::string(1, def.Fields[i].Type));
        addField.BindInt(4, def.Fields[i].Size);
        addField.Step();
        // SQLite refuses new bindings on a stepped statement until it is reset.
        addField.Reset();
    }
    TStatement addIndexField(
        db, "INSERT INTO " + QuoteIdentifier(kIndexFieldsTable) + " VALUES (?, ?, ?)");
    // Index 0 on fields A and B stores the rows (0, 0, A) and (0, 1, B), then creates data_index_0
    // over A, B in that order.
    for (size_t i = 0; i < def.Indexes.size(); ++i) {
        std::string list;
        for (size_t j = 0; j < def.Indexes[i].Fields.size(); ++j) {
            addIndexField.BindInt(1, int64_t(i));
            addIndexField.BindInt(2, int64_t(j));
            addIndexField.BindText(3, def.Indexes[i].Fields[j]);
            addIndexField.Step();
            addIndexField.Reset();
            list += (j ? ", " : "") + QuoteIdentifier(def.Indexes[i].Fields[j]);
        }
        db.Exec(("CREATE INDEX " + QuoteIdentifier("data_index_" + std::to_string(i)) + " ON " +
                 QuoteIdentifier(kDataTable) + "(" + list + ")")
                    .c_str());
    }
    db.Exec("COMMIT");
}

}  // namespace

void CreateTableFile(const std::filesystem::path& path, const TTableDef& def) {
    ValidateTableDef(def, path.string());
    // Built beside the target and renamed over it, so that the path never names half a table.
    std::filesystem::path building = path;
    building += ".creating";
    std::error_code error;
    // A leftover from an interrupted run would already hold these tables, and CREATE TABLE would
    // fail.
    std::filesystem::remove(building, error);
    RemoveSideFiles(building);
    try {
        // The connection lives only in this block, so it is closed before the rename, or before
        // the handler deletes the file.
        TSqliteDb db(building, TSqliteDb::TPurpose::puCreate);
        WriteSchema(db, def);
    } catch (...) {
        std::filesystem::remove(building, error);
        RemoveSideFiles(building);
        throw;
    }
    // A log or journal left by an earlier file of this name would be replayed into the new one.
    RemoveSideFiles(path);
    // Replaces an existing file, and sets error afresh, so results of the earlier removals do not
    // count.
    std::filesystem::rename(building, path, error);
    if (error) {
        std::filesystem::remove(building, error);
        throw Exception(SystemFailureMessage(
            "Tabulkový soubor " + path.string() + " nelze vytvořit", error.value()));
    }
}
