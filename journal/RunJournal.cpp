#include "journal/RunJournal.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <utility>

#include "base/AuxProj.h"
#include "base/DateTime.h"
#include "base/Exception.h"
#include "base/FailureText.h"
#include "money/DBMoney.h"

namespace {

// "MS3J": a journal of this program, told apart from table files ("MS3T") and other databases.
constexpr int kApplicationId = 0x4D53334A;
// 3: a change says whether its table write is known to be committed (`written`) and a run how it
// ended (`message`); 2: changes being recorded wait in pending files; 1: every change committed
// to the file itself. Files of 1 and 2 read the same and become 3 when opened.
constexpr int kFormatVersion = 4;
constexpr int kBusyMilliseconds = 3000;

// A failed SQLite call on the journal `db`, in the user's words and naming the file.
[[noreturn]] void FailSqlite(sqlite3* db) {
    const char* name = sqlite3_db_filename(db, "main");
    ProjError(SqliteFailureMessage("Deník běhů " + std::string(name ? name : ""),
                                   sqlite3_extended_errcode(db), sqlite3_system_errno(db)));
}

// The system error number `error` as the reason a journal's file failed.
std::string SystemReason(int error) {
    const TFailureCause cause = CauseOfSystemError(error);
    return FailureReason(cause, cause == TFailureCause::fcOther ? SystemErrorText(error) : "");
}

const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS runs(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  operation TEXT NOT NULL,
  caption TEXT NOT NULL,
  started TEXT NOT NULL,
  started_unix INTEGER NOT NULL,
  agenda TEXT NOT NULL,
  year TEXT NOT NULL,
  state TEXT NOT NULL,
  token INTEGER,
  message TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS changes(
  run INTEGER NOT NULL,
  seq INTEGER NOT NULL,
  table_file TEXT NOT NULL,
  kind TEXT NOT NULL,
  row_number INTEGER,
  note TEXT NOT NULL DEFAULT '',
  undo_state INTEGER NOT NULL DEFAULT 0,
  undo_row_number INTEGER,
  undo_mark INTEGER,
  written INTEGER DEFAULT 1,
  unit INTEGER,
  PRIMARY KEY(run, seq)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS units(
  run INTEGER NOT NULL,
  unit INTEGER NOT NULL,
  document TEXT NOT NULL,
  state INTEGER NOT NULL DEFAULT 0,
  rows INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(run, unit)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS change_fields(
  run INTEGER NOT NULL,
  seq INTEGER NOT NULL,
  position INTEGER NOT NULL,
  field TEXT NOT NULL,
  type TEXT NOT NULL,
  old,
  new,
  PRIMARY KEY(run, seq, position)
) WITHOUT ROWID;
)sql";

const char* KindName(TChangeKind kind) {
    switch (kind) {
        case TChangeKind::ckEdit:
            return "edit";
        case TChangeKind::ckInsert:
            return "insert";
        case TChangeKind::ckDelete:
            return "delete";
        case TChangeKind::ckNumber:
            return "number";
    }
    return "edit";
}

TChangeKind KindOf(const std::string& name) {
    if (name == "insert") return TChangeKind::ckInsert;
    if (name == "delete") return TChangeKind::ckDelete;
    if (name == "number") return TChangeKind::ckNumber;
    return TChangeKind::ckEdit;
}

std::string TwoDigits(int value) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return buffer;
}

std::string TimeText(TDateTime value) {
    const TTimeOfDay time = DecodeTime(value);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", time.Hour, time.Minute, time.Second,
                  time.Millisecond);
    return buffer;
}

bool ParseNumbers(const std::string& text, const char* pattern, int count, int* out) {
    char tail = 0;
    int read = 0;
    if (count == 3)
        read = std::sscanf(text.c_str(), pattern, &out[0], &out[1], &out[2], &tail);
    else
        read = std::sscanf(text.c_str(), pattern, &out[0], &out[1], &out[2], &out[3], &tail);
    return read == count;
}

// A prepared statement, finalised on every path.
class TStatement {
public:
    TStatement(sqlite3* db, const char* sql) : FDb(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &FStatement, nullptr) != SQLITE_OK) FailSqlite(db);
    }
    ~TStatement() { sqlite3_finalize(FStatement); }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;

    TStatement& Bind(int index, std::int64_t value) {
        sqlite3_bind_int64(FStatement, index, value);
        return *this;
    }
    TStatement& Bind(int index, const std::string& value) {
        sqlite3_bind_text(FStatement, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    TStatement& BindNull(int index) {
        sqlite3_bind_null(FStatement, index);
        return *this;
    }
    TStatement& Bind(int index, const TStoredValue& value) {
        if (const auto* i = std::get_if<std::int64_t>(&value))
            sqlite3_bind_int64(FStatement, index, *i);
        else if (const auto* d = std::get_if<double>(&value))
            sqlite3_bind_double(FStatement, index, *d);
        else if (const auto* s = std::get_if<std::string>(&value))
            Bind(index, *s);
        else
            sqlite3_bind_null(FStatement, index);
        return *this;
    }
    // True while a row is there.
    bool Step() {
        const int status = sqlite3_step(FStatement);
        if (status == SQLITE_ROW) return true;
        if (status == SQLITE_DONE) return false;
        FailSqlite(FDb);
    }
    void Run() {
        Step();
        sqlite3_reset(FStatement);
    }
    std::int64_t Int(int column) const { return sqlite3_column_int64(FStatement, column); }
    bool IsNull(int column) const { return sqlite3_column_type(FStatement, column) == SQLITE_NULL; }
    std::string Text(int column) const {
        const auto* text = sqlite3_column_text(FStatement, column);
        return text ? std::string(reinterpret_cast<const char*>(text),
                                  static_cast<size_t>(sqlite3_column_bytes(FStatement, column)))
                    : std::string();
    }
    TStoredValue Value(int column) const {
        switch (sqlite3_column_type(FStatement, column)) {
            case SQLITE_INTEGER:
                return Int(column);
            case SQLITE_FLOAT:
                return sqlite3_column_double(FStatement, column);
            case SQLITE_NULL:
                return std::monostate();
            default:
                return Text(column);
        }
    }

private:
    sqlite3* FDb;
    sqlite3_stmt* FStatement = nullptr;
};

// One write transaction, begun IMMEDIATE (a busy journal shows before anything is written) and
// rolled back unless committed.
class TTransaction {
public:
    explicit TTransaction(sqlite3* db) : FDb(db) { Exec("BEGIN IMMEDIATE"); }
    ~TTransaction() {
        if (!FDone) sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    TTransaction(const TTransaction&) = delete;
    TTransaction& operator=(const TTransaction&) = delete;
    void Commit() {
        Exec("COMMIT");
        FDone = true;
    }

private:
    void Exec(const char* sql) {
        if (sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr) != SQLITE_OK) FailSqlite(FDb);
    }
    sqlite3* FDb;
    bool FDone = false;
};

// A pending file: kPendingMagic and then records, each its payload's length (4 bytes), its
// checksum (8 bytes) and the payload, numbers little-endian. The first payload names the run
// ('H': its number and its token, as in `runs`), so that a file is never taken for a run of
// another journal; each further one is a change ('C': seq, table file, kind,
// row number, note, fields with their type letter, old and new value) or the row number of an
// inserted row ('R': seq, row number; the insert is committed), or the outcome of the write of an
// edit or a delete ('W': seq, committed) or of any change ('X': seq, refused by the engine). A
// change without an outcome was announced and then the run stopped: it may or may not be made.
// Files of the first version (magic ending in '1') had no outcomes: every change counted. A unit
// of work is opened by 'U' (its first seq, the document) before its first change and closed as
// done by 'E' (its first seq); the changes between belong to it.
constexpr char kPendingMagic[8] = {'M', 'S', '3', 'J', 'P', 'N', 'D', '2'};
constexpr char kPendingMagicFirst[8] = {'M', 'S', '3', 'J', 'P', 'N', 'D', '1'};
constexpr size_t kRecordHeader = 4 + 8;
constexpr std::uint32_t kLongestRecord = 64u << 20;

// FNV-1a, 64 bits: enough to tell a whole record from one a cut write or a lost page left.
std::uint64_t Checksum(const char* data, size_t size) {
    std::uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i) {
        hash ^= static_cast<unsigned char>(data[i]);
        hash *= 1099511628211ull;
    }
    return hash;
}

