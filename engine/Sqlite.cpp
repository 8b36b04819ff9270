#include "engine/Sqlite.h"

#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "base/FailureText.h"
#include "contract/mon2kdbe_TLB.h"
#include "engine/TableLocks.h"
#include "engine/TableSchema.h"

namespace {

// SQLite counts every allocation under a process-wide mutex by default, for statistics this
// program never asks for. A row read as a statement's result allocates once per text column
// (this build of SQLite has no per-connection lookaside memory), so the counting showed as a
// sixth of a seek. Switched off before SQLite starts: this runs while the program's static
// objects are made, before any thread or connection exists (later the call would be refused).
const int gNoMemoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

bool IsNetworkFileSystem(const std::filesystem::path& file) {
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    struct statfs info {};
    if (statfs(folder.c_str(), &info) != 0) return false;
    return IsNetworkFileSystemType(static_cast<unsigned long>(info.f_type));
}

bool SideFileExists(const std::string& path, const char* suffix) {
    std::error_code error;
    return std::filesystem::exists(path + suffix, error);
}

uintmax_t SideFileSize(const std::string& path, const char* suffix) {
    std::error_code error;
    uintmax_t size = std::filesystem::file_size(path + suffix, error);
    return error ? 0 : size;
}

// How a read-only connection reads a file: as any SQLite reader; as a file nobody changes; or
// with the index of its write-ahead log in the connection's own memory.
enum class TReadMode { rmShared, rmImmutable, rmPrivateLog };

// "file:" and the absolute path, with the characters that end or escape a URI path escaped.
std::string ImmutableUri(const std::string& path) {
    std::error_code error;
    std::string absolute = std::filesystem::absolute(path, error).string();
    if (error) absolute = path;
    std::string uri = "file://";
    for (char c : absolute) {
        if (c == '%')
            uri += "%25";
        else if (c == '?')
            uri += "%3F";
        else if (c == '#')
            uri += "%23";
        else
            uri += c;
    }
    return uri + "?immutable=1";
}

// What the first 100 bytes of a file say, read without SQLite, so that a file that is no table
// file is refused before SQLite could write to it.
struct THeader {
    uint64_t Size = 0;
    bool Database = false;    // the SQLite 3 signature
    bool Wal = false;         // in WAL mode (read and write versions 2)
    bool Identified = false;  // application_id and user_version of a table file
    int64_t Application = 0;
    int64_t Format = 0;
};

uint32_t BigEndian32(const unsigned char* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
           uint32_t(bytes[3]);
}

THeader ReadHeader(const std::string& path) {
    THeader header;
    std::error_code error;
    header.Size = std::filesystem::file_size(path, error);
    unsigned char bytes[100] = {};
    if (ReadTableFileStart(path, bytes, sizeof bytes) != sizeof bytes) return header;
    static const char kSignature[] = "SQLite format 3";  // with its terminating zero: 16 bytes
    header.Database = std::equal(bytes, bytes + 16, kSignature);
    header.Wal = bytes[18] == 2 || bytes[19] == 2;
    header.Format = int32_t(BigEndian32(bytes + 60));
    header.Application = int32_t(BigEndian32(bytes + 68));
    header.Identified = header.Database && header.Application == kTableFileApplicationId &&
                        header.Format == kTableFileFormatVersion;
    return header;
}

[[noreturn]] void NotATableFile(const std::string& path, const std::string& reason) {
    throw ENotATableFile("Není tabulkový soubor: " + path + " (" + reason + ")");
}

void RefuseForeignFile(const std::string& path, const THeader& header) {
    if (header.Identified) return;
    if (header.Size == 0) NotATableFile(path, "prázdný soubor");
    if (!header.Database) NotATableFile(path, "není to databáze SQLite");
    // The identification of a file in WAL mode may still wait in its log.
    if (header.Wal && SideFileSize(path, "-wal") > 0) return;
    if (header.Application != kTableFileApplicationId)
        NotATableFile(path, "databáze jiného programu");
    NotATableFile(path, "verze formátu " + std::to_string(header.Format));
}

bool RealWriteCheck(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 &&
           ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::atomic<TWriteAccessCheck> gWriteCheck{nullptr};

}  // namespace

// The commit group of one thread (contract/CommitGroup.h): how deep the groups nest and the
// connections whose commits wait for the outermost end to be flushed.
struct TCommitGroupState {
    int Depth = 0;
    std::vector<TSqliteDb*> Members;
};

namespace {
thread_local TCommitGroupState gCommitGroup;
}  // namespace

void BeginSqliteCommitGroup() {
    ++gCommitGroup.Depth;
}

std::string EndSqliteCommitGroup() {
    if (gCommitGroup.Depth == 0 || --gCommitGroup.Depth > 0) return {};
    std::vector<TSqliteDb*> members;
    members.swap(gCommitGroup.Members);
    // Connections on one file share its log: one flush of it covers the commits of all.
    std::set<std::string> flushed;
    std::string failure;
    for (TSqliteDb* db : members) {
        const std::string text = db->EndGroupedCommits(flushed.insert(db->PathText()).second);
        if (failure.empty()) failure = text;
    }
    return failure;
}

std::string ReadOnlyMessage(const std::string& path) {
    return "Tabulkový soubor " + path +
           " je jen pro čtení: do něj nebo do jeho složky nelze zapisovat; " +
           RemedyText(TFailureCause::fcReadOnly);
}

bool CanWriteTableFile(const std::filesystem::path& path) {
    TWriteAccessCheck check = gWriteCheck.load();
    return check ? check(path) : RealWriteCheck(path);
}

void SetWriteAccessCheck(TWriteAccessCheck check) {
    gWriteCheck.store(check);
}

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
    try {
        Open(purpose);
    } catch (...) {
        sqlite3_close_v2(FDb);
        FDb = nullptr;
        FOpenMark.reset();
        throw;
    }
}

