#pragma once
// Thin RAII over the SQLite C API for the engine's own use: a connection opened with the
// engine's safety and durability settings, and prepared statements. Every failure becomes an
// EOleException whose (Czech) text names the table file.
//
// A connection leaves the file as it found it until the first write: a file that does not
// identify itself as a table file is refused before SQLite opens it, the journal mode is chosen
// only when the first write begins, and a file this program may not write is opened read-only
// in a way that creates no file beside it.
//
// Thread contract: a connection and its statements belong to one thread at a time.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

class TStatement;
class TOpenFileMark;
struct TCommitGroupState;

// The engine's side of contract/CommitGroup.h: the commit group of the calling thread.
void BeginSqliteCommitGroup();
std::string EndSqliteCommitGroup();

class TSqliteDb {
public:
    enum class TPurpose {
        puUse,     // an engine table: synchronous=FULL, WAL on local disks from the first write;
                   // read-only when this program may not write the file
        puBulk,    // the bulk writer: durable against a crash of the program, not of the machine
        puCreate,  // a new file
    };

    // Opens the file (it must exist and identify itself as a table file unless `purpose` is
    // puCreate). Throws EOleException naming the path when it cannot be opened, and for puBulk
    // when it cannot be written.
    TSqliteDb(const std::filesystem::path& path, TPurpose purpose);
    ~TSqliteDb();
    TSqliteDb(const TSqliteDb&) = delete;
    TSqliteDb& operator=(const TSqliteDb&) = delete;

    sqlite3* Handle() const { return FDb; }
    const std::string& PathText() const { return FPath; }
    bool ReadOnly() const { return FReadOnly; }
    // Call before each write transaction. Throws EOleException naming the file when the
    // connection is read-only; chooses the journal (WAL on a local disk, the rollback journal on a
    // network share) before the connection's first write.
    void PrepareWrite();
    // Flushes the write-ahead log of a connection whose commits a commit group left unflushed;
    // `flush` false: another connection of the group flushed the same file. The engine's text
    // of a failed flush, else empty. Never throws.
    std::string EndGroupedCommits(bool flush);
    // True on NFS, SMB/CIFS and similar: the rollback journal is used there.
    bool OnNetworkFileSystem() const { return FNetwork; }

    // Runs SQL without results; throws on failure.
    void Exec(const char* sql);
    // Throws EOleException: "<what>: <path>: <SQLite's message>", with a plain sentence for a busy
    // file, a file that is not a database and a corrupted one.
    [[noreturn]] void Fail(const std::string& what) const;
    [[noreturn]] void Fail(const std::string& what, int code) const;

    // The change counter of the file as this connection last saw it: it moves with every commit
    // of this connection and, at the start of a transaction, when another connection committed.
    unsigned DataVersion() const;

    // The commit counter of the file's shared write-ahead log index as it stands now: every
    // commit that writes to the file, of any connection of any program, moves it by one (the
    // index header's change counter, which SQLite's documented WAL format defines so). False
    // when the connection has no shared index to read (the file is not in WAL mode, or the
    // index is private to the connection).
    bool CommitCounter(std::uint32_t& value);

private:
    void Open(TPurpose purpose);
    void Connect(TPurpose purpose, bool readOnly, bool wal);
    void RefuseUnidentified();
    void Configure(TPurpose purpose, bool privateIndex);
    void ChooseJournal();

    sqlite3* FDb = nullptr;
    std::string FPath;
    bool FReadOnly = false;
    bool FNetwork = false;
    bool FJournalChosen = false;
    bool FPrivateIndex = false;
    bool FInWal = false;     // seen in WAL mode (CommitCounter)
    bool FOutOfWal = false;  // seen out of WAL mode once the journal was chosen (CommitCounter)
    bool FFoundLog = false;  // a write-ahead log lay beside the file when it was opened
    bool FWrote = false;     // a write transaction was begun (PrepareWrite)
    bool FWal = false;       // the journal chosen for writing is the write-ahead log
    TCommitGroupState* FGroup = nullptr;  // the commit group whose end flushes this connection
    bool FGroupedSync = false;  // commits without a flush of their own (synchronous=NORMAL)
    std::unique_ptr<TStatement[]> FSyncSettings;  // [0] FULL, [1] NORMAL; prepared when needed
    std::unique_ptr<TOpenFileMark> FOpenMark;
};

class TStatement {
public:
    TStatement() = default;
    TStatement(TSqliteDb& db, std::string_view sql);
    ~TStatement();
    TStatement(TStatement&& other) noexcept;
    TStatement& operator=(TStatement&& other) noexcept;
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;

    bool Prepared() const { return FStmt != nullptr; }
    sqlite3_stmt* Handle() const { return FStmt; }
    // True with a row, false when done. Throws on failure (the statement is reset first).
    bool Step();
    // Ends the statement's read (releasing its snapshot) and keeps the bindings.
    void Reset();

    void BindInt(int index, int64_t value);
    void BindDouble(int index, double value);
    void BindText(int index, std::string_view value);

    int64_t Int(int column) const { return sqlite3_column_int64(FStmt, column); }
    std::string Text(int column) const;

private:
    TSqliteDb* FDb = nullptr;
    sqlite3_stmt* FStmt = nullptr;
};

// Whether this program may write the table file: the file and its folder (where SQLite keeps
// its journal) writable for the effective user, on a file system not mounted read-only.
bool CanWriteTableFile(const std::filesystem::path& path);
// The refusal of a write into the table file `path` that CanWriteTableFile says no to.
std::string ReadOnlyMessage(const std::string& path);
// Replaces that check, for tests: they run as root, whom file modes do not stop. A null
// pointer restores the real check.
using TWriteAccessCheck = bool (*)(const std::filesystem::path& path);
void SetWriteAccessCheck(TWriteAccessCheck check);

// True for the statfs type numbers of NFS, SMB/CIFS, FUSE and other network file systems.
bool IsNetworkFileSystemType(unsigned long type);

// "name" with inner quotes doubled: the only way an identifier reaches SQL.
std::string QuoteIdentifier(std::string_view name);