class TRecordWriter {
public:
    TRecordWriter& U8(std::uint8_t value) {
        FBytes.push_back(static_cast<char>(value));
        return *this;
    }
    TRecordWriter& U32(std::uint32_t value) { return Raw(value, 4); }
    TRecordWriter& I64(std::int64_t value) { return Raw(static_cast<std::uint64_t>(value), 8); }
    TRecordWriter& Text(const std::string& value) {
        U32(static_cast<std::uint32_t>(value.size()));
        FBytes += value;
        return *this;
    }
    TRecordWriter& Value(const TStoredValue& value) {
        if (const auto* i = std::get_if<std::int64_t>(&value)) return U8(1).I64(*i);
        if (const auto* d = std::get_if<double>(&value)) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, d, sizeof bits);
            return U8(2).Raw(bits, 8);
        }
        if (const auto* text = std::get_if<std::string>(&value)) return U8(3).Text(*text);
        return U8(0);
    }
    // The payload framed as a record.
    std::string Record() const {
        TRecordWriter frame;
        frame.U32(static_cast<std::uint32_t>(FBytes.size()))
            .Raw(Checksum(FBytes.data(), FBytes.size()), 8);
        return frame.FBytes + FBytes;
    }

private:
    TRecordWriter& Raw(std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) FBytes.push_back(static_cast<char>(value >> (8 * i)));
        return *this;
    }
    std::string FBytes;
};

// Reads what TRecordWriter wrote; any read past the end leaves it failed.
class TRecordReader {
public:
    TRecordReader(const char* data, size_t size) : FAt(data), FEnd(data + size) {}
    bool Ok() const { return FOk; }
    bool AtEnd() const { return FAt == FEnd; }
    std::uint8_t U8() { return static_cast<std::uint8_t>(Raw(1)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Raw(4)); }
    std::uint64_t U64() { return Raw(8); }
    std::int64_t I64() { return static_cast<std::int64_t>(Raw(8)); }
    std::string Text() {
        const std::uint32_t size = U32();
        if (!FOk || size > static_cast<size_t>(FEnd - FAt)) {
            Failed();
            return std::string();
        }
        std::string text(FAt, size);
        FAt += size;
        return text;
    }
    TStoredValue Value() {
        switch (U8()) {
            case 0:
                return std::monostate();
            case 1:
                return I64();
            case 2: {
                const std::uint64_t bits = Raw(8);
                double value = 0;
                std::memcpy(&value, &bits, sizeof value);
                return value;
            }
            case 3:
                return Text();
            default:
                Failed();
                return std::monostate();
        }
    }

private:
    std::uint64_t Raw(int bytes) {
        if (!FOk || FEnd - FAt < bytes) {
            Failed();
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= std::uint64_t{static_cast<unsigned char>(FAt[i])} << (8 * i);
        FAt += bytes;
        return value;
    }
    void Failed() {
        FOk = false;
        FAt = FEnd;
    }
    const char* FAt;
    const char* FEnd;
    bool FOk = true;
};

// The payload of the record at `at` in `bytes`, moving `at` past it; false at the end and at a
// record that is cut short or damaged.
bool NextRecord(const std::string& bytes, size_t& at, TRecordReader& payload) {
    if (at > bytes.size() || bytes.size() - at < kRecordHeader) return false;
    TRecordReader frame(bytes.data() + at, kRecordHeader);
    const std::uint32_t size = frame.U32();
    const std::uint64_t sum = frame.U64();
    const size_t start = at + kRecordHeader;
    if (size == 0 || size > kLongestRecord || size > bytes.size() - start ||
        Checksum(bytes.data() + start, size) != sum)
        return false;
    payload = TRecordReader(bytes.data() + start, size);
    at = start + size;
    return true;
}

// The whole content of the open file `fd`, from its start.
bool ReadWhole(int fd, std::string& bytes) {
    bytes.clear();
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        bytes.append(buffer, static_cast<size_t>(got));
        at += got;
    }
}

// Locks the whole of the open file `fd` for writing, without waiting; false while another
// descriptor holds it. The lock belongs to the descriptor and goes with it (a killed program's
// lock included).
bool LockWhole(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Whether another open file description holds a lock on the file: its run is still recorded.
// Only asks; takes no lock.
bool Held(int fd) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

}  // namespace

TStoredValue ToStored(char type, const Variant& value) {
    switch (type) {
        case 'B':
            return std::int64_t{value.AsBoolean() ? 1 : 0};
        case 'I':
        case 'L':
        case 'V':
        case 'W':
            return value.AsInteger();
        case 'E':
        case 'R':
            return value.AsDouble();
        case 'D':
        case 'Z': {
            if (value.IsEmpty() || (value.TextPtr() && value.TextPtr()->empty()))
                return std::string();
            const TDateTime day = DateOf(value.AsDate());
            if (day == 0) return std::string();
            const TCalendarDate date = DecodeDate(day);
            char buffer[48];
            std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.Year, date.Month, date.Day);
            return std::string(buffer);
        }
        case 'T':
        case 'Y':
            if (value.IsEmpty() || (value.TextPtr() && value.TextPtr()->empty()))
                return std::string();
            return TimeText(value.AsDate());
        default:
            return value.AsText();
    }
}

Variant FromStored(char type, const TStoredValue& value) {
    if (std::holds_alternative<std::monostate>(value)) return Variant();
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        if (type == 'B') return Variant(*i != 0);
        if (type == 'E' || type == 'R') return Variant(static_cast<double>(*i));
        return Variant(static_cast<long long>(*i));
    }
    if (const auto* d = std::get_if<double>(&value)) return Variant(*d);
    const std::string& text = std::get<std::string>(value);
    if (type == 'D' || type == 'Z') {
        int parts[3] = {};
        TDateTime day = 0;
        if (text.empty() || !ParseNumbers(text, "%4d-%2d-%2d%c", 3, parts) ||
            !TryEncodeDate(parts[0], parts[1], parts[2], day))
            return Variant();
        return Variant::FromDate(day);
    }
    if (type == 'T' || type == 'Y') {
        int parts[4] = {};
        if (text.empty() || !ParseNumbers(text, "%2d:%2d:%2d.%3d%c", 4, parts)) return Variant();
        return Variant::FromDate(EncodeTime(parts[0], parts[1], parts[2], parts[3]));
    }
    return Variant(text);
}

