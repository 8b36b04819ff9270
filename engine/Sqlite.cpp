#include "engine/Sqlite.h"

#include <sys/statfs.h>

#include <system_error>
#include <utility>

#include "contract/mon2kdbe_TLB.h"

namespace {

bool IsNetworkFileSystem(const std::filesystem::path& file) {
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    struct statfs info {};
    if (statfs(folder.c_str(), &info) != 0) return false;
    return IsNetworkFileSystemType(static_cast<unsigned long>(info.f_type));
}

}  // namespace

// SQLite's write-ahead log needs shared memory between every process that opens the file, which
// network file systems do not give across machines.
bool IsNetworkFileSystemType(unsigned long type) {
    switch (type) {
        case 0x6969UL:      // NFS
        case 0x517BUL:      // SMB
        case 0xFF534D42UL:  // CIFS
        case 0xFE534D42UL:  // SMB2
        case 0x65735546UL:  // FUSE (sshfs and the like)
        case 0x01021997UL:  // 9P
        case 0x5346414FUL:  // AFS
        case 0x00C36400UL:  // Ceph
        case 0x73757245UL:  // Coda
        case 0x564CUL:      // NCP
            return true;
        default:
            return false;
    }
}

TSqliteDb::TSqliteDb(const std::filesystem::path& path, TPurpose purpose) : FPath(path.string()) {
    std::error_code error;
    if (purpose != TPurpose::puCreate && !std::filesystem::is_regular_file(path, error))
        throw EOleException("Table file not found: " + FPath);
    FNetwork = IsNetworkFileSystem(path);
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    if (purpose == TPurpose::puCreate) flags |= SQLITE_OPEN_CREATE;
    int rc = sqlite3_open_v2(FPath.c_str(), &FDb, flags, nullptr);
    if (rc != SQLITE_OK && purpose == TPurpose::puUse) {
        // A file we may not write is still readable.
        sqlite3_close_v2(FDb);
        FDb = nullptr;
        rc = sqlite3_open_v2(FPath.c_str(), &FDb, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                             nullptr);
        FReadOnly = true;
    }
    if (rc != SQLITE_OK) {
        std::string message = FDb ? sqlite3_errmsg(FDb) : sqlite3_errstr(rc);
        sqlite3_close_v2(FDb);
        FDb = nullptr;
        throw EOleException("Cannot open table file " + FPath + ": " + message);
    }
    try {
        Configure(purpose);
    } catch (...) {
        sqlite3_close_v2(FDb);
        FDb = nullptr;
        throw;
    }
}

TSqliteDb::~TSqliteDb() {
    if (FDb) sqlite3_close_v2(FDb);
}

void TSqliteDb::Configure(TPurpose purpose) {
    // Table files may come from anywhere: no double-quoted strings (a misspelt name must be an
    // error), no writes to the schema through SQL, nothing from the schema that could run code,
    // and no triggers or views of the file's own making.
    sqlite3_db_config(FDb, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(FDb, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(FDb, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_db_config(FDb, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(FDb, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(FDb, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(FDb, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_limit(FDb, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_extended_result_codes(FDb, 1);
    // Two programs may have the file open: a busy file is waited for briefly, then reported.
    sqlite3_busy_timeout(FDb, 3000);
    Exec("PRAGMA cell_size_check=ON");
    Exec("PRAGMA foreign_keys=OFF");
    Exec("PRAGMA cache_size=-16384");
    if (!FNetwork) Exec("PRAGMA mmap_size=1073741824");
    // Make SQLite read the header now, so that a foreign file fails here, naming the file.
    Exec("SELECT count(*) FROM sqlite_schema");
    FReadOnly = FReadOnly || sqlite3_db_readonly(FDb, "main") == 1;
    if (!FReadOnly) ChooseJournal(purpose);
    // Every committed row must survive a power loss.
    Exec(purpose == TPurpose::puBulk ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL");
}

void TSqliteDb::ChooseJournal(TPurpose purpose) {
    TStatement query(*this, "PRAGMA journal_mode");
    std::string mode = query.Step() ? query.Text(0) : std::string();
    query.Reset();
    if (FNetwork) {
        if (mode == "wal") {
            TStatement change(*this, "PRAGMA journal_mode=DELETE");
            std::string now = change.Step() ? change.Text(0) : std::string();
            if (now == "wal")
                throw EOleException("Table file " + FPath +
                                    " is in WAL mode on a network share and in use elsewhere");
        }
        return;
    }
    if (mode != "wal") {
        // Switching needs the file to ourselves; when another program has it open the file
        // keeps its journal, which is still safe.
        TStatement change(*this, "PRAGMA journal_mode=WAL");
        try {
            change.Step();
        } catch (const EOleException&) {
            if (purpose == TPurpose::puCreate) throw;
        }
    }
}

void TSqliteDb::Exec(const char* sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(FDb, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        Fail(text, rc);
    }
}

void TSqliteDb::Fail(const std::string& what) const {
    Fail(what, sqlite3_extended_errcode(FDb));
}

void TSqliteDb::Fail(const std::string& what, int code) const {
    switch (code & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            throw EOleException("Table file " + FPath +
                                " is busy: another program is writing it; try again later");
        case SQLITE_NOTADB:
            throw EOleException("Not a table file: " + FPath);
        case SQLITE_CORRUPT:
            throw EOleException("Table file " + FPath + " is damaged: " + what);
        case SQLITE_READONLY:
            throw EOleException("Table file " + FPath + " is read-only: " + what);
        default:
            throw EOleException("Table file " + FPath + ": " + what);
    }
}

unsigned TSqliteDb::DataVersion() const {
    unsigned version = 0;
    sqlite3_file_control(FDb, "main", SQLITE_FCNTL_DATA_VERSION, &version);
    return version;
}

TStatement::TStatement(TSqliteDb& db, std::string_view sql) : FDb(&db) {
    int rc = sqlite3_prepare_v3(db.Handle(), sql.data(), static_cast<int>(sql.size()),
                                SQLITE_PREPARE_PERSISTENT, &FStmt, nullptr);
    if (rc != SQLITE_OK) db.Fail(sqlite3_errmsg(db.Handle()), rc);
}

TStatement::~TStatement() {
    sqlite3_finalize(FStmt);
}

TStatement::TStatement(TStatement&& other) noexcept
    : FDb(std::exchange(other.FDb, nullptr)), FStmt(std::exchange(other.FStmt, nullptr)) {}

TStatement& TStatement::operator=(TStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(FStmt);
        FDb = std::exchange(other.FDb, nullptr);
        FStmt = std::exchange(other.FStmt, nullptr);
    }
    return *this;
}

bool TStatement::Step() {
    int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    std::string message = sqlite3_errmsg(FDb->Handle());
    sqlite3_reset(FStmt);
    FDb->Fail(message, rc);
}

void TStatement::Reset() {
    sqlite3_reset(FStmt);
}

void TStatement::BindInt(int index, int64_t value) {
    sqlite3_bind_int64(FStmt, index, value);
}

void TStatement::BindDouble(int index, double value) {
    sqlite3_bind_double(FStmt, index, value);
}

void TStatement::BindText(int index, std::string_view value) {
    sqlite3_bind_text(FStmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

std::string TStatement::Text(int column) const {
    const unsigned char* text = sqlite3_column_text(FStmt, column);
    int size = sqlite3_column_bytes(FStmt, column);
    return text ? std::string(reinterpret_cast<const char*>(text), size) : std::string();
}

std::string QuoteIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}