TSqliteDb::~TSqliteDb() {
    // The last connection to close a file in WAL mode copies the log into the file (a
    // checkpoint) and removes it. A connection that wrote nothing leaves a log it found as it
    // found it: a reader (a test run after a killed run, say) never writes a byte of the file;
    // the next writer's own commits and close take the log in. One that found no log leaves
    // the empty one it made to be removed as usual.
    if (FDb && FFoundLog && !FWrote)
        sqlite3_db_config(FDb, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Closed inside a commit group: its commits are flushed now, and the group forgets it.
    if (FGroup) {
        std::erase(FGroup->Members, this);
        EndGroupedCommits(true);
    }
    FSyncSettings.reset();
    if (FDb) sqlite3_close_v2(FDb);
    FOpenMark.reset();  // only now may lock descriptors on the file be closed
}

void TSqliteDb::Open(TPurpose purpose) {
    std::error_code error;
    if (purpose != TPurpose::puCreate && !std::filesystem::is_regular_file(FPath, error))
        throw EOleException("Tabulkový soubor nebyl nalezen: " + FPath);
    FNetwork = IsNetworkFileSystem(FPath);
    if (purpose == TPurpose::puCreate) {
        Connect(purpose, false, false);
        return;
    }
    const THeader header = ReadHeader(FPath);
    RefuseForeignFile(FPath, header);
    if (!header.Identified) {
        // A database that may carry its identification in its write-ahead log (a file created
        // a moment ago, say) is looked at read-only first, so that a foreign one stays as it is.
        Connect(purpose, true, header.Wal);
        RefuseUnidentified();
        sqlite3_close_v2(FDb);
        FDb = nullptr;
        FOpenMark.reset();
    }
    const bool readOnly = !CanWriteTableFile(FPath);
    if (readOnly && purpose == TPurpose::puBulk) throw EOleException(ReadOnlyMessage(FPath));
    Connect(purpose, readOnly, header.Wal);
}

void TSqliteDb::Connect(TPurpose purpose, bool readOnly, bool wal) {
    FReadOnly = readOnly;
    FFoundLog = wal && SideFileExists(FPath, "-wal");
    // A WAL file that no program has open has no -shm file beside it, and SQLite would create
    // one (and a -wal file) to read it. A reader that may not create them reads a file without
    // a log as unchangeable, and keeps the index of a left-over log in its own memory, which
    // SQLite does for a connection that holds the file exclusively; neither locks nor writes.
    TReadMode mode = TReadMode::rmShared;
    if (readOnly && wal && !SideFileExists(FPath, "-shm"))
        mode = SideFileSize(FPath, "-wal") > 0 ? TReadMode::rmPrivateLog : TReadMode::rmImmutable;
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    flags |= readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (purpose == TPurpose::puCreate) flags |= SQLITE_OPEN_CREATE;
    std::string name = FPath;
    if (mode == TReadMode::rmImmutable) {
        name = ImmutableUri(FPath);
        flags |= SQLITE_OPEN_URI;
    }
    int rc = sqlite3_open_v2(name.c_str(), &FDb, flags,
                             mode == TReadMode::rmPrivateLog ? "unix-none" : nullptr);
    if (rc != SQLITE_OK)
        throw EOleException(SqliteFailureMessage("Tabulkový soubor " + FPath + " nelze otevřít",
                                                 FDb ? sqlite3_extended_errcode(FDb) : rc,
                                                 FDb ? sqlite3_system_errno(FDb) : 0));
    FOpenMark = std::make_unique<TOpenFileMark>(FPath);
    Configure(purpose, mode == TReadMode::rmPrivateLog);
}

void TSqliteDb::RefuseUnidentified() {
    TStatement id(*this, "PRAGMA application_id");
    int64_t application = id.Step() ? id.Int(0) : 0;
    id.Reset();
    TStatement version(*this, "PRAGMA user_version");
    int64_t format = version.Step() ? version.Int(0) : 0;
    version.Reset();
    if (application != kTableFileApplicationId) NotATableFile(FPath, "databáze jiného programu");
    if (format != kTableFileFormatVersion)
        NotATableFile(FPath, "verze formátu " + std::to_string(format));
}

void TSqliteDb::Configure(TPurpose purpose, bool privateIndex) {
    FPrivateIndex = privateIndex;
    if (privateIndex) Exec("PRAGMA locking_mode=EXCLUSIVE");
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
    // Pages are read into SQLite's own cache of 16 MiB, not memory-mapped: a mapping keeps every
    // page a walk touched resident in the process (a 1,000,000-invoice export peaked at 570 MiB
    // with a mapping of up to 1 GiB, at 21 MiB without), and buys no speed on these reads.
    Exec("PRAGMA cache_size=-16384");
    Exec("PRAGMA mmap_size=0");
    // Make SQLite read the header now, so that a damaged file fails here, naming the file.
    Exec("SELECT count(*) FROM sqlite_schema");
    FReadOnly = FReadOnly || sqlite3_db_readonly(FDb, "main") == 1;
    // Every committed row must survive a power loss.
    Exec(purpose == TPurpose::puBulk ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL");
    // New files and the bulk writer write at once; an engine table leaves the file's journal
    // as it is until its first write.
    if (purpose != TPurpose::puUse && !FReadOnly) PrepareWrite();
}

void TSqliteDb::PrepareWrite() {
    if (FReadOnly) throw EOleException(ReadOnlyMessage(FPath));
    FWrote = true;
    if (!FJournalChosen) {
        ChooseJournal();
        FJournalChosen = true;
    }
    // In a commit group the log is flushed once, when the group ends. Only the write-ahead log
    // may wait so: a commit there that is lost to a power loss is lost whole, leaving the file
    // as it was before it. The connection stays without its own flush until it writes outside
    // a group, so that a run of groups sets it once.
    const bool grouped = gCommitGroup.Depth > 0 && FWal;
    if (grouped && !FGroup) {
        FGroup = &gCommitGroup;
        FGroup->Members.push_back(this);
    }
    if (grouped != FGroupedSync) {
        if (!FSyncSettings) FSyncSettings = std::make_unique<TStatement[]>(2);
        TStatement& set = FSyncSettings[grouped ? 1 : 0];
        if (!set.Prepared())
            set = TStatement(*this,
                             grouped ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL");
        set.Step();
        set.Reset();
        FGroupedSync = grouped;
    }
}

std::string TSqliteDb::EndGroupedCommits(bool flush) {
    FGroup = nullptr;
    if (!flush) return {};
    sqlite3_file* log = nullptr;
    if (sqlite3_file_control(FDb, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK ||
        !log || !log->pMethods)
        return {};
    const int rc = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
    // Called on the file itself, the flush leaves the connection's error number alone: errno
    // holds the system's cause.
    const int systemError = errno;
    if (rc == SQLITE_OK) return {};
    return SqliteFailureMessage("Tabulkový soubor " + FPath + " nelze zapsat na disk", rc,
                                systemError);
}

void TSqliteDb::ChooseJournal() {
    TStatement query(*this, "PRAGMA journal_mode");
    std::string mode = query.Step() ? query.Text(0) : std::string();
    query.Reset();
    FWal = mode == "wal" && !FNetwork;
    if (FNetwork) {
        if (mode == "wal") {
            TStatement change(*this, "PRAGMA journal_mode=DELETE");
            std::string now = change.Step() ? change.Text(0) : std::string();
            if (now == "wal")
                throw EOleException("Tabulkový soubor " + FPath +
                                    " má jiný program otevřený ve sdílené složce v režimu WAL; "
                                    "zavřete jej a zkuste to znovu");
        }
        return;
    }
    if (mode != "wal") {
        // Switching needs the file to ourselves for a moment; when another program holds it,
        // the file keeps its journal, which is still safe.
        TStatement change(*this, "PRAGMA journal_mode=WAL");
        try {
            FWal = change.Step() && change.Text(0) == "wal";
        } catch (const EOleException&) {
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

void TSqliteDb::Fail(const std::string& /*what*/, int code) const {
    // SQLite's own text is English: the code and the error number below it say the cause.
    const int systemError = FDb ? sqlite3_system_errno(FDb) : 0;
    switch (code & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            throw EOleException(FailureMessage("Tabulkový soubor " + FPath + " je zaneprázdněn",
                                               TFailureCause::fcBusy));
        case SQLITE_NOTADB:
            NotATableFile(FPath, "není to databáze SQLite");
        case SQLITE_CORRUPT:
            throw EOleException("Tabulkový soubor " + FPath + " je poškozen; " +
                                RemedyText(TFailureCause::fcDamaged));
        case SQLITE_READONLY:
            throw EOleException(ReadOnlyMessage(FPath));
        default:
            throw EOleException(
                SqliteFailureMessage("Tabulkový soubor " + FPath, code, systemError));
    }
}

unsigned TSqliteDb::DataVersion() const {
    unsigned version = 0;
    // No name: the main database, without looking its name up among the attached ones (this
    // is asked once per batch of rows and around every write).
    sqlite3_file_control(FDb, nullptr, SQLITE_FCNTL_DATA_VERSION, &version);
    return version;
}

bool TSqliteDb::CommitCounter(std::uint32_t& value) {
    // A file on a network share is kept out of WAL mode, and one whose journal was chosen
    // without WAL mode stays so for this connection's purposes: a stale "no" only means the
    // count is taken again, so the mode is not asked again on every post.
    if (FPrivateIndex || FNetwork || FOutOfWal) return false;
    // Only a connection in WAL mode may map the index: asked of another, the file system would
    // get an index file it has no use for. A file stays in WAL mode while a connection is open,
    // so a yes is asked once.
    if (!FInWal) {
        TStatement mode(*this, "PRAGMA journal_mode");
        FInWal = mode.Step() && mode.Text(0) == "wal";
        if (!FInWal) {
            FOutOfWal = FJournalChosen;
            return false;
        }
    }
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(FDb, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
        return false;
    volatile void* region = nullptr;
    if (file->pMethods->xShmMap(file, 0, 32 * 1024, 0, &region) != SQLITE_OK || !region)
        return false;
    // The index header is kept twice, the second copy written first: a read of both that
    // finds them equal saw no writer halfway. Its third word is the change counter, its
    // thirteenth byte whether it is set up at all.
    const volatile unsigned char* header = static_cast<const volatile unsigned char*>(region);
    constexpr size_t kHeaderSize = 48;
    for (int attempt = 0; attempt < 16; ++attempt) {
        unsigned char first[kHeaderSize], second[kHeaderSize];
        for (size_t i = 0; i < kHeaderSize; ++i) first[i] = header[i];
        for (size_t i = 0; i < kHeaderSize; ++i) second[i] = header[kHeaderSize + i];
        if (std::memcmp(first, second, kHeaderSize) != 0) continue;
        if (first[12] == 0) return false;
        std::memcpy(&value, first + 8, sizeof value);
        return true;
    }
    return false;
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