std::string StoredText(const TStoredValue& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&value)) return Variant(*d).AsText();
    if (const auto* s = std::get_if<std::string>(&value)) return "'" + *s + "'";
    return "''";
}

TRunJournal::TRunJournal(const std::string& agendaFolder, bool create, TJournalSync sync)
    : FAgendaFolder(agendaFolder), FPath(PathOf(agendaFolder)), FSync(sync) {
    if (!create) {
        if (!Exists()) ProjError("Žádný běh k vrácení");
        Open(false);
    } else if (!PendingFiles().empty() && Exists()) {
        // A stopped run's records are moved in before the next run adds its own.
        Open(true);
    }
}

void TRunJournal::Open(bool create) {
    if (FDb) return;
    RemoveAbandonedMakings();
    if (create && !Exists()) MakeFile();
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    if (Exists() && StaysEmpty())
        ProjError("Soubor " + FPath + " není deník běhů tohoto programu (je prázdný)");
    if (sqlite3_open_v2(FPath.c_str(), &FDb, flags, nullptr) != SQLITE_OK) {
        const std::string message =
            FDb ? SqliteFailureMessage("Deník běhů " + FPath + " nelze otevřít",
                                       sqlite3_extended_errcode(FDb), sqlite3_system_errno(FDb))
                : FailureMessage("Deník běhů " + FPath + " nelze otevřít",
                                 TFailureCause::fcNoMemory);
        sqlite3_close(FDb);
        FDb = nullptr;
        ProjError(message);
    }
    Prepare();
}

std::unique_ptr<TRunJournal> TRunJournal::Preview(const std::string& agendaFolder) {
    std::unique_ptr<TRunJournal> journal(new TRunJournal(agendaFolder, TPreviewTag{}));
    struct stat info {};
    if (::stat(journal->FPath.c_str(), &info) != 0 || info.st_size == 0) return nullptr;
    // A journal in memory: the stopped runs' pending files read into it, then the unfinished
    // units of the file with their runs and changes, the file read as an unchanging one (no lock,
    // no -shm, nothing written). The rest of the file (the runs an undo could revert) is not
    // needed and not copied.
    if (sqlite3_open_v2(":memory:", &journal->FDb,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(journal->FDb);
        journal->FDb = nullptr;
        ProjError(FailureMessage("Deník běhů " + journal->FPath + " nelze přečíst",
                                 TFailureCause::fcNoMemory));
    }
    journal->Prepare();
    journal->CopyWaiting();
    return journal;
}

void TRunJournal::CopyWaiting() {
    // A log that a killed program left beside the file (-wal and -shm) holds its last commits,
    // the killed run's own row among them: the file is then read through it, read-only (SQLite
    // writes only its read mark into the -shm index, never a byte of the journal or its log).
    // Otherwise it is read as an unchanging file: no lock, no -shm.
    struct stat info {};
    const bool leftLog = ::stat((FPath + "-wal").c_str(), &info) == 0 && info.st_size > 0 &&
                         ::stat((FPath + "-shm").c_str(), &info) == 0;
    TStatement attach(FDb, "ATTACH DATABASE ? AS disk");
    attach.Bind(1, "file:" + FPath + (leftLog ? "?mode=ro" : "?immutable=1")).Run();
    try {
        auto single = [this](const char* sql) {
            TStatement statement(FDb, sql);
            return statement.Step() ? statement.Int(0) : 0;
        };
        // A journal of a version before has no units: none of its runs waits.
        if (single("PRAGMA disk.application_id") == kApplicationId &&
            single("PRAGMA disk.user_version") == kFormatVersion) {
            // Statement by statement: a transaction would ask the unchanging file for a write.
            Exec(R"sql(
INSERT OR REPLACE INTO main.runs(id, operation, caption, started, started_unix, agenda, year,
    state, token, message)
  SELECT id, operation, caption, started, started_unix, agenda, year, state, token, message
  FROM disk.runs
  WHERE id IN (SELECT run FROM disk.units WHERE state = 0) OR id IN (SELECT id FROM main.runs);
INSERT OR IGNORE INTO main.units(run, unit, document, state, rows)
  SELECT run, unit, document, state, rows FROM disk.units WHERE state = 0;
INSERT OR IGNORE INTO main.changes(run, seq, table_file, kind, row_number, note, undo_state,
    undo_row_number, undo_mark, written, unit)
  SELECT run, seq, table_file, kind, row_number, note, undo_state, undo_row_number, undo_mark,
    written, unit
  FROM disk.changes WHERE run IN (SELECT run FROM disk.units WHERE state = 0);
INSERT OR IGNORE INTO main.change_fields(run, seq, position, field, type, old, new)
  SELECT run, seq, position, field, type, old, new
  FROM disk.change_fields WHERE run IN (SELECT run FROM disk.units WHERE state = 0);
)sql");
        }
    } catch (const std::exception&) {
        // A file that cannot be read so (being made, damaged): the real run says why; nothing
        // of it waits that a test run could name.
    }
    Exec("DETACH DATABASE disk");
}

void TRunJournal::Prepare() {
    try {
        sqlite3_busy_timeout(FDb, kBusyMilliseconds);
        sqlite3_db_config(FDb, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        // Each read statement ends before the pragmas that follow: an open one keeps a read
        // transaction, in which the journal mode cannot change.
        auto single = [this](const char* sql) {
            TStatement statement(FDb, sql);
            statement.Step();
            return statement.Int(0);
        };
        // Whether the file is a journal, an empty file or something else, read in one go: two
        // reads could fall on either side of another program's making of the journal.
        const std::int64_t application = single(
            "SELECT CASE (SELECT application_id FROM pragma_application_id()) WHEN 0 THEN "
            "CASE WHEN EXISTS (SELECT 1 FROM sqlite_schema) THEN -1 ELSE 0 END ELSE "
            "(SELECT application_id FROM pragma_application_id()) END");
        if (application != kApplicationId) {
            if (application != 0) ProjError("Soubor " + FPath + " není deník běhů tohoto programu");
            Exec("PRAGMA auto_vacuum=INCREMENTAL");
            Exec("PRAGMA journal_mode=WAL");
            TTransaction transaction(FDb);
            Exec(kSchema);
            Exec(("PRAGMA application_id=" + std::to_string(kApplicationId)).c_str());
            Exec(("PRAGMA user_version=" + std::to_string(kFormatVersion)).c_str());
            transaction.Commit();
        } else {
            const std::int64_t version = single("PRAGMA user_version");
            if (version < 1 || version > kFormatVersion)
                ProjError("Deník běhů " + FPath + " má neznámou verzi formátu");
            Exec("PRAGMA journal_mode=WAL");
            if (version != kFormatVersion) {
                TTransaction transaction(FDb);
                // Read again inside the transaction: another program may have done it meanwhile.
                const std::int64_t now = single("PRAGMA user_version");
                if (now == 1) Exec("ALTER TABLE runs ADD COLUMN token INTEGER");
                if (now == 1 || now == 2) {
                    Exec("ALTER TABLE runs ADD COLUMN message TEXT NOT NULL DEFAULT ''");
                    Exec("ALTER TABLE changes ADD COLUMN written INTEGER DEFAULT 1");
                    Exec("ALTER TABLE changes ADD COLUMN unit INTEGER");
                    Exec(kSchema);  // the tables a file of the version before lacks
                }
                if (now == 3) Exec("ALTER TABLE units ADD COLUMN rows INTEGER NOT NULL DEFAULT 0");
                if (now >= 1 && now < kFormatVersion)
                    Exec(("PRAGMA user_version=" + std::to_string(kFormatVersion)).c_str());
                transaction.Commit();
            }
        }
        Exec(FSync == TJournalSync::jsFull ? "PRAGMA synchronous=FULL"
                                           : "PRAGMA synchronous=NORMAL");
        FoldOrphans();
    } catch (...) {
        sqlite3_close(FDb);
        FDb = nullptr;
        throw;
    }
}

// The journal appears under its name whole: it is made under a name of this process's own and
// moved into place, so that a program killed while making it leaves no empty file behind, which
// the next run would have to refuse as somebody else's. When another program's journal got there
// first, that one is used.
void TRunJournal::MakeFile() {
    const std::string making = FPath + ".making-" + std::to_string(::getpid());
    ::unlink(making.c_str());
    sqlite3* db = nullptr;
    const std::string subject = "Deník běhů " + FPath + " nelze vytvořit";
    auto fail = [&] {
        const std::string message = db ? SqliteFailureMessage(subject, sqlite3_extended_errcode(db),
                                                              sqlite3_system_errno(db))
                                       : FailureMessage(subject, TFailureCause::fcNoMemory);
        sqlite3_close(db);
        ::unlink(making.c_str());
        ProjError(message);
    };
    if (sqlite3_open_v2(making.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
        fail();
    const std::string script = std::string("PRAGMA auto_vacuum=INCREMENTAL; BEGIN; ") + kSchema +
                               "; PRAGMA application_id=" + std::to_string(kApplicationId) +
                               "; PRAGMA user_version=" + std::to_string(kFormatVersion) +
                               "; COMMIT;";
    if (sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail();
    sqlite3_close(db);
    // Moved into place in one step, never over a journal another program made meanwhile; a
    // file system that cannot rename so takes a link and the removal of the making name.
    int error = 0;
    if (::renameat2(AT_FDCWD, making.c_str(), AT_FDCWD, FPath.c_str(), RENAME_NOREPLACE) != 0) {
        error = errno;
        if (error == EINVAL || error == ENOSYS)
            error = ::link(making.c_str(), FPath.c_str()) == 0 ? 0 : errno;
        ::unlink(making.c_str());
    }
    if (error != 0 && error != EEXIST) ProjError(PathFailureMessage(subject, FPath, error));
}

// What a program killed while making the journal left under its own name (the file and SQLite's
// rollback journal beside it) is removed by the next one; a making whose process still lives is
// left to it.
void TRunJournal::RemoveAbandonedMakings() const {
    DIR* folder = ::opendir(FAgendaFolder.empty() ? "." : FAgendaFolder.c_str());
    if (!folder) return;
    const std::string prefix = std::string(kJournalFileName) + ".making-";
    std::vector<std::string> abandoned;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const size_t end =
            std::min(name.find_first_not_of("0123456789", prefix.size()), name.size());
        if (end == prefix.size() || end - prefix.size() > 9) continue;
        const pid_t pid =
            static_cast<pid_t>(std::stol(name.substr(prefix.size(), end - prefix.size())));
        if (::kill(pid, 0) != 0 && errno == ESRCH) abandoned.push_back(name);
    }
    ::closedir(folder);
    for (const std::string& name : abandoned) ::unlink((FAgendaFolder + name).c_str());
}

TRunJournal::~TRunJournal() {
    try {
        if (FRecording) EndRun();
    } catch (...) {
        // Closing must not throw; a run left "running" reads as one that was stopped, and its
        // pending file, unlocked now, is moved in by the next program that opens the journal.
    }
    try {
        CommitChangeStates();
    } catch (...) {
        // The states of the last batch are lost; the next undo settles their rows again.
    }
    ClosePending(false);
    sqlite3_finalize(FChangeStateUpdate);
    sqlite3_close(FDb);
}

bool TRunJournal::Exists() const {
    struct stat info {};
    return stat(FPath.c_str(), &info) == 0;
}

// A journal another program is making is empty only for the moment between its creation and its
// first write: a file that stays empty is no journal (SQLite would make one of it).
bool TRunJournal::StaysEmpty() const {
    for (int wait = 0; wait < 50; ++wait) {
        struct stat info {};
        if (stat(FPath.c_str(), &info) != 0 || info.st_size > 0) return false;
        ::usleep(20000);
    }
    return true;
}

void TRunJournal::Fail(const std::string& what) const {
    ProjError("Deník běhů " + FPath + ": " + what);
}

void TRunJournal::Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(FDb, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        sqlite3_free(error);
        FailSqlite(FDb);
    }
}

std::string AgendaRelativePath(const std::string& agendaFolder, const std::string& path) {
    if (path.compare(0, agendaFolder.size(), agendaFolder) == 0)
        return path.substr(agendaFolder.size());
    return path;
}

void TRunJournal::BeginRun(const std::string& operation, const std::string& caption,
                           const std::string& agenda, const std::string& year) {
    ClosePending(false);
    FPendingBroken = false;
    FRecording = true;
    FRun = 0;
    FSeq = 0;
    FOperation = operation;
    FCaption = caption;
    FAgenda = agenda;
    FYear = year;
    FInsertSeq = 0;
    FInsertRow = -1;
    FAwaitingSeq = 0;
    FOutcomes.clear();
    FUnitOpen = false;
}

void TRunJournal::BeginUnit(const std::string& document, int rows) {
    if (!FRecording) return;
    if (FUnitOpen) EndUnit(false);
    FUnitOpen = true;
    FUnitFirst = FSeq + 1;
    FUnitMark = FOutcomes.size();
    TRecordWriter unit;
    unit.U8('U').I64(FUnitFirst).Text(document);
    if (rows > 0) unit.I64(rows);
    // It goes with the unit's first change (no write of its own).
    FOutcomes += unit.Record();
}

void TRunJournal::EndUnit(bool done) {
    if (!FUnitOpen) return;
    FUnitOpen = false;
    if (FSeq < FUnitFirst) {
        // Nothing changed: the opening record has not left memory and goes.
        FOutcomes.resize(FUnitMark);
        return;
    }
    if (!done) return;
    TRecordWriter end;
    end.U8('E').I64(FUnitFirst);
    FOutcomes += end.Record();
}

void TRunJournal::EnsureRun() {
    if (FRun != 0) return;
    // The run's pending file carries the token too: a file left by a run of another journal (one
    // removed since, whose numbers the new one gives again) never passes for this one's.
    std::random_device random;
    FToken = static_cast<std::int64_t>((std::uint64_t{random()} << 32) ^ random());
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string started = std::to_string(local.tm_year + 1900) + "-" +
                                TwoDigits(local.tm_mon + 1) + "-" + TwoDigits(local.tm_mday) + " " +
                                TwoDigits(local.tm_hour) + ":" + TwoDigits(local.tm_min) + ":" +
                                TwoDigits(local.tm_sec);
    TStatement insert(FDb,
                      "INSERT INTO runs(operation, caption, started, started_unix, agenda, year, "
                      "state, token) VALUES (?, ?, ?, ?, ?, ?, 'running', ?)");
    insert.Bind(1, FOperation)
        .Bind(2, FCaption)
        .Bind(3, started)
        .Bind(4, static_cast<std::int64_t>(now))
        .Bind(5, FAgenda)
        .Bind(6, FYear)
        .Bind(7, FToken)
        .Run();
    FRun = sqlite3_last_insert_rowid(FDb);
}

std::string TRunJournal::PendingPath(std::int64_t run, std::int64_t token) const {
    char hex[24];
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(static_cast<std::uint64_t>(token)));
    return FAgendaFolder + kPendingPrefix + std::to_string(run) + "-" + hex + kPendingSuffix;
}

// The run's row goes into the journal with its first change, and its pending file is made. It
// appears under its name already locked and holding its header, so that nobody takes it for a
// stopped run's: made without a name and then linked where the system can, else made under a
// name of its own and renamed (a program killed in between leaves that one behind; it goes
// when it is old).
void TRunJournal::StartPending() {
    if (FPending >= 0) return;
    if (FPendingBroken) Fail("záznam běhu nelze zapsat");
    Open(true);
    {
        TTransaction transaction(FDb);
        EnsureRun();
        transaction.Commit();
    }
    const std::string path = PendingPath(FRun, FToken);
    TRecordWriter header;
    header.U8('H').I64(FRun).I64(FToken);
    const std::string bytes = std::string(kPendingMagic, sizeof kPendingMagic) + header.Record();
    const auto prepare = [&](int fd) {
        return LockWhole(fd) && ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    };
    const std::string folderPath = FAgendaFolder.empty() ? "." : FAgendaFolder;
    int fd = ::open(folderPath.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
    if (fd >= 0) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (!prepare(fd) ||
            ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            const std::string reason = SystemReason(errno);
            ::close(fd);
            Fail(path + ": " + reason);
        }
    } else {
        const std::string making = path + ".new";
        fd = ::open(making.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) Fail(making + ": " + SystemReason(errno));
        if (!prepare(fd) || ::rename(making.c_str(), path.c_str()) != 0) {
            const std::string reason = SystemReason(errno);
            ::unlink(making.c_str());
            ::close(fd);
            Fail(path + ": " + reason);
        }
    }
    // With every record flushed, the file's name is flushed too.
    if (FSync == TJournalSync::jsFull) {
        const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool flushed = folder >= 0 && ::fsync(folder) == 0;
        if (folder >= 0) ::close(folder);
        if (!flushed) {
            const std::string reason = SystemReason(errno);
            ::unlink(path.c_str());
            ::close(fd);
            Fail(FAgendaFolder + ": " + reason);
        }
    }
    FPending = fd;
    FPendingSize = static_cast<std::int64_t>(bytes.size());
}

// Appends `record` (with the outcomes and the row number of the last insert that wait) in one
// write. A write cut short is taken back, so that the file holds whole records only.
void TRunJournal::Append(std::string record) {
    record = WaitingRecords() + record;
    size_t done = 0;
    while (done < record.size()) {
        const ssize_t wrote = ::write(FPending, record.data() + done, record.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            const std::string reason = wrote < 0 ? SystemReason(errno) : "nic nezapsáno";
            if (::ftruncate(FPending, FPendingSize) != 0) FPendingBroken = true;
            Fail(PendingPath(FRun, FToken) + ": " + reason);
        }
        done += static_cast<size_t>(wrote);
    }
    if (FSync == TJournalSync::jsFull && ::fdatasync(FPending) != 0) {
        const std::string reason = SystemReason(errno);
        if (::ftruncate(FPending, FPendingSize) != 0) FPendingBroken = true;
        Fail(PendingPath(FRun, FToken) + ": " + reason);
    }
    FPendingSize += static_cast<std::int64_t>(record.size());
    FInsertSeq = 0;
    FInsertRow = -1;
    FOutcomes.clear();
}

// The outcomes of writes and the row number of the last insert, where they wait to be written, as
// records; else nothing.
std::string TRunJournal::WaitingRecords() const {
    if (FInsertSeq == 0 || FInsertRow < 0) return FOutcomes;
    TRecordWriter row;
    row.U8('R').I64(FInsertSeq).I64(FInsertRow);
    return FOutcomes + row.Record();
}

// The write of the change announced last for `table` is committed (`written`) or refused. It goes
// with the next entry or the run's end: one write less per change. A run killed before that
// leaves the change without an outcome, which the undo settles on the row.
void TRunJournal::Outcome(const TMoneyTable& table, bool written) {
    if (FAwaitingSeq == 0 || table.FileName() != FAwaitingFile) return;
    TRecordWriter outcome;
    outcome.U8(written ? 'W' : 'X').I64(FAwaitingSeq);
    FOutcomes += outcome.Record();
    FAwaitingSeq = 0;
}

// Closes the pending file; `remove`: its records are in the journal, and it goes first (while
// its lock is still held).
void TRunJournal::ClosePending(bool remove) {
    if (FPending < 0) return;
    if (remove) ::unlink(PendingPath(FRun, FToken).c_str());
    ::close(FPending);
    FPending = -1;
}

// Moves the whole records of `bytes`, the pending file of run `run`, into the journal (in the
// caller's transaction). Records already there (a move stopped before the file went) are
// skipped; the first record that is cut short or damaged ends the file. False when the file is
// not the pending file of this journal's run `run`: nothing is moved.
bool TRunJournal::Fold(std::int64_t run, const std::string& bytes) {
    const bool first =
        bytes.compare(0, sizeof kPendingMagicFirst, kPendingMagicFirst, sizeof kPendingMagic) == 0;
    if (!first && bytes.compare(0, sizeof kPendingMagic, kPendingMagic, sizeof kPendingMagic) != 0)
        return false;
    size_t at = sizeof kPendingMagic;
    TRecordReader header(nullptr, 0);
    if (!NextRecord(bytes, at, header) || header.U8() != 'H' || header.I64() != run) return false;
    const std::int64_t token = header.I64();
    if (!header.Ok()) return false;
    {
        TStatement owner(FDb, "SELECT token FROM runs WHERE id = ?");
        owner.Bind(1, run);
        const bool known = owner.Step();
        if (known && (owner.IsNull(0) || owner.Int(0) != token)) return false;
        if (!known) {
            // A preview reads the journal file without its -wal, where a killed run's own row
            // may still be: the run is taken as the pending file names it.
            if (!FPreview) return false;
            TStatement add(FDb,
                           "INSERT INTO runs(id, operation, caption, started, started_unix, "
                           "agenda, year, state, token) VALUES (?, '', '', '', 0, '', '', "
                           "'running', ?)");
            add.Bind(1, run).Bind(2, token).Run();
        }
    }
    TStatement change(FDb,
                      "INSERT OR IGNORE INTO changes(run, seq, table_file, kind, row_number, "
                      "note, written, unit) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    TStatement unitBegin(
        FDb, "INSERT OR IGNORE INTO units(run, unit, document, rows) VALUES (?, ?, ?, ?)");
    TStatement unitEnd(FDb, "UPDATE units SET state = 1 WHERE run = ? AND unit = ? AND state = 0");
    std::int64_t unit = 0;  // the unit open at this point of the file
    TStatement field(FDb,
                     "INSERT OR IGNORE INTO change_fields(run, seq, position, field, type, old, "
                     "new) VALUES (?, ?, ?, ?, ?, ?, ?)");
    TStatement row(FDb,
                   "UPDATE changes SET row_number = ?, written = 1 WHERE run = ? AND seq = ? AND "
                   "row_number IS NULL");
    TStatement outcome(FDb, "UPDATE changes SET written = ? WHERE run = ? AND seq = ?");
    TRecordReader record(nullptr, 0);
    while (NextRecord(bytes, at, record)) {
        const std::uint8_t type = record.U8();
        const std::int64_t seq = record.I64();
        if (type == 'R') {
            const std::int64_t number = record.I64();
            if (!record.Ok()) break;
            row.Bind(1, number).Bind(2, run).Bind(3, seq).Run();
            continue;
        }
        if (type == 'U') {
            const std::string document = record.Text();
            const std::int64_t rows = record.AtEnd() ? 0 : record.I64();
            if (!record.Ok() || !record.AtEnd()) break;
            unitBegin.Bind(1, run).Bind(2, seq).Bind(3, document).Bind(4, rows).Run();
            unit = seq;
            continue;
        }
        if (type == 'E') {
            if (!record.Ok() || !record.AtEnd()) break;
            unitEnd.Bind(1, run).Bind(2, seq).Run();
            unit = 0;
            continue;
        }
        if (type == 'W' || type == 'X') {
            if (!record.Ok() || !record.AtEnd()) break;
            outcome.Bind(1, std::int64_t{type == 'W' ? 1 : 0}).Bind(2, run).Bind(3, seq).Run();
            continue;
        }
        if (type != 'C') break;
        const std::string table = record.Text();
        const std::uint8_t kind = record.U8();
        const std::int64_t rowNumber = record.I64();
        const std::string note = record.Text();
        const std::uint32_t count = record.U32();
        std::vector<TJournalField> fields;
        for (std::uint32_t i = 0; i < count && record.Ok(); ++i) {
            TJournalField value;
            value.Field = record.Text();
            value.Type = static_cast<char>(record.U8());
            value.Old = record.Value();
            value.New = record.Value();
            fields.push_back(std::move(value));
        }
        if (!record.Ok() || !record.AtEnd() || kind > static_cast<int>(TChangeKind::ckNumber))
            break;
        change.Bind(1, run).Bind(2, seq).Bind(3, table).Bind(
            4, std::string(KindName(static_cast<TChangeKind>(kind))));
        if (rowNumber >= 0)
            change.Bind(5, rowNumber);
        else
            change.BindNull(5);
        change.Bind(6, note);
        // A number stands for the allocation's own writes, made before it is issued.
        if (first || kind == static_cast<int>(TChangeKind::ckNumber))
            change.Bind(7, std::int64_t{1});
        else
            change.BindNull(7);
        if (unit != 0)
            change.Bind(8, unit);
        else
            change.BindNull(8);
        change.Run();
        for (size_t i = 0; i < fields.size(); ++i)
            field.Bind(1, run)
                .Bind(2, seq)
                .Bind(3, static_cast<std::int64_t>(i))
                .Bind(4, fields[i].Field)
                .Bind(5, std::string(1, fields[i].Type))
                .Bind(6, fields[i].Old)
                .Bind(7, fields[i].New)
                .Run();
    }
    return true;
}

// The pending files in the agenda folder (a run's number and the file's name), made ones and
// those still being made.
std::vector<std::pair<std::int64_t, std::string>> TRunJournal::PendingFilesIn(
    const std::string& agendaFolder) {
    std::vector<std::pair<std::int64_t, std::string>> found;
    DIR* folder = ::opendir(agendaFolder.empty() ? "." : agendaFolder.c_str());
    if (!folder) return found;
    const std::string prefix = kPendingPrefix;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        // <prefix><run>-<16 hex digits of the token><suffix>[.new]
        const size_t digits = name.find_first_not_of("0123456789", prefix.size());
        if (digits == prefix.size() || digits == std::string::npos || digits - prefix.size() > 18 ||
            name.size() < digits + 17 || name[digits] != '-' ||
            name.find_first_not_of("0123456789abcdef", digits + 1) != digits + 17)
            continue;
        const std::string rest = name.substr(digits + 17);
        if (rest != kPendingSuffix && rest != std::string(kPendingSuffix) + ".new") continue;
        found.emplace_back(std::stoll(name.substr(prefix.size(), digits - prefix.size())), name);
    }
    ::closedir(folder);
    return found;
}

// Moves in the pending files that no program holds: runs that were stopped (killed, crashed,
// their journal closed without an end). A file another program holds is a run still going.
void TRunJournal::FoldOrphans() {
    for (const auto& [run, name] : PendingFiles()) {
        const std::string path = FAgendaFolder + name;
        if (FPending >= 0 && path == PendingPath(FRun, FToken)) continue;
        const int fd = ::open(path.c_str(), (FPreview ? O_RDONLY : O_RDWR) | O_CLOEXEC);
        if (fd < 0) continue;
        std::string bytes;
        if (!(FPreview ? !Held(fd) : LockWhole(fd)) || !ReadWhole(fd, bytes)) {
            ::close(fd);
            continue;
        }
        if (FPreview) {
            // Read into the copy only; the file stays where it is for the next program.
            if (name.compare(name.size() - 4, 4, ".new") != 0) {
                TTransaction transaction(FDb);
                Fold(run, bytes);
                transaction.Commit();
            }
            ::close(fd);
            continue;
        }
        try {
            if (name.compare(name.size() - 4, 4, ".new") == 0) {
                // A file still under its first name holds no record. One made a moment ago may
                // belong to a run that has not locked it yet: it stays until it is old.
                struct stat info {};
                if (::fstat(fd, &info) == 0 && info.st_mtime + 60 < std::time(nullptr))
                    ::unlink(path.c_str());
            } else {
                // A file of another journal (one since removed, say) is left alone.
                TTransaction transaction(FDb);
                const bool ours = Fold(run, bytes);
                transaction.Commit();
                if (ours) ::unlink(path.c_str());
            }
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
    }
}

bool TRunJournal::Recording(std::int64_t id) const {
    if (id == FRun && FPending >= 0) return true;
    if (!FDb) return false;
    TStatement owner(FDb, "SELECT token FROM runs WHERE id = ?");
    owner.Bind(1, id);
    if (!owner.Step() || owner.IsNull(0)) return false;
    const int fd =
        ::open(PendingPath(id, owner.Int(0)).c_str(), (FPreview ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = FPreview ? Held(fd) : !LockWhole(fd);
    ::close(fd);
    return held;
}

void TRunJournal::EndRun(const std::string& state, const std::string& message) {
    if (!FRecording) return;
    FRecording = false;
    if (FRun == 0 || !FDb) return;
    std::string bytes;
    if (FPending >= 0 && !ReadWhole(FPending, bytes)) Fail(SystemReason(errno));
    // Only the whole records written (a write taken back may have left bytes behind).
    if (bytes.size() > static_cast<size_t>(FPendingSize)) bytes.resize(size_t(FPendingSize));
    if (!bytes.empty()) bytes += WaitingRecords();
    TTransaction transaction(FDb);
    if (!bytes.empty() && !Fold(FRun, bytes))
        Fail(PendingPath(FRun, FToken) + ": záznam běhu je poškozen");
    TStatement update(FDb,
                      "UPDATE runs SET state = ?, message = ? WHERE id = ? AND state = 'running'");
    update.Bind(1, state).Bind(2, message).Bind(3, FRun).Run();
    transaction.Commit();
    FInsertSeq = 0;
    FInsertRow = -1;
    FAwaitingSeq = 0;
    FOutcomes.clear();
    FUnitOpen = false;
    ClosePending(true);
}

void TRunJournal::AddChange(const std::string& path, TChangeKind kind, std::int64_t rowNumber,
                            const std::string& note, const TJournalRow& oldValues,
                            const TJournalRow* newValues) {
    if (!FRecording) return;
    try {
        StartPending();
        const std::int64_t seq = FSeq + 1;
        TRecordWriter record;
        record.U8('C')
            .I64(seq)
            .Text(AgendaRelativePath(FAgendaFolder, path))
            .U8(static_cast<std::uint8_t>(kind))
            .I64(rowNumber)
            .Text(note)
            .U32(static_cast<std::uint32_t>(oldValues.size()));
        for (size_t i = 0; i < oldValues.size(); ++i) {
            const TJournalValue& value = oldValues[i];
            record.Text(value.Field)
                .U8(static_cast<std::uint8_t>(value.Type))
                .Value(ToStored(value.Type, value.Value))
                .Value(newValues ? ToStored(value.Type, (*newValues)[i].Value) : TStoredValue());
        }
        Append(record.Record());
        FSeq = seq;
        if (kind == TChangeKind::ckInsert) FInsertSeq = seq;
        FAwaitingSeq = kind == TChangeKind::ckNumber ? 0 : seq;
        FAwaitingFile = path;
    } catch (const EProjError&) {
        throw;
    } catch (const std::exception& error) {
        Fail(UserMessage(error));
    }
}

void TRunJournal::RecordNumber(const std::string& volneCisFile, const std::string& doklad,
                               const TJournalRow& row) {
    AddChange(volneCisFile, TChangeKind::ckNumber, -1, doklad, row, nullptr);
}

std::string TRunJournal::TakeNote() {
    return std::exchange(FNextNote, std::string());
}

void TRunJournal::BeforeEdit(const TMoneyTable& table, int rowNumber, const TJournalRow& oldValues,
                             const TJournalRow& newValues) {
    AddChange(table.FileName(), TChangeKind::ckEdit, rowNumber, TakeNote(), oldValues, &newValues);
}

void TRunJournal::BeforeInsert(const TMoneyTable& table, const TJournalRow& values) {
    AddChange(table.FileName(), TChangeKind::ckInsert, -1, TakeNote(), values, nullptr);
}

void TRunJournal::AfterInsert(const TMoneyTable& table, int rowNumber) {
    // Written with the next entry (or at the run's end): one write less per inserted row. A run
    // killed before that leaves the number out; the undo then finds the row by its values. The
    // row number says the insert is committed.
    if (FInsertSeq != 0) FInsertRow = rowNumber;
    if (FAwaitingSeq == FInsertSeq && table.FileName() == FAwaitingFile) FAwaitingSeq = 0;
}

void TRunJournal::AfterWrite(const TMoneyTable& table) {
    Outcome(table, true);
}

void TRunJournal::WriteRefused(const TMoneyTable& table) {
    Outcome(table, false);
}

void TRunJournal::BeforeDelete(const TMoneyTable& table, int rowNumber, const TJournalRow& values) {
    AddChange(table.FileName(), TChangeKind::ckDelete, rowNumber, TakeNote(), values, nullptr);
}

std::vector<TJournalRun> TRunJournal::Runs() {
    std::vector<TJournalRun> runs;
    TStatement select(FDb,
                      "SELECT id, operation, caption, started, agenda, year, state, "
                      "(SELECT count(*) FROM changes c WHERE c.run = runs.id AND c.kind <> "
                      "'number' AND c.written = 1), message FROM runs ORDER BY id DESC");
    while (select.Step()) {
        TJournalRun run;
        run.Id = select.Int(0);
        run.Operation = select.Text(1);
        run.Caption = select.Text(2);
        run.Started = select.Text(3);
        run.Agenda = select.Text(4);
        run.Year = select.Text(5);
        run.State = select.Text(6);
        run.Rows = select.Int(7);
        run.Message = select.Text(8);
        runs.push_back(std::move(run));
    }
    return runs;
}

std::optional<TJournalRun> TRunJournal::Run(std::int64_t id) {
    for (TJournalRun& run : Runs())
        if (run.Id == id) return std::move(run);
    return std::nullopt;
}

std::vector<TJournalChange> TRunJournal::Changes(std::int64_t run) {
    std::vector<TJournalChange> changes;
    TStatement select(FDb,
                      "SELECT seq, table_file, kind, row_number, note, undo_state, "
                      "undo_row_number, undo_mark, written, unit FROM changes WHERE run = ? "
                      "ORDER BY seq");
    select.Bind(1, run);
    while (select.Step()) {
        TJournalChange change;
        change.Seq = select.Int(0);
        change.TableFile = select.Text(1);
        change.Kind = KindOf(select.Text(2));
        change.RowNumber = select.IsNull(3) ? -1 : select.Int(3);
        change.Note = select.Text(4);
        change.State = static_cast<TChangeState>(select.Int(5));
        change.NewRowNumber = select.IsNull(6) ? -1 : select.Int(6);
        change.Mark = select.IsNull(7) ? -1 : select.Int(7);
        change.Written = !select.IsNull(8) && select.Int(8) == 1;
        change.Unit = select.IsNull(9) ? 0 : select.Int(9);
        changes.push_back(std::move(change));
    }
    TStatement fields(FDb,
                      "SELECT seq, field, type, old, new FROM change_fields WHERE run = ? "
                      "ORDER BY seq, position");
    fields.Bind(1, run);
    size_t at = 0;
    while (fields.Step()) {
        const std::int64_t seq = fields.Int(0);
        while (at < changes.size() && changes[at].Seq < seq) ++at;
        if (at == changes.size() || changes[at].Seq != seq) continue;
        TJournalField field;
        field.Field = fields.Text(1);
        const std::string type = fields.Text(2);
        field.Type = type.empty() ? ' ' : type.front();
        field.Old = fields.Value(3);
        field.New = fields.Value(4);
        changes[at].Fields.push_back(std::move(field));
    }
    return changes;
}

void TRunJournal::SetRunState(std::int64_t run, const std::string& state) {
    CommitChangeStates();
    TStatement update(FDb, "UPDATE runs SET state = ? WHERE id = ?");
    update.Bind(1, state).Bind(2, run).Run();
}

std::vector<TJournalUnit> TRunJournal::UnfinishedUnits() {
    std::vector<TJournalUnit> units;
    {
        TStatement select(FDb,
                          "SELECT u.run, u.unit, u.document, r.caption, u.rows FROM units u JOIN "
                          "runs r ON r.id = u.run WHERE u.state = 0 ORDER BY u.run, u.unit");
        while (select.Step())
            units.push_back(
                {select.Int(0), select.Int(1), select.Text(2), select.Text(3), select.Int(4)});
    }
    // A run another program records now has its units still open.
    std::erase_if(units, [this](const TJournalUnit& unit) { return Recording(unit.Run); });
    return units;
}

void TRunJournal::SetUnitRecovered(std::int64_t run, std::int64_t unit) {
    CommitChangeStates();
    TStatement update(FDb, "UPDATE units SET state = 2 WHERE run = ? AND unit = ?");
    update.Bind(1, run).Bind(2, unit).Run();
}

std::vector<std::int64_t> TRunJournal::RecoveredUnits(std::int64_t run) {
    std::vector<std::int64_t> units;
    TStatement select(FDb, "SELECT unit FROM units WHERE run = ? AND state = 2 ORDER BY unit");
    select.Bind(1, run);
    while (select.Step()) units.push_back(select.Int(0));
    return units;
}

void TRunJournal::SetUnitFinished(std::int64_t run, std::int64_t unit) {
    CommitChangeStates();
    TStatement update(FDb, "UPDATE units SET state = 3 WHERE run = ? AND unit = ?");
    update.Bind(1, run).Bind(2, unit).Run();
}

std::vector<TJournalUnit> TRunJournal::WaitingUnits(const std::string& agendaFolder) {
    const std::unique_ptr<TRunJournal> journal = Preview(agendaFolder);
    return journal ? journal->UnfinishedUnits() : std::vector<TJournalUnit>();
}

void TRunJournal::SetRunEnd(std::int64_t run, const std::string& state,
                            const std::string& message) {
    CommitChangeStates();
    TStatement update(FDb, "UPDATE runs SET state = ?, message = ? WHERE id = ?");
    update.Bind(1, state).Bind(2, message).Bind(3, run).Run();
}

void TRunJournal::SetChangeState(std::int64_t run, std::int64_t seq, TChangeState state,
                                 std::int64_t newRowNumber, std::int64_t mark, bool deferred) {
    if (!FChangeStateUpdate &&
        sqlite3_prepare_v3(FDb,
                           "UPDATE changes SET undo_state = ?, undo_row_number = ?, undo_mark = "
                           "? WHERE run = ? AND seq = ?",
                           -1, SQLITE_PREPARE_PERSISTENT, &FChangeStateUpdate,
                           nullptr) != SQLITE_OK)
        FailSqlite(FDb);
    if (deferred && !FStatesOpen) {
        Exec("BEGIN IMMEDIATE");
        FStatesOpen = true;
        FStatesRows = 0;
        FStatesSince = std::chrono::steady_clock::now();
    }
    sqlite3_stmt* update = FChangeStateUpdate;
    sqlite3_bind_int64(update, 1, static_cast<std::int64_t>(state));
    if (newRowNumber >= 0)
        sqlite3_bind_int64(update, 2, newRowNumber);
    else
        sqlite3_bind_null(update, 2);
    if (mark >= 0)
        sqlite3_bind_int64(update, 3, mark);
    else
        sqlite3_bind_null(update, 3);
    sqlite3_bind_int64(update, 4, run);
    sqlite3_bind_int64(update, 5, seq);
    const int status = sqlite3_step(update);
    sqlite3_reset(update);
    if (status != SQLITE_DONE) FailSqlite(FDb);
    ++FStatesRows;
    if (!deferred || FStatesRows >= kStateBatchRows ||
        std::chrono::steady_clock::now() - FStatesSince >= kStateBatchTime)
        CommitChangeStates();
}

void TRunJournal::CommitChangeStates() {
    if (!FStatesOpen) return;
    FStatesOpen = false;
    if (sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return;
    // Not committed (a full disk, say): the states go, and the next undo finds their rows as
    // this one left them.
    const std::string message = SqliteFailureMessage(
        "Deník běhů " + FPath, sqlite3_extended_errcode(FDb), sqlite3_system_errno(FDb));
    sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
    ProjError(message);
}

int TRunJournal::Prune(int days, std::int64_t maxBytes) {
    if (!FDb) return 0;
    CommitChangeStates();
    std::vector<std::int64_t> doomed;
    {
        const std::int64_t limit =
            static_cast<std::int64_t>(std::time(nullptr)) - static_cast<std::int64_t>(days) * 86400;
        TStatement old(FDb,
                       "SELECT id FROM runs WHERE started_unix < ? AND state <> 'undoing' AND "
                       "id <> (SELECT max(id) FROM runs)");
        old.Bind(1, limit);
        while (old.Step()) doomed.push_back(old.Int(0));
    }
    auto remove = [&](std::int64_t id) {
        TTransaction transaction(FDb);
        for (const char* sql :
             {"DELETE FROM change_fields WHERE run = ?", "DELETE FROM changes WHERE run = ?",
              "DELETE FROM runs WHERE id = ?"}) {
            TStatement statement(FDb, sql);
            statement.Bind(1, id).Run();
        }
        transaction.Commit();
    };
    for (std::int64_t id : doomed) remove(id);
    int removed = static_cast<int>(doomed.size());
    auto dataBytes = [&]() {
        TStatement pages(FDb,
                         "SELECT (SELECT page_count FROM pragma_page_count()) - (SELECT "
                         "freelist_count FROM pragma_freelist_count()), (SELECT page_size FROM "
                         "pragma_page_size())");
        pages.Step();
        return pages.Int(0) * pages.Int(1);
    };
    while (dataBytes() > maxBytes) {
        TStatement oldest(FDb,
                          "SELECT id FROM runs WHERE state <> 'running' AND state <> 'undoing' "
                          "AND id <> (SELECT max(id) FROM runs) ORDER BY id LIMIT 1");
        if (!oldest.Step()) break;
        const std::int64_t id = oldest.Int(0);
        remove(id);
        ++removed;
    }
    if (removed > 0) Exec("PRAGMA incremental_vacuum");
    return removed;
}
