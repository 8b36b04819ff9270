#include "engine/SqliteTable.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "engine/Sqlite.h"
#include "engine/TableLocks.h"
#include "engine/TableSchema.h"

namespace {

// Rows are read in batches ("segments") and the statement is reset at once, so that no read
// transaction stays open between calls: an idle cursor never holds back another program's
// writes (rollback journal) or the checkpoint (WAL). A walk in one direction asks SQLite again
// only when the segment is used up, each time for twice as many rows, up to kMaxBatch; a
// change of direction or position starts a new keyset query from the current row's key.
constexpr int kFirstBatch = 16;
constexpr int kMaxBatch = 256;

// A walk's batches and a seek carry only the columns that callers of this table object have
// read so far (and the selected index's fields, which position the next batch): an operation
// reads a few fields of a wide table, and every column a read carries costs SQLite's decoding
// and a copy. The other cells of a row stay unloaded until a caller first reads one of them;
// then the row is read again by its row number (see CompleteCurrentRow).
constexpr int kUnloaded = -1;  // TCell::Type of a cell its read did not carry
// A seek inside the shared snapshot leaves its statement stepping (the "live" cursor), with at
// most this many rows: the rows after the one found then come from it without a new query, and
// a caller that reads one or two rows after a seek (the payments of one document) pays for those
// only. The bound keeps a plan that sorts from sorting more than that.
constexpr int kLiveRows = 1024;

using TClock = std::chrono::steady_clock;

// A run of seeks, and the batches of a walk, share one read transaction (a snapshot of the file):
// a seek that opens a transaction of its own costs several times the seek, and a batch read in a
// new transaction after another program's commit finds SQLite's page cache emptied. The snapshot
// ends before any lock, before any write (by any table of the thread, so that the program always
// reads what it wrote), when a walk starts, when the caller yields (EndReadSnapshots), and at
// the first call after it has lived kSnapshotLife or served kSnapshotReads reads, so that it
// never holds back a checkpoint or hides another program's commit for longer than that.
constexpr auto kSnapshotLife = std::chrono::milliseconds(50);
constexpr int kSnapshotReads = 1000;

// The clock a snapshot's age is measured by: the kernel's coarse monotonic clock, a few
// milliseconds fine, read without the finer clock's cost on every seek.
std::chrono::nanoseconds SnapshotClock() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The row count is exact for our own writes, which adjust it. A change by another program is
// counted again when a walk starts or the view changes, and otherwise once the count is older
// than kCountAgeFactor times as long as the last count took: a walk beside a writer then spends
// at most about a twentieth of its time counting, however often the writer commits, and on a
// small table the count is as good as exact.
constexpr int kCountAgeFactor = 20;

// Ends a statement's read on every path out of a scope.
class TResetGuard {
public:
    explicit TResetGuard(TStatement& statement) : FStatement(statement) {}
    ~TResetGuard() { FStatement.Reset(); }
    TResetGuard(const TResetGuard&) = delete;
    TResetGuard& operator=(const TResetGuard&) = delete;

private:
    TStatement& FStatement;
};

// The transaction statements of one connection, prepared once: parsing "BEGIN" and "COMMIT"
// anew each time cost about as much as the seek or the row they surround.
class TTransactionControl {
public:
    enum TWhich { twBegin, twBeginImmediate, twCommit, twRollback, twCount };

    void Attach(TSqliteDb& db) {
        Clear();
        FDb = &db;
    }
    // Before the connection closes.
    void Clear() {
        for (TStatement& statement : FStatements) statement = TStatement();
        FDb = nullptr;
    }
    // Throws as TSqliteDb::Exec does.
    void Run(TWhich which) {
        TStatement& statement = Get(which);
        statement.Step();
        statement.Reset();
    }
    // For the paths that must not throw: true when it succeeded.
    bool TryRun(TWhich which) noexcept {
        try {
            sqlite3_stmt* statement = Get(which).Handle();
            const int rc = sqlite3_step(statement);
            sqlite3_reset(statement);
            return rc == SQLITE_DONE;
        } catch (...) {
            return false;  // could not even be prepared
        }
    }

private:
    TStatement& Get(TWhich which) {
        static const char* const kSql[twCount] = {"BEGIN", "BEGIN IMMEDIATE", "COMMIT", "ROLLBACK"};
        TStatement& statement = FStatements[which];
        if (!statement.Prepared()) statement = TStatement(*FDb, kSql[which]);
        return statement;
    }

    TSqliteDb* FDb = nullptr;
    TStatement FStatements[twCount];
};

// BEGIN IMMEDIATE ... COMMIT, rolled back unless committed. Immediate, so that a busy file is
// detected before anything is changed.
class TWriteTransaction {
public:
    TWriteTransaction(TSqliteDb& db, TTransactionControl& control) : FControl(control) {
        db.PrepareWrite();
        FControl.Run(TTransactionControl::twBeginImmediate);
    }
    ~TWriteTransaction() {
        if (!FDone) FControl.TryRun(TTransactionControl::twRollback);
    }
    TWriteTransaction(const TWriteTransaction&) = delete;
    TWriteTransaction& operator=(const TWriteTransaction&) = delete;
    void Commit() {
        FControl.Run(TTransactionControl::twCommit);
        FDone = true;
    }

private:
    TTransactionControl& FControl;
    bool FDone = false;
};

// Holds what a write needs of the lock file for the write's duration.
class TWriteLock {
public:
    TWriteLock(TTableLocks& locks, int64_t row) : FLocks(locks), FRow(row) {
        FHeld = FLocks.BeginWrite(row);
    }
    ~TWriteLock() {
        if (FHeld) FLocks.EndWrite(FRow);
    }
    TWriteLock(const TWriteLock&) = delete;
    TWriteLock& operator=(const TWriteLock&) = delete;
    bool Held() const { return FHeld; }

private:
    TTableLocks& FLocks;
    int64_t FRow;
    bool FHeld = false;
};

std::vector<std::string> SplitNames(const std::string& names) {
    std::vector<std::string> parts;
    if (names.empty()) return parts;
    size_t start = 0;
    for (;;) {
        size_t plus = names.find('+', start);
        parts.push_back(names.substr(start, plus == std::string::npos ? plus : plus - start));
        if (plus == std::string::npos) return parts;
        start = plus + 1;
    }
}

class TSqliteTable;

// The tables that hold a shared read snapshot, with the thread that uses each, so that a caller
// that yields can end the snapshots of its thread.
struct TSnapshotHolders {
    std::mutex Mutex;
    std::vector<std::pair<TSqliteTable*, std::thread::id>> Tables;
};

TSnapshotHolders& SnapshotHolders() {
    static TSnapshotHolders holders;
    return holders;
}

// The commits this program made to each file, by the commit counter each left behind
// (TSqliteDb::CommitCounter) and the rows it added to the whole table (+1 an insert, -1 a
// deletion, 0 an update). A table whose file moved on since its count tells the program's own
// commits, which it can take into its count, from another program's, after which it counts
// again.
class TOwnCommits {
public:
    void Note(const std::string& file, std::uint32_t counter, int rows) {
        std::lock_guard lock(FMutex);
        std::map<std::uint32_t, int>& commits = FFiles[file];
        commits[counter] = rows;
        while (commits.size() > kKept) commits.erase(commits.begin());
    }
    // Whether every commit that took the file from counter `from` to `to` was the program's
    // own; `rows` then receives the rows they added.
    bool Explain(const std::string& file, std::uint32_t from, std::uint32_t to, int& rows) {
        rows = 0;
        if (to == from) return true;
        if (to - from > kKept) return false;  // also a counter that went back
        std::lock_guard lock(FMutex);
        const auto found = FFiles.find(file);
        if (found == FFiles.end()) return false;
        for (std::uint32_t counter = from + 1;; ++counter) {
            const auto commit = found->second.find(counter);
            if (commit == found->second.end()) return false;
            rows += commit->second;
            if (counter == to) return true;
        }
    }

private:
    static constexpr std::uint32_t kKept = 4096;
    std::mutex FMutex;
    std::map<std::string, std::map<std::uint32_t, int>> FFiles;
};

TOwnCommits& OwnCommits() {
    static TOwnCommits commits;
    return commits;
}

std::atomic<std::uint64_t> GRecounts{0};

// The file's commit counter inside a write transaction, before its commit; the connection's
// change counter right after the commit.
struct TCommitMark {
    bool Known = false;
    std::uint32_t Counter = 0;
    unsigned After = 0;
};

// Ends the snapshots of the calling thread's tables. `writer`: the table about to lock or write;
// the other tables of its file first read their partial current rows in full (EndSnapshot's
// `completeRow`), as its write can change only rows of that file.
void EndThreadSnapshots(const TSqliteTable* writer);

class TSqliteTable final : public IBFTable7,
                           public IBFFieldPeek,
                           public IBFWriteCheck,
                           public IBFConditionalWalk {
public:
    ~TSqliteTable() override { DeactivateTable(); }

    // Ends the shared read snapshot, if one is open. Never throws: ending a read transaction
    // writes nothing.
    // `completeRow`: a partial current row is read in full first, while the snapshot stands.
    void EndSnapshot(bool completeRow = false);
    const std::string& Path() const { return FPath; }

    std::string GetTablePath() override { return FPath; }
    void SetTablePath(const std::string& path) override {
        if (FDb) throw EOleException("Cestu otevřené tabulky nelze změnit: " + FPath);
        FPath = path;
    }
    int ActivateTable(const Variant& path) override;
    void DeactivateTable() override;

    int GetRowCount() override;
    bool GetPastEnd() override { return FPlace == TPlace::plPastEnd || FViewEmpty; }
    bool GetBeforeStart() override { return FPlace == TPlace::plBeforeStart || FViewEmpty; }
    int MoveFirstRow() override;
    int MoveLastRow() override;
    int MovePriorRow() override;
    int MoveNextRow() override;
    int MoveToRow(int row) override;
    void SetWalkCondition(const std::vector<TWalkTest>& tests) override;
    int MoveFirstMatching() override { return MoveFirst(true); }
    int MoveNextMatching() override { return MoveNext(true); }
    bool CertainWalkTest(size_t index) const override {
        return index < FWalkCertain.size() && FWalkCertain[index];
    }
    int GetRowNumber() override {
        return FPlace == TPlace::plOnRow ? static_cast<int>(FRowIds[FPos]) : -1;
    }

    int WriteRow() override;
    int PrepareUpdate() override;
    Variant GetFieldValue(const std::string& name) override;
    bool PeekFieldValue(int field, TFieldValueView& value) override;
    void SetCopyingRow(bool copying) override { FCopying = copying; }
    void CheckWritable() override {
        RequireActive();
        FDb->PrepareWrite();
    }
    std::string WriteRefusal() override {
        RequireActive();
        return FDb->ReadOnly() ? ReadOnlyMessage(FDb->PathText()) : std::string();
    }
    void SetFieldValue(const std::string& name, const Variant& value) override;
    int SeekOneValue(const Variant& value) override { return Seek(&value, 1); }
    int SeekValueArray(const Variant& values) override {
        if (!values.IsArray()) return Seek(&values, 1);
        const std::vector<Variant>& keys = values.AsArray();
        return Seek(keys.data(), keys.size());
    }
    void PrepareDeactivate(int) override { FEdit = TEdit::edNone; }
    int NewBlankRow() override;
    int GetLastStatus() override { return FLastStatus; }
    int LockTable() override;
    int UnlockTable() override;
    int LockRow() override;
    int UnlockRow() override;
    std::shared_ptr<IMoneyFilter> GetFilter() override { return FFilter; }
    void SetFilter(std::shared_ptr<IMoneyFilter> filter) override;
    int DeleteCurrentRow() override;
    int SelectIndex(const std::string& fieldNames) override;
    int NextFreeValue(const std::string& name) override;

    int GetFieldCount() override { return static_cast<int>(Schema().Fields.size()); }
    std::string GetFieldName(int i) override { return Field(i).Name; }
    std::string GetFieldType(int i) override { return std::string(1, Field(i).Type); }
    int GetFieldSize(int i) override { return Field(i).Size; }
    int GetIndexCount() override { return static_cast<int>(Schema().Indexes.size()); }
    std::string GetIndexFields(int i) override;

    std::string GetGuidText(const std::string& name) override {
        return GetFieldValue(name).AsText();
    }
    void SetGuidText(const std::string& name, const std::string& text) override {
        SetFieldValue(name, Variant(text));
    }
    std::string GuidSearchText(const std::string& text) override;
    std::string GetWideText(const std::string& name) override {
        return GetFieldValue(name).AsText();
    }
    void SetWideText(const std::string& name, const std::string& text) override {
        SetFieldValue(name, Variant(text));
    }

private:
    enum class TPlace { plBeforeStart, plOnRow, plPastEnd };
    enum class TEdit { edNone, edUpdate, edInsert };
    enum class TQuery {
        quFirst,
        quLast,
        quNext,
        quFirstWhere,  // quFirst and quNext under the walk condition
        quNextWhere,
        quNextFrom,  // quNextWhere from the current key on, in a one-field order (MoveForward)
        quPrior,
        quCount,
        quInView,
        quByRow,
        quByRowNarrow,  // the carried columns of one row
        quExists,
        quDelete
    };

    int Status(int status) { return FLastStatus = status; }
    void RequireActive() const {
        if (!FDb) throw EOleException("Tabulkový soubor " + FPath + " není otevřen");
    }
    const TTableSchema& Schema() const {
        RequireActive();
        return *FSchema;
    }
    const TFieldDef& Field(int i) const;
    int FieldOrThrow(const std::string& name);
    size_t Columns() const { return FSchema ? FSchema->Fields.size() : 0; }

    // SQL pieces over the selected index and the filter. A walk's select list carries the wanted
    // columns only (FWalkSource).
    std::string SelectList(bool walk) const;
    std::string KeyTuple(size_t count, bool withRowNumber) const;
    std::string OrderBy(bool descending) const;
    std::vector<std::string> BoundConditions() const;
    std::string Sql(TQuery query) const;
    TStatement& Statement(TQuery query);
    TStatement& SeekStatement(size_t keys, bool exact);
    bool StepSeek(TStatement& statement, bool live);
    void DropStatements();
    // Binds the bounds from `index` on; returns the next index.
    int BindBounds(TStatement& statement, int index) const;
    int BindPosition(TStatement& statement, int index) const;
    // `skip`: the value of that place is left out (the floor folded into the start key).
    int BindWalk(TStatement& statement, int index, size_t skip = SIZE_MAX) const;

    // Segment handling.
    TCell* RowCells(size_t row) { return &FCells[row * Columns()]; }
    // Appends the statement's row; `walk`: a walk's batch, which carries the wanted columns only.
    void AppendRow(sqlite3_stmt* statement, bool walk = false);
    // The columns a walk's batches carry.
    bool IsWalkQuery(TQuery query) const;
    void NoteRead(int field);
    void UpdateWalkColumns();
    // The current row's cell of `field`, read in full first when its batch did not carry it.
    const TCell& CurrentCell(int field);
    void CompleteCurrentRow();
    bool HasUnloaded(size_t row) {
        const TCell* cells = RowCells(row);
        return std::any_of(cells, cells + Columns(),
                           [](const TCell& cell) { return cell.Type == kUnloaded; });
    }
    void DropLive();
    void KeepLeftRow();
    bool RestoreLeftRow(int64_t rowId);
    int ContinueLive();
    void StampRead(size_t before);
    // The leading rows of a batch asked for from a key on that the segment has already: those
    // of the key's value up to a row number.
    struct TLeadingRows {
        const TCell* Key;
        int Column;  // the key's column in the batch
        int64_t UpTo;
    };
    // Returns the rows stepped; with `skip`, `appended` receives how many of them it appended.
    int FetchInto(TStatement& statement, int limit, const TLeadingRows* skip = nullptr,
                  int* appended = nullptr);
    bool MoveForwardFromKey(int& status);
    void KeepOnlyCurrentRow();
    void LoseCursor();
    void LandOn(size_t pos);
    bool LoadRow(int64_t rowId);
    // `narrow`: a partial row is read again for the columns callers read only.
    bool RereadCurrentRow(bool narrow = false);
    bool ReadStoredRow(bool narrow);
    void TakeStoredRow();
    int MoveFirst(bool matching);
    int MoveNext(bool matching);
    // `rows`: this many rather than the next batch size.
    int MoveForward(bool matching = false, int rows = 0);
    int MoveBackward();
    void PlainSegment();
    int Seek(const Variant* keys, size_t count);
    bool InView(int64_t rowId);

    void ConvertBounds(bool strict);
    TCell KeyCell(size_t keyPosition, const Variant& value) const;

    // Shared read snapshot: ShareSnapshot before a seek or a batch opens one or continues the
    // open one; AgeSnapshot before any other read ends it when it has lived long enough.
    void ShareSnapshot();
    void AgeSnapshot();
    bool SnapshotExpired() const;

    void ForgetCount() { FCountValid = false; }
    void DropStaleCount();
    void Recount();
    bool TakeOwnCommits();
    TCommitMark MarkCommit();
    bool NoteCommit(TCommitMark& mark, int rows);
    void NoteOwnWrite(unsigned before, unsigned during, int delta, const TCommitMark& mark,
                      bool own);
    bool WholeTable() const { return FLower.empty() && FUpper.empty(); }
    int WriteUpdate();
    int WriteInsert();
    bool TouchesOrder() const;

    std::string FPath;
    std::unique_ptr<TSqliteDb> FDb;
    TTransactionControl FControl;  // on FDb
    std::unique_ptr<TTableLocks> FLocks;
    std::shared_ptr<const TTableSchema> FSchema;  // shared by the program's tables on the file
    int FLastStatus = bsOk;

    std::vector<int> FKeyFields;  // the selected index's fields; empty: row-number order
    // Per field: read by a caller (or a key field), so a walk's batches carry it.
    std::vector<char> FWanted;
    // Per field: its column in a walk's batch statements, or -1; rebuilt with those statements
    // when FWanted has grown (FWalkStale).
    std::vector<int> FWalkSource;
    bool FWalkStale = true;
    bool FCopying = false;  // reads only keep a copy of the row: they make no field wanted
    std::shared_ptr<IMoneyFilter> FFilter;
    Variant FLowerKeys, FUpperKeys;  // as the filter gave them
    std::vector<TCell> FLower, FUpper;
    // The walk condition (SetWalkCondition) as SQL terms and the values they bind, in order.
    std::vector<std::string> FWalkTerms;
    std::vector<TCell> FWalkValues;
    // The condition's lower bound on a text field (a prefix's), when it has one: the field (-1:
    // none), its term and the place of its value.
    int FWalkFloorField = -1;
    size_t FWalkFloorTerm = 0, FWalkFloorValue = 0;
    bool FWalkStrict = false;  // the table is STRICT (as SetWalkCondition found it)
    // Per test of the condition: its terms hold for a row exactly when the reader's value
    // passes it (CertainWalkTest).
    std::vector<bool> FWalkCertain;

    std::map<TQuery, TStatement> FStatements;
    std::vector<TStatement> FSeekStatements;
    std::map<std::vector<bool>, TStatement> FUpdates, FInserts;
    std::map<int, TStatement> FHighest;  // NextFreeValue's max() of a field, by field

    TPlace FPlace = TPlace::plBeforeStart;
    bool FViewEmpty = false;
    std::vector<TCell> FCells;
    // Per row of the segment: every cell a walk's batch does not carry is marked unloaded
    // already, so that a batch row filling it again loads the carried cells alone (marking a
    // hundred cells of each row cost more than the rest of the row's reading). Cleared for a
    // row whose cells anything else fills or moves.
    std::vector<char> FMarked;
    // The carried columns: (field, column in the batch statements), from FWalkSource.
    std::vector<std::pair<int, int>> FCarried;
    std::vector<int64_t> FRowIds;
    size_t FRows = 0, FPos = 0;
    bool FSegmentToStart = false, FSegmentToEnd = false;
    int FBatch = kFirstBatch;
    size_t FFieldHint = 0;
    // The seek statement still stepping inside the shared snapshot: its next row follows the
    // segment's last one. Null when none; never set outside the snapshot.
    TStatement* FLive = nullptr;
    int FLiveLeft = 0;  // rows its limit still allows
    // The live statement gives the rows of the sought key only: when they run out, the view
    // goes on with a new query from the last of them.
    bool FLiveExact = false;
    // The key of the last seek, bound to its statements without a copy: it stays as it is while
    // a statement of the seek may step (until DropLive).
    std::vector<TCell> FSeekKey;
    // The file's change counter when every row of the segment was read (FStamped); unstamped
    // when the rows come from reads that saw different states of the file.
    bool FStamped = false;
    unsigned FStampVersion = 0;
    // The segment was read by matching moves: it lacks the rows that failed the walk condition,
    // and its ends are the ends of the matching rows. A plain move first cuts it to the current
    // row (PlainSegment).
    bool FSegmentConditioned = false;

    // The row a seek moved the cursor from, kept as the segment held it, so that a caller that
    // goes back to it at once (a dataset whose seek found nothing keeps its current row) reads
    // the same values as before the seek, not the row as a later read finds it. Valid while the
    // snapshot it was read in stands (or, complete, until anything is written).
    bool FLeftValid = false;
    int64_t FLeftRow = 0;
    size_t FLeftPos = 0;  // the row's place in the segment kept aside
    std::vector<TCell> FLeftCells;
    std::vector<char> FLeftMarked;  // FMarked of FLeftCells
    std::vector<int64_t> FLeftRowIds;
    bool FLeftStamped = false;
    unsigned FLeftStampVersion = 0;
    bool FLeftConditioned = false;

    TEdit FEdit = TEdit::edNone;
    int64_t FEditRow = 0;
    std::vector<TCell> FPending;
    std::vector<bool> FPendingSet;
    std::vector<TCell> FBlank;
    std::vector<TCell> FReread;  // LockRow's scratch row

    bool FSnapshot = false;
    std::chrono::nanoseconds FSnapshotBegan{};  // SnapshotClock
    // The file's change counter as the snapshot sees it, once a read in it asked: it stands
    // while the read transaction lasts.
    bool FSnapshotVersionKnown = false;
    unsigned FSnapshotVersion = 0;
    int FSnapshotReads = 0;

    // The rows in view: FCount is valid (counted, then adjusted by our own writes); it is exact
    // while the file's change counter stands at FCountVersion.
    bool FCountValid = false;
    bool FCountExact = false;
    int FCount = 0;
    unsigned FCountVersion = 0;
    // The file's commit counter at the count, when known: commits from there on that were all
    // the program's own are taken into the count instead of counting again (TakeOwnCommits).
    bool FCountChained = false;
    std::uint32_t FCountCounter = 0;
    TStatement FDataVersion;        // "PRAGMA data_version": a read that notices other commits
    TClock::time_point FCountedAt;  // when the count was taken
    TClock::duration FCountCost{};  // how long it took
};

// ---- the shared read snapshot ----

bool TSqliteTable::SnapshotExpired() const {
    return FSnapshotReads >= kSnapshotReads || SnapshotClock() - FSnapshotBegan >= kSnapshotLife;
}

void TSqliteTable::ShareSnapshot() {
    if (FSnapshot && SnapshotExpired()) EndSnapshot();
    if (FSnapshot) {
        ++FSnapshotReads;
        return;
    }
    // Within a transaction of the program's own (none should be open between calls) nothing
    // is shared.
    if (!sqlite3_get_autocommit(FDb->Handle())) return;
    FControl.Run(TTransactionControl::twBegin);  // deferred: the first read takes the snapshot
    FSnapshot = true;
    FSnapshotBegan = SnapshotClock();
    FSnapshotVersionKnown = false;
    FSnapshotReads = 1;
    TSnapshotHolders& holders = SnapshotHolders();
    std::lock_guard lock(holders.Mutex);
    holders.Tables.emplace_back(this, std::this_thread::get_id());
}

void TSqliteTable::AgeSnapshot() {
    if (FSnapshot && SnapshotExpired()) EndSnapshot();
}

void TSqliteTable::EndSnapshot(bool completeRow) {
    DropLive();
    // A partial row left by a seek could no longer be completed as it was read.
    if (FLeftValid && std::any_of(FLeftCells.begin() + long(FLeftPos * Columns()),
                                  FLeftCells.begin() + long((FLeftPos + 1) * Columns()),
                                  [](const TCell& cell) { return cell.Type == kUnloaded; }))
        FLeftValid = false;
    if (!FSnapshot) return;
    // The cursor's row may stay partial: a later read of a missing field completes it from the
    // row as stored then, which tells whether the row changed meanwhile (CompleteCurrentRow).
    // Before the program writes, it is read in full while the snapshot still stands, so that a
    // write of the program's own, through another table object, never shows in the fields the
    // row did not carry yet.
    if (completeRow && FPos < FRows && HasUnloaded(FPos)) {
        try {
            RereadCurrentRow();
        } catch (const EOleException&) {
            // The row stays partial; a read of a missing field reads the row again then and
            // reports what fails.
        }
    }
    FSnapshot = false;
    {
        TSnapshotHolders& holders = SnapshotHolders();
        std::lock_guard lock(holders.Mutex);
        std::erase_if(holders.Tables, [this](const auto& held) { return held.first == this; });
    }
    // Statements are reset after every read, so nothing keeps the transaction from ending.
    if (!FControl.TryRun(TTransactionControl::twCommit))
        FControl.TryRun(TTransactionControl::twRollback);
}

// ---- opening and closing ----

int TSqliteTable::ActivateTable(const Variant& path) {
    if (FDb) return Status(bsAlreadyOpened);
    std::string text = path.IsEmpty() ? FPath : path.AsText();
    try {
        FPath = text;
        FDb = std::make_unique<TSqliteDb>(text, TSqliteDb::TPurpose::puUse);
        FControl.Attach(*FDb);
        FSchema = SharedTableSchema(*FDb);
        FLocks = std::make_unique<TTableLocks>(text, FDb->ReadOnly());
    } catch (...) {
        FLocks.reset();
        FControl.Clear();
        FDb.reset();
        throw;
    }
    FBlank.clear();
    for (const TFieldDef& field : FSchema->Fields)
        FBlank.push_back(ValueToCell(field, Variant(), false, FPath));
    FKeyFields.clear();
    FWanted.assign(Columns(), 0);
    FWalkStale = true;
    FLower.clear();
    FUpper.clear();
    FFilter.reset();
    FWalkTerms.clear();
    FWalkValues.clear();
    FWalkCertain.clear();
    FWalkFloorField = -1;
    FWalkStrict = false;
    FSegmentConditioned = false;
    FPlace = TPlace::plBeforeStart;
    FViewEmpty = false;
    FRows = FPos = 0;
    FEdit = TEdit::edNone;
    FSnapshot = false;
    FStamped = false;
    FLeftValid = false;
    FCountValid = false;
    return Status(bsOk);
}

void TSqliteTable::DeactivateTable() {
    FRows = FPos = 0;  // nothing to read in full before the snapshot ends
    EndSnapshot();
    DropStatements();
    FUpdates.clear();
    FInserts.clear();
    FHighest.clear();
    FLocks.reset();  // closing the lock file releases every lock
    FControl.Clear();
    FDb.reset();
    FCells.clear();
    FMarked.clear();
    FLeftValid = false;
    FLeftCells.clear();
    FLeftMarked.clear();
    FRowIds.clear();
    FRows = FPos = 0;
    FPlace = TPlace::plBeforeStart;
    FViewEmpty = false;
    FEdit = TEdit::edNone;
    FCountValid = false;
}

void TSqliteTable::DropStatements() {
    DropLive();
    FDataVersion = TStatement();
    FStatements.clear();
    FSeekStatements.clear();
}

// ---- metadata ----

const TFieldDef& TSqliteTable::Field(int i) const {
    const TTableSchema& schema = Schema();
    if (i < 0 || size_t(i) >= schema.Fields.size())
        throw EOleException("Pole číslo " + std::to_string(i) + " v tabulkovém souboru " + FPath +
                            " neexistuje");
    return schema.Fields[size_t(i)];
}

int TSqliteTable::FieldOrThrow(const std::string& name) {
    RequireActive();
    // Callers read the fields of a row in the same order again and again: try the next one first.
    // A fetch asks for every field of every row, so the guess is compared inline; field names
    // are a few bytes, where a library compare costs more than the bytes.
    if (FFieldHint < Columns()) {
        const std::string& guess = FSchema->Fields[FFieldHint].Name;
        bool same = guess.size() == name.size();
        for (size_t i = 0; same && i < name.size(); ++i) same = guess[i] == name[i];
        if (same) return int(FFieldHint++);
    }
    int field = FSchema->FieldNumber(name);
    if (field < 0)
        throw EOleException("Pole '" + name + "' v tabulkovém souboru " + FPath + " neexistuje");
    FFieldHint = size_t(field) + 1;
    return field;
}

std::string TSqliteTable::GetIndexFields(int i) {
    const TTableSchema& schema = Schema();
    if (i < 0 || size_t(i) >= schema.Indexes.size())
        throw EOleException("Index číslo " + std::to_string(i) + " v tabulkovém souboru " + FPath +
                            " neexistuje");
    std::string fields;
    for (int field : schema.Indexes[size_t(i)]) fields += static_cast<char>(field);
    return fields;
}

std::string TSqliteTable::GuidSearchText(const std::string& text) {
    std::string guid;
    if (text.empty()) return text;
    if (!NormaliseGuid(text, guid))
        throw EOleException("'" + text + "' není Guid (tabulkový soubor " + FPath + ")");
    return guid;
}

// ---- SQL over the selected index and the filter ----

std::string TSqliteTable::SelectList(bool walk) const {
    std::string list = QuoteIdentifier(kRowNumberColumn);
    for (size_t i = 0; i < Columns(); ++i)
        if (!walk || FWalkSource[i] >= 0) list += ", " + QuoteIdentifier(FSchema->Fields[i].Name);
    return list;
}

std::string TSqliteTable::KeyTuple(size_t count, bool withRowNumber) const {
    std::string tuple = "(";
    for (size_t i = 0; i < count; ++i)
        tuple += (i ? ", " : "") + QuoteIdentifier(FSchema->Fields[size_t(FKeyFields[i])].Name);
    if (withRowNumber) tuple += std::string(count ? ", " : "") + QuoteIdentifier(kRowNumberColumn);
    return tuple + ")";
}

std::string Placeholders(size_t count) {
    std::string list = "(";
    for (size_t i = 0; i < count; ++i) list += i ? ", ?" : "?";
    return list + ")";
}

std::string TSqliteTable::OrderBy(bool descending) const {
    std::string order = " ORDER BY ";
    const char* direction = descending ? " DESC" : "";
    for (int field : FKeyFields)
        order += QuoteIdentifier(FSchema->Fields[size_t(field)].Name) + direction + ", ";
    return order + QuoteIdentifier(kRowNumberColumn) + direction;
}

std::vector<std::string> TSqliteTable::BoundConditions() const {
    std::vector<std::string> conditions;
    if (!FLower.empty())
        conditions.push_back(KeyTuple(FLower.size(), false) + " >= " + Placeholders(FLower.size()));
    if (!FUpper.empty())
        conditions.push_back(KeyTuple(FUpper.size(), false) + " <= " + Placeholders(FUpper.size()));
    return conditions;
}

std::string WhereClause(const std::vector<std::string>& conditions) {
    std::string clause;
    for (const std::string& condition : conditions)
        clause += (clause.empty() ? " WHERE " : " AND ") + condition;
    return clause;
}

std::string TSqliteTable::Sql(TQuery query) const {
    if (query == TQuery::quFirstWhere || query == TQuery::quNextWhere) {
        // The plain query with the condition's terms before its limit, bound after the bounds.
        std::string sql = Sql(query == TQuery::quFirstWhere ? TQuery::quFirst : TQuery::quNext);
        const size_t order = sql.rfind(" ORDER BY ");
        std::string terms;
        for (const std::string& term : FWalkTerms) terms += " AND " + term;
        if (sql.find(" WHERE ") == std::string::npos && !terms.empty())
            terms = " WHERE" + terms.substr(4);
        return sql.insert(order, terms);
    }
    if (query == TQuery::quNextFrom) {
        // From the key on (SQLite seeks the index there and compares nothing more per row), the
        // bounds, and the condition's terms but for a floor on the key field, which the start
        // key takes in.
        const int key = FKeyFields[0];
        std::vector<std::string> conditions{QuoteIdentifier(FSchema->Fields[size_t(key)].Name) +
                                            " >= ?"};
        for (std::string& condition : BoundConditions()) conditions.push_back(std::move(condition));
        for (size_t i = 0; i < FWalkTerms.size(); ++i)
            if (!(FWalkFloorField == key && i == FWalkFloorTerm))
                conditions.push_back(FWalkTerms[i]);
        return "SELECT " + SelectList(true) + " FROM " + QuoteIdentifier(kDataTable) +
               WhereClause(conditions) + OrderBy(false) + " LIMIT ?";
    }
    std::vector<std::string> conditions;
    const std::string from = std::string(" FROM ") + QuoteIdentifier(kDataTable);
    const std::string position = KeyTuple(FKeyFields.size(), true);
    const std::string positionValues = Placeholders(FKeyFields.size() + 1);
    switch (query) {
        case TQuery::quNext:
            conditions.push_back(position + " > " + positionValues);
            break;
        case TQuery::quPrior:
            conditions.push_back(position + " < " + positionValues);
            break;
        case TQuery::quInView:
            conditions.push_back(QuoteIdentifier(kRowNumberColumn) + " = ?");
            break;
        default:
            break;
    }
    for (std::string& condition : BoundConditions()) conditions.push_back(std::move(condition));
    switch (query) {
        case TQuery::quFirst:
        case TQuery::quNext:
            return "SELECT " + SelectList(true) + from + WhereClause(conditions) + OrderBy(false) +
                   " LIMIT ?";
        case TQuery::quLast:
        case TQuery::quPrior:
            return "SELECT " + SelectList(true) + from + WhereClause(conditions) + OrderBy(true) +
                   " LIMIT ?";
        case TQuery::quCount:
        case TQuery::quInView:
            return "SELECT count(*)" + from + WhereClause(conditions);
        case TQuery::quByRow:
        case TQuery::quByRowNarrow:
            return "SELECT " + SelectList(query == TQuery::quByRowNarrow) + from + " WHERE " +
                   QuoteIdentifier(kRowNumberColumn) + " = ?";
        case TQuery::quExists:
            return "SELECT 1" + from + " WHERE " + QuoteIdentifier(kRowNumberColumn) + " = ?";
        case TQuery::quDelete:
            return "DELETE" + from + " WHERE " + QuoteIdentifier(kRowNumberColumn) + " = ?";
        default:
            return {};
    }
}

bool TSqliteTable::IsWalkQuery(TQuery query) const {
    return query == TQuery::quFirst || query == TQuery::quNext || query == TQuery::quLast ||
           query == TQuery::quPrior || query == TQuery::quByRowNarrow ||
           query == TQuery::quFirstWhere || query == TQuery::quNextWhere ||
           query == TQuery::quNextFrom;
}

// A caller reads `field`: the walk's next batches carry it.
void TSqliteTable::NoteRead(int field) {
    if (FCopying || FWanted[size_t(field)]) return;
    FWanted[size_t(field)] = 1;
    FWalkStale = true;
    // The rows read ahead lack the field: the walk reads them again, with it. A live seek
    // statement carries the old columns: its rows are asked for again too.
    DropLive();
    if (FPlace == TPlace::plOnRow) KeepOnlyCurrentRow();
}

void TSqliteTable::UpdateWalkColumns() {
    DropLive();
    for (auto it = FStatements.begin(); it != FStatements.end();)
        it = IsWalkQuery(it->first) ? FStatements.erase(it) : std::next(it);
    FSeekStatements.clear();
    FWalkSource.assign(Columns(), -1);
    FCarried.clear();
    int column = 1;  // after the row number
    for (size_t i = 0; i < Columns(); ++i)
        if (FWanted[i]) {
            FCarried.emplace_back(int(i), column);
            FWalkSource[i] = column++;
        }
    FWalkStale = false;
}

TStatement& TSqliteTable::Statement(TQuery query) {
    if (FWalkStale && IsWalkQuery(query)) UpdateWalkColumns();
    auto found = FStatements.find(query);
    if (found != FStatements.end()) return found->second;
    return FStatements.emplace(query, TStatement(*FDb, Sql(query))).first->second;
}

// A seek asks first for the rows of the key itself ("=", which SQLite answers faster than a
// range: it stops at the first row past the key), and only when there are none for the rows
// from the key on (">="), all in one read transaction, so that the second finds no row of the
// key either. The vector holds both per key count, so that preparing one never moves the other.
TStatement& TSqliteTable::SeekStatement(size_t keys, bool exact) {
    if (FWalkStale) UpdateWalkColumns();
    if (FSeekStatements.size() < 2 * (keys + 1)) FSeekStatements.resize(2 * (keys + 1));
    TStatement& statement = FSeekStatements[2 * keys + (exact ? 1 : 0)];
    if (!statement.Prepared()) {
        std::vector<std::string> conditions{KeyTuple(keys, false) + (exact ? " = " : " >= ") +
                                            Placeholders(keys)};
        for (std::string& condition : BoundConditions()) conditions.push_back(std::move(condition));
        std::string sql = "SELECT " + SelectList(true) + " FROM " + QuoteIdentifier(kDataTable) +
                          WhereClause(conditions) + OrderBy(false) + " LIMIT ?";
        statement = TStatement(*FDb, sql);
    }
    return statement;
}

int TSqliteTable::BindBounds(TStatement& statement, int index) const {
    for (const TCell& cell : FLower) cell.Bind(statement.Handle(), index++);
    for (const TCell& cell : FUpper) cell.Bind(statement.Handle(), index++);
    return index;
}

// The key of the segment's current row and its row number.
int TSqliteTable::BindPosition(TStatement& statement, int index) const {
    const TCell* cells = &FCells[FPos * Columns()];
    for (int field : FKeyFields) cells[field].Bind(statement.Handle(), index++);
    statement.BindInt(index++, FRowIds[FPos]);
    return index;
}

int TSqliteTable::BindWalk(TStatement& statement, int index, size_t skip) const {
    for (size_t i = 0; i < FWalkValues.size(); ++i)
        if (i != skip) FWalkValues[i].Bind(statement.Handle(), index++);
    return index;
}

// ---- the walk condition ----

void TSqliteTable::SetWalkCondition(const std::vector<TWalkTest>& tests) {
    RequireActive();
    std::vector<std::string> terms;
    std::vector<TCell> values;
    std::vector<bool> certain;
    int floorField = -1;
    size_t floorTerm = 0, floorValue = 0;
    const auto integer = [](std::int64_t value) {
        TCell cell;
        cell.Type = SQLITE_INTEGER;
        cell.I = value;
        return cell;
    };
    // In a STRICT table (as this engine makes them) an integer column holds integers alone; a
    // table declared otherwise (made by another tool) may hold any type anywhere.
    bool strict = false;
    try {
        TStatement list(*FDb,
                        "SELECT \"strict\" FROM pragma_table_list WHERE \"schema\" = 'main' AND "
                        "\"name\" = 'data'");
        strict = list.Step() && list.Int(0) != 0;
    } catch (const Exception&) {
        strict = false;  // an SQLite without the list: every value is judged by its type
    }
    for (const TWalkTest& test : tests) {
        const int number = FieldOrThrow(test.Field);
        const TFieldDef& field = FSchema->Fields[size_t(number)];
        const std::string c = QuoteIdentifier(field.Name);
        const bool text = field.Type == 'C' || field.Type == 'U';
        const std::string otherType = strict ? ")" : " OR typeof(" + c + ") <> 'integer')";
        const auto refuse = [&] {
            throw EOleException("Podmínku procházení na pole '" + field.Name +
                                "' tabulkový soubor " + FPath + " nepodporuje");
        };
        // Each term keeps every row whose stored value the engine might read otherwise than
        // the term assumes (another type than the field's own): only the caller judges those.
        // In a STRICT table a logical or integer column holds integers (or nulls, which fail
        // the comparison) alone, so a row that meets such a term passes the test for certain.
        switch (test.Kind) {
            case TWalkTest::wtFalse:
            case TWalkTest::wtTrue:
                if (field.Type != 'B') refuse();
                terms.push_back("(" + c + (test.Kind == TWalkTest::wtFalse ? " = 0" : " <> 0") +
                                otherType);
                certain.push_back(strict);
                break;
            case TWalkTest::wtIntegerIn:
                certain.push_back(strict && IsIntegerType(field.Type));
                if (IsIntegerType(field.Type)) {
                    terms.push_back("(" + c + " BETWEEN ? AND ?" + otherType);
                } else if (text) {
                    // A text that reads as an integer (blanks, a sign, digits and nothing else)
                    // gives SQLite's CAST the same number; any other text (or none) is no
                    // integer to the reader, whatever CAST makes of it.
                    terms.push_back("CAST(" + c + " AS INTEGER) BETWEEN ? AND ?");
                } else {
                    refuse();
                }
                values.push_back(integer(test.Low));
                values.push_back(integer(test.High));
                break;
            case TWalkTest::wtPrefix: {
                if (!text) refuse();
                // Texts compare by their bytes (no collation): those that begin with the prefix
                // lie from it up to the prefix with its last byte raised, which lets an index
                // on the field bound the walk. A stored value of another type than text is
                // taken for no text with the prefix.
                TCell from;
                from.Type = SQLITE_TEXT;
                from.S = test.Text;
                std::string past = test.Text;
                while (!past.empty() && static_cast<unsigned char>(past.back()) == 0xFF)
                    past.pop_back();
                if (floorField < 0) {
                    floorField = number;
                    floorTerm = terms.size();
                    floorValue = values.size();
                }
                terms.push_back(c + " >= ?");
                values.push_back(from);
                if (!past.empty()) {
                    past.back() = static_cast<char>(static_cast<unsigned char>(past.back()) + 1);
                    TCell below;
                    below.Type = SQLITE_TEXT;
                    below.S = past;
                    terms.push_back(c + " < ?");
                    values.push_back(below);
                }
                // Between the two bounds lie exactly the texts that begin with the prefix
                // (without an upper bound, texts past the prefix meet the term too); a STRICT
                // text column holds texts alone, which the reader takes byte for byte.
                certain.push_back(strict && !past.empty());
                break;
            }
        }
    }
    FWalkTerms = std::move(terms);
    FWalkValues = std::move(values);
    FWalkCertain = std::move(certain);
    FWalkFloorField = floorField;
    FWalkFloorTerm = floorTerm;
    FWalkFloorValue = floorValue;
    FWalkStrict = strict;
    FStatements.erase(TQuery::quFirstWhere);
    FStatements.erase(TQuery::quNextWhere);
    FStatements.erase(TQuery::quNextFrom);
}

// A plain move on a segment that matching moves read: the segment's rows and ends are those of
// the matching rows, so the move starts again from the current row.
void TSqliteTable::PlainSegment() {
    if (!FSegmentConditioned) return;
    FSegmentConditioned = false;
    DropLive();
    if (FPlace == TPlace::plOnRow) {
        KeepOnlyCurrentRow();
    } else {
        FRows = FPos = 0;
        FViewEmpty = false;
        FSegmentToStart = FSegmentToEnd = false;
    }
}

// ---- the segment ----

void TSqliteTable::AppendRow(sqlite3_stmt* statement, bool walk) {
    size_t columns = Columns();
    if (FCells.size() < (FRows + 1) * columns) FCells.resize((FRows + 1) * columns);
    if (FRowIds.size() < FRows + 1) FRowIds.resize(FRows + 1);
    FRowIds[FRows] = sqlite3_column_int64(statement, 0);
    if (FMarked.size() < FRows + 1) FMarked.resize(FRows + 1);
    TCell* cells = RowCells(FRows);
    if (walk && FMarked[FRows]) {
        for (const auto& [field, column] : FCarried) cells[field].Load(statement, column);
    } else if (walk) {
        for (size_t i = 0; i < columns; ++i) {
            if (FWalkSource[i] >= 0)
                cells[i].Load(statement, FWalkSource[i]);
            else
                cells[i].Type = kUnloaded;  // keeps its text's buffer for the next row
        }
        FMarked[FRows] = 1;
    } else {
        for (size_t i = 0; i < columns; ++i) cells[i].Load(statement, int(i) + 1);
        FMarked[FRows] = 0;
    }
    ++FRows;
}

// Whether the statement's column holds the cell's value as SQLite compares them: texts by
// their bytes, numbers by their value whether stored whole or not.
bool SameValue(sqlite3_stmt* statement, int column, const TCell& cell) {
    const int type = sqlite3_column_type(statement, column);
    const bool number = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
    if (number && (cell.Type == SQLITE_INTEGER || cell.Type == SQLITE_FLOAT)) {
        if (type == SQLITE_INTEGER && cell.Type == SQLITE_INTEGER)
            return sqlite3_column_int64(statement, column) == cell.I;
        const double value = cell.Type == SQLITE_INTEGER ? static_cast<double>(cell.I) : cell.D;
        return sqlite3_column_double(statement, column) == value;
    }
    if (type != SQLITE_TEXT || cell.Type != SQLITE_TEXT) return false;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const size_t size = static_cast<size_t>(sqlite3_column_bytes(statement, column));
    return size == cell.S.size() && (size == 0 || cell.S.compare(0, size, text, size) == 0);
}

// Steps a bound statement (its last parameter is the limit) and appends its rows.
int TSqliteTable::FetchInto(TStatement& statement, int limit, const TLeadingRows* skip,
                            int* appended) {
    ShareSnapshot();
    TResetGuard reset(statement);
    statement.BindInt(sqlite3_bind_parameter_count(statement.Handle()), limit);
    const size_t before = FRows;
    int fetched = 0;
    try {
        while (statement.Step()) {
            ++fetched;
            sqlite3_stmt* handle = statement.Handle();
            if (skip) {
                // The rows come in (key, row number) order: the first one past the segment's
                // ends the skipping.
                if (sqlite3_column_int64(handle, 0) <= skip->UpTo &&
                    SameValue(handle, skip->Column, *skip->Key))
                    continue;
                skip = nullptr;
            }
            AppendRow(handle, true);
        }
    } catch (...) {
        LoseCursor();
        throw;
    }
    if (appended) *appended = static_cast<int>(FRows - before);
    StampRead(before);
    return fetched;
}

// Rows of a read just made joined the segment, which held `before` rows of earlier reads.
void TSqliteTable::StampRead(size_t before) {
    unsigned version = FSnapshotVersion;
    if (!FSnapshot || !FSnapshotVersionKnown) {
        version = FDb->DataVersion();
        FSnapshotVersion = version;
        FSnapshotVersionKnown = FSnapshot;
    }
    if (before == 0) {
        FStampVersion = version;
        FStamped = true;
    } else if (version != FStampVersion) {
        FStamped = false;
    }
}

// After a failed read the segment may be half filled: the cursor then stands nowhere, and the
// next move starts afresh.
void TSqliteTable::LoseCursor() {
    DropLive();
    FLeftValid = false;
    FStamped = false;
    FSegmentConditioned = false;
    FRows = FPos = 0;
    FPlace = TPlace::plBeforeStart;
    FViewEmpty = false;
    FSegmentToStart = FSegmentToEnd = false;
}

void TSqliteTable::KeepOnlyCurrentRow() {
    // The live cursor goes on after the segment's last row, which then has to stay.
    if (FPos + 1 != FRows) DropLive();
    if (FRows == 0) return;
    if (FPos != 0) {
        std::swap_ranges(RowCells(FPos), RowCells(FPos) + Columns(), RowCells(0));
        std::swap(FRowIds[FPos], FRowIds[0]);
        std::swap(FMarked[FPos], FMarked[0]);
    }
    FRows = 1;
    FPos = 0;
    FSegmentToStart = FSegmentToEnd = false;
}

void TSqliteTable::LandOn(size_t pos) {
    FPos = pos;
    FPlace = TPlace::plOnRow;
    FViewEmpty = false;
}

bool TSqliteTable::LoadRow(int64_t rowId) {
    DropLive();
    AgeSnapshot();
    TStatement& byRow = Statement(TQuery::quByRow);
    TResetGuard reset(byRow);
    byRow.BindInt(1, rowId);
    if (!byRow.Step()) return false;
    FRows = 0;
    FSegmentConditioned = false;
    try {
        AppendRow(byRow.Handle());
    } catch (...) {
        LoseCursor();
        throw;
    }
    StampRead(0);
    FSegmentToStart = FSegmentToEnd = false;
    FBatch = kFirstBatch / 2;
    LandOn(0);
    return true;
}

// ---- moves ----

// A walk starts from the file as it stands: without an old snapshot (the caller ends it), and
// with a count that another program's commit made stale taken again.
void TSqliteTable::DropStaleCount() {
    if (FCountValid && !(FCountExact && FDb->DataVersion() == FCountVersion) && !TakeOwnCommits())
        ForgetCount();
}

int TSqliteTable::MoveFirstRow() {
    return MoveFirst(false);
}

int TSqliteTable::MoveFirst(bool matching) {
    RequireActive();
    FEdit = TEdit::edNone;
    EndSnapshot();
    TStatement& statement = Statement(matching ? TQuery::quFirstWhere : TQuery::quFirst);
    const int next = BindBounds(statement, 1);
    if (matching) BindWalk(statement, next);
    FRows = 0;
    FSegmentConditioned = matching;
    FBatch = kFirstBatch;
    int fetched = FetchInto(statement, FBatch);
    FSegmentToStart = true;
    FSegmentToEnd = fetched < FBatch;
    DropStaleCount();
    if (fetched == 0) {
        FPlace = TPlace::plPastEnd;
        FViewEmpty = true;
    } else {
        LandOn(0);
    }
    return Status(bsOk);
}

int TSqliteTable::MoveLastRow() {
    RequireActive();
    FEdit = TEdit::edNone;
    EndSnapshot();
    TStatement& statement = Statement(TQuery::quLast);
    BindBounds(statement, 1);
    FRows = 0;
    FSegmentConditioned = false;
    FBatch = kFirstBatch;
    int fetched = FetchInto(statement, FBatch);
    FSegmentToEnd = true;
    FSegmentToStart = fetched < FBatch;
    DropStaleCount();
    if (fetched == 0) {
        FPlace = TPlace::plBeforeStart;
        FViewEmpty = true;
        return Status(bsOk);
    }
    // Rows came last first; the segment keeps them in index order.
    for (size_t a = 0, b = FRows - 1; a < b; ++a, --b) {
        std::swap_ranges(RowCells(a), RowCells(a) + Columns(), RowCells(b));
        std::swap(FRowIds[a], FRowIds[b]);
        std::swap(FMarked[a], FMarked[b]);
    }
    LandOn(FRows - 1);
    return Status(bsOk);
}

int TSqliteTable::MoveNextRow() {
    return MoveNext(false);
}

int TSqliteTable::MoveNext(bool matching) {
    RequireActive();
    FEdit = TEdit::edNone;
    if (!matching) {
        PlainSegment();
    } else if (!FSegmentConditioned && FPlace == TPlace::plOnRow) {
        // The rows read ahead by plain moves (or a seek's live cursor) are read again under
        // the condition, from the current row on.
        DropLive();
        KeepOnlyCurrentRow();
        FSegmentConditioned = true;
    }
    if (FPlace == TPlace::plBeforeStart) return MoveFirst(matching);
    if (FPlace == TPlace::plPastEnd) return Status(bsOk);
    if (FPos + 1 < FRows) {
        LandOn(FPos + 1);
        return Status(bsOk);
    }
    if (FSegmentToEnd) {
        FPlace = TPlace::plPastEnd;
        return Status(bsOk);
    }
    if (FLive) AgeSnapshot();  // an old snapshot ends here, with the live cursor
    if (FLive) return Status(ContinueLive());
    return Status(MoveForward(matching));
}

void TSqliteTable::DropLive() {
    if (!FLive) return;
    FLive->Reset();
    FLive = nullptr;
}

// Steps the live cursor for the rows after the current one (the segment's last); the current
// row stays as the segment's first. Asks for few rows at first: after a seek a caller often
// reads one or two.
int TSqliteTable::ContinueLive() {
    TStatement& statement = *FLive;
    KeepOnlyCurrentRow();
    const int wanted = std::min(FBatch, FLiveLeft);
    FBatch = std::min(FBatch * 2, kMaxBatch);
    ++FSnapshotReads;
    int fetched = 0;
    try {
        while (fetched < wanted && statement.Step()) {
            AppendRow(statement.Handle(), true);
            ++fetched;
        }
    } catch (...) {
        LoseCursor();
        throw;
    }
    StampRead(1);
    FLiveLeft -= fetched;
    if (fetched < wanted && FLiveExact) {
        // The rows of the key ended, not the view: the rows after them come from a new query.
        DropLive();
        if (fetched == 0) return MoveForward(false, wanted);
    } else if (fetched < wanted) {
        FSegmentToEnd = true;  // the view ends here
        DropLive();
    } else if (FLiveLeft == 0) {
        DropLive();  // the limit, not the view, ended: the next batch asks SQLite again
    }
    if (fetched == 0)
        FPlace = TPlace::plPastEnd;
    else
        LandOn(1);
    return bsOk;
}

// The next batch of a matching walk in a one-field order of a STRICT table, asked for from the
// current row's key on rather than past its (key, row number) pair: SQLite then seeks the index
// to the key and compares no pair on every row, and a prefix's lower bound on that field is
// taken into the start key instead of being tested on every row. The rows of the current key
// up to the current row (as a rule the current row alone) come again and are passed over.
// False, with nothing read, where this does not apply, or when those rows filled the whole
// batch (many rows share the key): the pair query then takes the batch.
bool TSqliteTable::MoveForwardFromKey(int& status) {
    if (!FWalkStrict || FKeyFields.size() != 1) return false;
    const int key = FKeyFields[0];
    const TCell current = RowCells(FPos)[key];
    const int64_t currentRow = FRowIds[FPos];
    const TCell* start = &current;
    bool again = true;  // the start key is the current row's: its leading rows come again
    if (FWalkFloorField == key) {
        const TCell& floor = FWalkValues[FWalkFloorValue];
        if (current.Type == SQLITE_NULL || (current.Type == SQLITE_TEXT && current.S < floor.S)) {
            start = &floor;  // every row from the floor on lies past the current one
            again = false;
        } else if (current.Type != SQLITE_TEXT) {
            return false;
        }
    } else if (current.Type == kUnloaded || current.Type == SQLITE_NULL) {
        return false;  // no key to start from (nothing is >= null)
    }
    TStatement& statement = Statement(TQuery::quNextFrom);
    start->Bind(statement.Handle(), 1);
    BindWalk(statement, BindBounds(statement, 2),
             FWalkFloorField == key ? FWalkFloorValue : SIZE_MAX);
    KeepOnlyCurrentRow();
    FSegmentConditioned = true;
    const int batch = std::min(FBatch * 2, kMaxBatch);
    const TLeadingRows leading{&current, FWalkSource[size_t(key)], currentRow};
    int appended = 0;
    const int fetched = FetchInto(statement, batch, again ? &leading : nullptr, &appended);
    if (appended == 0 && fetched == batch) return false;
    FBatch = batch;
    FSegmentToEnd = fetched < batch;
    if (appended == 0)
        FPlace = TPlace::plPastEnd;
    else
        LandOn(1);
    status = bsOk;
    return true;
}

// Fetches the rows after the current one; the current row stays as the segment's first.
int TSqliteTable::MoveForward(bool matching, int rows) {
    if (int status = bsOk; matching && MoveForwardFromKey(status)) return status;
    TStatement& statement = Statement(matching ? TQuery::quNextWhere : TQuery::quNext);
    const int next = BindBounds(statement, BindPosition(statement, 1));
    if (matching) BindWalk(statement, next);
    KeepOnlyCurrentRow();
    FSegmentConditioned = matching;
    if (rows == 0) rows = FBatch = std::min(FBatch * 2, kMaxBatch);
    int fetched = FetchInto(statement, rows);
    FSegmentToEnd = fetched < rows;
    if (fetched == 0)
        FPlace = TPlace::plPastEnd;
    else
        LandOn(1);
    return bsOk;
}

int TSqliteTable::MovePriorRow() {
    RequireActive();
    FEdit = TEdit::edNone;
    PlainSegment();
    if (FPlace == TPlace::plPastEnd) {
        if (FViewEmpty) return Status(bsOk);
        if (FSegmentToEnd && FRows > 0) {
            LandOn(FRows - 1);
            return Status(bsOk);
        }
        return MoveLastRow();
    }
    if (FPlace == TPlace::plBeforeStart) return Status(bsOk);
    if (FPos > 0) {
        LandOn(FPos - 1);
        return Status(bsOk);
    }
    if (FSegmentToStart) {
        FPlace = TPlace::plBeforeStart;
        return Status(bsOk);
    }
    return Status(MoveBackward());
}

// Fetches the rows before the current one; the current row stays as the segment's last.
int TSqliteTable::MoveBackward() {
    DropLive();
    TStatement& statement = Statement(TQuery::quPrior);
    BindBounds(statement, BindPosition(statement, 1));
    KeepOnlyCurrentRow();
    FBatch = std::min(FBatch * 2, kMaxBatch);
    int fetched = FetchInto(statement, FBatch);
    FSegmentToStart = fetched < FBatch;
    FSegmentToEnd = false;
    if (fetched == 0) {
        FPlace = TPlace::plBeforeStart;
        return bsOk;
    }
    // Segment: current, then the earlier rows last first; reverse it into index order.
    for (size_t a = 0, b = FRows - 1; a < b; ++a, --b) {
        std::swap_ranges(RowCells(a), RowCells(a) + Columns(), RowCells(b));
        std::swap(FRowIds[a], FRowIds[b]);
        std::swap(FMarked[a], FMarked[b]);
    }
    LandOn(FRows - 2);
    return bsOk;
}

int TSqliteTable::MoveToRow(int row) {
    RequireActive();
    FEdit = TEdit::edNone;
    // Within the segment (the row just left, say) the walk goes on without asking SQLite again.
    for (size_t i = 0; i < FRows; ++i) {
        if (FRowIds[i] == row) {
            LandOn(i);
            return Status(bsOk);
        }
    }
    if (RestoreLeftRow(row)) return Status(bsOk);
    return Status(LoadRow(row) ? bsOk : bsError);
}

// ---- seeks ----

// Before a seek replaces the segment: the segment up to the current row is kept aside (swapped
// out whole, not copied), read as it was in the snapshot that still stands.
void TSqliteTable::KeepLeftRow() {
    FLeftValid = false;
    if (FPlace != TPlace::plOnRow || FPos >= FRows || !FSnapshot) return;
    // The marks go with their cells: a seek's row then fills a row of cells marked already.
    FCells.swap(FLeftCells);
    FMarked.swap(FLeftMarked);
    FRowIds.swap(FLeftRowIds);
    FLeftPos = FPos;
    FLeftRow = FLeftRowIds[FPos];
    FLeftStamped = FStamped;
    FLeftStampVersion = FStampVersion;
    FLeftConditioned = FSegmentConditioned;
    FLeftValid = true;
}

// The cursor goes back to the row a seek left: it becomes the segment as it was.
bool TSqliteTable::RestoreLeftRow(int64_t rowId) {
    if (!FLeftValid || FLeftRow != rowId) return false;
    FLeftValid = false;
    DropLive();
    FCells.swap(FLeftCells);
    FMarked.swap(FLeftMarked);
    FRowIds.swap(FLeftRowIds);
    FRows = FLeftPos + 1;
    FStamped = FLeftStamped;
    FStampVersion = FLeftStampVersion;
    FSegmentConditioned = FLeftConditioned;
    FSegmentToStart = FSegmentToEnd = false;
    FBatch = kFirstBatch / 2;
    LandOn(FLeftPos);
    return true;
}

TCell TSqliteTable::KeyCell(size_t keyPosition, const Variant& value) const {
    return ValueToCell(FSchema->Fields[size_t(FKeyFields[keyPosition])], value, true, FPath);
}

// Binds the key, the bounds and the limit, and steps to the first row. Outside the shared
// snapshot the statement ends at once.
bool TSqliteTable::StepSeek(TStatement& statement, bool live) {
    int index = 1;
    for (const TCell& cell : FSeekKey) cell.Bind(statement.Handle(), index++, true);
    BindBounds(statement, index);
    statement.BindInt(sqlite3_bind_parameter_count(statement.Handle()), live ? kLiveRows : 1);
    if (statement.Step()) return true;
    statement.Reset();
    return false;
}

int TSqliteTable::Seek(const Variant* keys, size_t count) {
    RequireActive();
    FEdit = TEdit::edNone;
    if (FKeyFields.empty() || count == 0 || count > FKeyFields.size())
        return Status(bsInvalidIndex);
    DropLive();
    FSeekKey.resize(count);
    for (size_t i = 0; i < count; ++i) FSeekKey[i] = KeyCell(i, keys[i]);
    TStatement* statement = &SeekStatement(count, true);
    ShareSnapshot();
    KeepLeftRow();
    // Inside the shared snapshot the statement may go on stepping for the rows that follow;
    // outside it (within a transaction of the program's own) it ends at once.
    const bool live = FSnapshot;
    bool exact = false, found = false;
    try {
        exact = found = StepSeek(*statement, live);
        if (!exact) {
            statement = &SeekStatement(count, false);
            found = StepSeek(*statement, live);
        }
    } catch (...) {
        // The segment was put aside (KeepLeftRow): the cursor stands nowhere, and the row it
        // left can still be gone back to.
        const bool left = FLeftValid;
        LoseCursor();
        FLeftValid = left;
        throw;
    }
    if (!found) {
        FPlace = TPlace::plPastEnd;
        FRows = 0;
        FSegmentConditioned = false;
        return Status(bsNoRow);
    }
    std::optional<TResetGuard> reset;
    if (!live) reset.emplace(*statement);
    FRows = 0;
    FSegmentConditioned = false;
    try {
        AppendRow(statement->Handle(), true);
    } catch (...) {
        statement->Reset();
        LoseCursor();
        throw;
    }
    StampRead(0);
    FSegmentToStart = FSegmentToEnd = false;
    // The first Next after a seek reads one more row from the live cursor (two from a new
    // query), then twice as many each time.
    FBatch = 1;
    if (live) {
        FLive = statement;
        FLiveLeft = kLiveRows - 1;
        FLiveExact = exact;
    }
    LandOn(0);
    return Status(exact ? bsFound : bsFollowing);
}

// ---- counting ----

int TSqliteTable::GetRowCount() {
    RequireActive();
    if (FCountValid) {
        if (FCountExact && FDb->DataVersion() == FCountVersion) return FCount;
        if (TakeOwnCommits()) return FCount;
        // Another program committed since the count (as far as our last read saw).
        FCountExact = false;
        if (TClock::now() - FCountedAt < kCountAgeFactor * FCountCost) return FCount;
    }
    Recount();
    return FCount;
}

void TSqliteTable::Recount() {
    GRecounts.fetch_add(1, std::memory_order_relaxed);
    AgeSnapshot();
    const TClock::time_point began = TClock::now();
    // A count in a snapshot of its own counts the file as it stood at its start: when the
    // commit counter stood still around it, as it stood at that counter.
    std::uint32_t counter = 0;
    bool chained =
        !FSnapshot && sqlite3_get_autocommit(FDb->Handle()) && FDb->CommitCounter(counter);
    TStatement& statement = Statement(TQuery::quCount);
    BindBounds(statement, 1);
    {
        TResetGuard reset(statement);
        FCount = statement.Step() ? static_cast<int>(statement.Int(0)) : 0;
    }
    std::uint32_t after = 0;
    FCountChained = chained && FDb->CommitCounter(after) && after == counter;
    FCountCounter = counter;
    FCountVersion = FDb->DataVersion();
    FCountValid = FCountExact = true;
    FCountedAt = TClock::now();
    FCountCost = FCountedAt - began;
}

bool TSqliteTable::InView(int64_t rowId) {
    if (FLower.empty() && FUpper.empty()) return true;
    TStatement& statement = Statement(TQuery::quInView);
    statement.BindInt(1, rowId);
    BindBounds(statement, 2);
    TResetGuard reset(statement);
    return statement.Step() && statement.Int(0) > 0;
}

// The file moved on since the count: when every commit since was one of the program's own (its
// other table objects on the file), the count takes the rows they added and stays exact. Only a
// count of the whole table can: whether a row another table wrote lies in a key range is not
// known here.
bool TSqliteTable::TakeOwnCommits() {
    if (!FCountValid || !FCountExact || !FCountChained || !WholeTable()) return false;
    std::uint32_t now = 0;
    int rows = 0;
    if (!FDb->CommitCounter(now) || !OwnCommits().Explain(FPath, FCountCounter, now, rows))
        return false;
    FCount = std::max(FCount + rows, 0);
    FCountCounter = now;
    FCountVersion = FDb->DataVersion();
    return true;
}

TCommitMark TSqliteTable::MarkCommit() {
    TCommitMark mark;
    mark.Known = FDb->CommitCounter(mark.Counter);
    return mark;
}

// Right after a commit: whether it was a commit of its own that moved the counter (an update
// that changed no byte writes nothing and moves nothing), told apart from another connection's
// by a read that notices any other commit since the write began. Noted for the program's other
// tables on the file.
bool TSqliteTable::NoteCommit(TCommitMark& mark, int rows) {
    mark.After = FDb->DataVersion();
    if (!mark.Known) return false;
    std::uint32_t after = 0;
    if (!FDb->CommitCounter(after) || after != mark.Counter + 1) return false;
    try {
        if (!FDataVersion.Prepared()) FDataVersion = TStatement(*FDb, "PRAGMA data_version");
        TResetGuard reset(FDataVersion);
        FDataVersion.Step();
    } catch (const EOleException&) {
        return false;  // the commit stands; it is only not taken for the program's own
    }
    if (FDb->DataVersion() != mark.After) return false;
    OwnCommits().Note(FPath, after, rows);
    return true;
}

// Our own commit moves the file's change counter by one; the count stays exact when nothing else
// changed the file between the count and our write, or only the program's other tables did, and
// takes our change in any case.
void TSqliteTable::NoteOwnWrite(unsigned before, unsigned during, int delta,
                                const TCommitMark& mark, bool own) {
    if (!FCountValid) return;
    FCount = std::max(FCount + delta, 0);
    int others = 0;
    if (FCountExact && before == FCountVersion && during == before) {
        FCountVersion = mark.After;
        FCountChained = FCountChained && own && FCountCounter == mark.Counter;
        FCountCounter = mark.Counter + 1;
    } else if (FCountExact && own && FCountChained && WholeTable() &&
               OwnCommits().Explain(FPath, FCountCounter, mark.Counter, others)) {
        FCount = std::max(FCount + others, 0);
        FCountVersion = mark.After;
        FCountCounter = mark.Counter + 1;
    } else {
        FCountExact = false;
    }
}

// ---- writing ----

int TSqliteTable::PrepareUpdate() {
    RequireActive();
    if (FPlace != TPlace::plOnRow) return Status(bsUserError);
    FEdit = TEdit::edUpdate;
    FEditRow = FRowIds[FPos];
    FPending.assign(Columns(), TCell());
    FPendingSet.assign(Columns(), false);
    return Status(bsOk);
}

int TSqliteTable::NewBlankRow() {
    RequireActive();
    FEdit = TEdit::edInsert;
    FPending = FBlank;
    FPendingSet.assign(Columns(), false);
    return Status(bsOk);
}

Variant TSqliteTable::GetFieldValue(const std::string& name) {
    int field = FieldOrThrow(name);
    const TFieldDef& def = FSchema->Fields[size_t(field)];
    if (FEdit != TEdit::edNone && (FPendingSet[size_t(field)] || FEdit == TEdit::edInsert))
        return CellToValue(def, FPending[size_t(field)], FPath);
    if (FPlace != TPlace::plOnRow)
        throw EOleException("V tabulkovém souboru " + FPath + " není vybrán žádný řádek");
    NoteRead(field);
    const TCell& cell = CurrentCell(field);
    FLastStatus = bsOk;
    return CellToValue(def, cell, FPath);
}

const TCell& TSqliteTable::CurrentCell(int field) {
    if (RowCells(FPos)[field].Type == kUnloaded) CompleteCurrentRow();
    return RowCells(FPos)[field];
}

// Reads the current row again, by its row number, for the cells its read did not carry. When
// the cells it carried hold the same values in the row as stored now, the row is that stored
// row, and only the missing cells are taken (in the read's snapshot, or while no commit touched
// the row since, that gives what a full read would have given). When another program changed
// them meanwhile, the row takes its stored values as a whole, as when LockRow reads it again,
// so that its cells never mix two versions of the row.
void TSqliteTable::CompleteCurrentRow() {
    AgeSnapshot();
    if (!ReadStoredRow(false))
        throw EOleException("Řádek " + std::to_string(FRowIds[FPos]) + " tabulkového souboru " +
                            FPath + " mezitím smazal jiný program");
    std::vector<TCell>& fresh = FReread;
    TCell* cells = RowCells(FPos);
    FMarked[FPos] = 0;
    bool same = true;
    for (size_t i = 0; i < Columns() && same; ++i)
        same = cells[i].Type == kUnloaded || cells[i] == fresh[i];
    if (same) {
        for (size_t i = 0; i < Columns(); ++i)
            if (cells[i].Type == kUnloaded) std::swap(cells[i], fresh[i]);
        return;
    }
    TakeStoredRow();
    FStamped = false;  // the segment's rows no longer come from one state of the file
}

bool TSqliteTable::PeekFieldValue(int field, TFieldValueView& value) {
    // The cell GetFieldValue reads, found the same way; whatever it would refuse goes there.
    if (!FDb || field < 0 || size_t(field) >= Columns()) return false;
    const TFieldDef& def = FSchema->Fields[size_t(field)];
    if (FEdit != TEdit::edNone && (FPendingSet[size_t(field)] || FEdit == TEdit::edInsert))
        return CellToView(def, FPending[size_t(field)], value);
    if (FPlace != TPlace::plOnRow) return false;
    NoteRead(field);
    if (RowCells(FPos)[field].Type == kUnloaded) {
        try {
            CompleteCurrentRow();
        } catch (const EOleException&) {
            return false;  // GetFieldValue tries again and reports the failure
        }
    }
    if (!CellToView(def, RowCells(FPos)[field], value)) return false;
    FLastStatus = bsOk;
    return true;
}

void TSqliteTable::SetFieldValue(const std::string& name, const Variant& value) {
    int field = FieldOrThrow(name);
    if (FEdit == TEdit::edNone)
        throw EOleException("V tabulkovém souboru " + FPath + " není připraven řádek k zápisu");
    FPending[size_t(field)] = ValueToCell(FSchema->Fields[size_t(field)], value, false, FPath);
    FPendingSet[size_t(field)] = true;
}

bool TSqliteTable::TouchesOrder() const {
    for (int field : FKeyFields)
        if (FPendingSet[size_t(field)]) return true;
    return false;
}

int TSqliteTable::WriteRow() {
    RequireActive();
    if (FEdit == TEdit::edNone) return Status(bsUserError);
    FLeftValid = false;
    EndThreadSnapshots(this);  // every table of the program then reads what it wrote
    FDb->PrepareWrite();       // a read-only file fails here, before anything changes
    int status = FEdit == TEdit::edUpdate ? WriteUpdate() : WriteInsert();
    if (status == bsOk) FEdit = TEdit::edNone;
    return Status(status);
}

int TSqliteTable::WriteUpdate() {
    std::vector<size_t> changed;
    for (size_t i = 0; i < Columns(); ++i)
        if (FPendingSet[i]) changed.push_back(i);
    if (changed.empty()) return bsOk;
    TWriteLock lock(*FLocks, FEditRow);
    if (!lock.Held()) return bsError;
    auto found = FUpdates.find(FPendingSet);
    if (found == FUpdates.end()) {
        std::string sql = "UPDATE " + QuoteIdentifier(kDataTable) + " SET ";
        for (size_t i = 0; i < changed.size(); ++i)
            sql += (i ? ", " : "") + QuoteIdentifier(FSchema->Fields[changed[i]].Name) + " = ?";
        sql += " WHERE " + QuoteIdentifier(kRowNumberColumn) + " = ?";
        found = FUpdates.emplace(FPendingSet, TStatement(*FDb, sql)).first;
    }
    TStatement& update = found->second;
    bool reorders = TouchesOrder();
    bool mayLeaveView = reorders && !(FLower.empty() && FUpper.empty());
    unsigned before = FDb->DataVersion();
    TWriteTransaction transaction(*FDb, FControl);
    unsigned during = FDb->DataVersion();
    TCommitMark mark = MarkCommit();
    bool wasInView = mayLeaveView ? InView(FEditRow) : true;
    int index = 1;
    for (size_t field : changed) FPending[field].Bind(update.Handle(), index++);
    update.BindInt(index, FEditRow);
    {
        TResetGuard reset(update);
        update.Step();
    }
    if (sqlite3_changes(FDb->Handle()) == 0) return bsError;  // the row is gone
    bool isInView = mayLeaveView ? InView(FEditRow) : true;
    transaction.Commit();
    const bool own = NoteCommit(mark, 0);
    NoteOwnWrite(before, during, int(isInView) - int(wasInView), mark, own);
    // The cursor stays on the row. When its place in the order may have changed, it is read
    // again; otherwise the segment takes the values just written and the walk goes on.
    if (reorders || FPlace != TPlace::plOnRow || FRowIds[FPos] != FEditRow) {
        KeepOnlyCurrentRow();
        if (!LoadRow(FEditRow)) return bsError;
    } else {
        for (size_t field : changed) RowCells(FPos)[field] = FPending[field];
        FMarked[FPos] = 0;
    }
    return bsOk;
}

int TSqliteTable::WriteInsert() {
    TWriteLock lock(*FLocks, 0);
    if (!lock.Held()) return bsError;
    auto found = FInserts.find(FPendingSet);
    if (found == FInserts.end()) {
        std::string names, values;
        for (size_t i = 0; i < Columns(); ++i) {
            if (!FPendingSet[i]) continue;
            names += (names.empty() ? "" : ", ") + QuoteIdentifier(FSchema->Fields[i].Name);
            values += values.empty() ? "?" : ", ?";
        }
        std::string sql =
            "INSERT INTO " + QuoteIdentifier(kDataTable) +
            (names.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + values + ")");
        found = FInserts.emplace(FPendingSet, TStatement(*FDb, sql)).first;
    }
    TStatement& insert = found->second;
    int index = 1;
    for (size_t i = 0; i < Columns(); ++i)
        if (FPendingSet[i]) FPending[i].Bind(insert.Handle(), index++);
    unsigned before = FDb->DataVersion();
    TWriteTransaction transaction(*FDb, FControl);
    unsigned during = FDb->DataVersion();
    TCommitMark mark = MarkCommit();
    {
        TResetGuard reset(insert);
        insert.Step();
    }
    int64_t rowId = sqlite3_last_insert_rowid(FDb->Handle());
    bool inView = InView(rowId);
    transaction.Commit();
    const bool own = NoteCommit(mark, 1);
    NoteOwnWrite(before, during, inView ? 1 : 0, mark, own);
    if (!LoadRow(rowId)) return bsError;
    return bsOk;
}

int TSqliteTable::DeleteCurrentRow() {
    RequireActive();
    FEdit = TEdit::edNone;
    if (FPlace != TPlace::plOnRow) return Status(bsUserError);
    FLeftValid = false;
    EndThreadSnapshots(this);  // every table of the program then reads what it wrote
    FDb->PrepareWrite();       // a read-only file fails here, before anything changes
    int64_t rowId = FRowIds[FPos];
    {
        TWriteLock lock(*FLocks, rowId);
        if (!lock.Held()) return Status(bsError);
        TStatement& remove = Statement(TQuery::quDelete);
        remove.BindInt(1, rowId);
        unsigned before = FDb->DataVersion();
        TWriteTransaction transaction(*FDb, FControl);
        unsigned during = FDb->DataVersion();
        TCommitMark mark = MarkCommit();
        bool wasInView = InView(rowId);
        {
            TResetGuard reset(remove);
            remove.Step();
        }
        if (sqlite3_changes(FDb->Handle()) == 0) return Status(bsError);
        transaction.Commit();
        const bool own = NoteCommit(mark, -1);
        NoteOwnWrite(before, during, wasInView ? -1 : 0, mark, own);
    }
    FLocks->UnlockRow(rowId);
    // Stand on the following row, else on the preceding one, else on nothing.
    KeepOnlyCurrentRow();
    MoveForward();
    if (FPlace == TPlace::plOnRow) {
        // Drop the deleted row from the segment's front.
        std::swap_ranges(RowCells(1), RowCells(FRows), RowCells(0));
        std::fill(FMarked.begin(), FMarked.end(), 0);
        std::move(FRowIds.begin() + 1, FRowIds.begin() + long(FRows), FRowIds.begin());
        --FRows;
        LandOn(0);
        return Status(bsOk);
    }
    FRows = 1;
    FPos = 0;
    MoveBackward();
    if (FPlace == TPlace::plOnRow) {
        FRows -= 1;  // the deleted row was the segment's last
        FSegmentToEnd = true;
        LandOn(FPos);
    } else {
        FRows = 0;
        FPlace = TPlace::plPastEnd;
        FViewEmpty = true;
    }
    return Status(bsOk);
}

int TSqliteTable::NextFreeValue(const std::string& name) {
    int field = FieldOrThrow(name);
    if (!IsIntegerType(FSchema->Fields[size_t(field)].Type)) return Status(bsUnsupportedType);
    EndSnapshot();  // the value must be free in the file as it stands
    // Prepared once per field: a run numbering each new row asks for every row.
    TStatement& query = FHighest[field];
    if (!query.Prepared())
        query =
            TStatement(*FDb, "SELECT max(" + QuoteIdentifier(FSchema->Fields[size_t(field)].Name) +
                                 ") FROM " + QuoteIdentifier(kDataTable));
    int64_t highest = 0;
    {
        // A kept statement left stepping would hold its read transaction open.
        TResetGuard reset(query);
        if (query.Step() && sqlite3_column_type(query.Handle(), 0) != SQLITE_NULL)
            highest = query.Int(0);
    }
    if (highest >= INT32_MAX) return Status(bsError);
    FLastStatus = bsOk;
    return static_cast<int>(std::max<int64_t>(highest + 1, 1));
}

// ---- locks ----

int TSqliteTable::LockTable() {
    RequireActive();
    EndThreadSnapshots(this);  // as for a row lock
    return Status(FLocks->LockTable() ? bsOk : bsError);
}

int TSqliteTable::UnlockTable() {
    RequireActive();
    FLocks->UnlockTable();
    return Status(bsOk);
}

int TSqliteTable::LockRow() {
    RequireActive();
    if (FPlace != TPlace::plOnRow) return Status(bsUserError);
    // The row is read again as stored now, and so is whatever any table of the thread reads
    // under the lock: a caller decides under a lock on what other tables hold (the credit note
    // an invoice already has, say), which a snapshot taken before the lock could hide. A lock
    // comes before the program's own write, which the partial rows of the other tables of the
    // file must not show (as before a write).
    EndThreadSnapshots(this);
    const int64_t rowId = FRowIds[FPos];
    const bool held = FLocks->HoldsRow(rowId);
    if (!FLocks->LockRow(rowId)) return Status(bsError);
    bool stored = false;
    try {
        stored = RereadCurrentRow(true);
    } catch (...) {
        if (!held) FLocks->UnlockRow(rowId);
        throw;
    }
    if (!stored) {
        if (!held) FLocks->UnlockRow(rowId);
        return Status(bsError);  // deleted by another holder since the cursor read it
    }
    return Status(bsOk);
}

// The segment holds the row as it was read; another holder may have written it since. Only the
// lock makes a fresh read final, so LockRow reads the row again once the lock is held. A partial
// row is read again for the columns callers read (`narrow`) or in full; its other columns stay
// to be read when first asked for (CompleteCurrentRow), under the lock the row as it stands.
bool TSqliteTable::RereadCurrentRow(bool narrow) {
    if (FStamped && !HasUnloaded(FPos)) {
        // A look at the row number starts a read, which notices any commit to the file since the
        // segment was read. With none, the row stands as the segment holds it, and reading its
        // every field again (most of an edit's cost) is spared. A row its narrow batch left
        // partial is read in full whatever the counter says.
        TStatement& exists = Statement(TQuery::quExists);
        TResetGuard reset(exists);
        exists.BindInt(1, FRowIds[FPos]);
        if (!exists.Step()) return false;
        if (FDb->DataVersion() == FStampVersion) return true;
    }
    if (!ReadStoredRow(narrow && HasUnloaded(FPos))) return false;
    TakeStoredRow();
    return true;
}

// Reads the current row as stored into FReread, a scratch row kept between calls (its texts
// keep their buffers): every column, or (`narrow`) the carried ones, the others unloaded. False
// when the row is gone.
bool TSqliteTable::ReadStoredRow(bool narrow) {
    TStatement& byRow = Statement(narrow ? TQuery::quByRowNarrow : TQuery::quByRow);
    TResetGuard reset(byRow);
    byRow.BindInt(1, FRowIds[FPos]);
    if (!byRow.Step()) return false;
    std::vector<TCell>& fresh = FReread;
    fresh.resize(Columns());
    for (size_t i = 0; i < Columns(); ++i) {
        if (!narrow)
            fresh[i].Load(byRow.Handle(), int(i) + 1);
        else if (FWalkSource[i] >= 0)
            fresh[i].Load(byRow.Handle(), FWalkSource[i]);
        else
            fresh[i].Type = kUnloaded;
    }
    return true;
}

// The current row takes the cells ReadStoredRow read, as a whole.
void TSqliteTable::TakeStoredRow() {
    TCell* cells = RowCells(FPos);
    FMarked[FPos] = 0;
    // A changed key may move the row in the order: the segment around it no longer holds, and
    // the next move asks SQLite again from the row's new key.
    bool moved = false;
    for (int field : FKeyFields) moved = moved || !(cells[field] == FReread[size_t(field)]);
    std::swap_ranges(FReread.begin(), FReread.end(), cells);
    if (moved) KeepOnlyCurrentRow();
}

int TSqliteTable::UnlockRow() {
    RequireActive();
    if (FPlace == TPlace::plOnRow && FLocks->HoldsRow(FRowIds[FPos])) {
        FLocks->UnlockRow(FRowIds[FPos]);
    } else if (FLocks->Rows().size() == 1) {
        // The cursor left the row it locked (the row was deleted meanwhile, say).
        FLocks->UnlockRow(*FLocks->Rows().begin());
    }
    return Status(bsOk);
}

// ---- order and filter ----

int TSqliteTable::SelectIndex(const std::string& fieldNames) {
    RequireActive();
    FEdit = TEdit::edNone;
    std::vector<int> wanted;
    for (const std::string& name : SplitNames(fieldNames)) {
        int field = FSchema->FieldNumber(name);
        if (field < 0) return Status(bsInvalidIndex);
        wanted.push_back(field);
    }
    std::optional<std::vector<int>> chosen;
    if (wanted.empty()) chosen.emplace();
    // An index with exactly these fields first, else the first that begins with them.
    for (const std::vector<int>& index : FSchema->Indexes)
        if (!chosen && index == wanted) chosen = index;
    for (const std::vector<int>& index : FSchema->Indexes)
        if (!chosen && index.size() >= wanted.size() &&
            std::equal(wanted.begin(), wanted.end(), index.begin()))
            chosen = index;
    if (!chosen) return Status(bsInvalidIndex);
    FLeftValid = false;
    FKeyFields = *chosen;
    ConvertBounds(false);
    DropStatements();
    KeepOnlyCurrentRow();
    ForgetCount();
    // The next batch starts from the current row's key, which its own batch may not have
    // carried.
    bool keyUnloaded = false;
    for (int field : FKeyFields) {
        if (!FWanted[size_t(field)]) FWalkStale = true;
        FWanted[size_t(field)] = 1;
        keyUnloaded = keyUnloaded || (FRows > 0 && RowCells(0)[field].Type == kUnloaded);
    }
    if (keyUnloaded && !RereadCurrentRow(true)) LoseCursor();
    return Status(bsOk);
}

void TSqliteTable::SetFilter(std::shared_ptr<IMoneyFilter> filter) {
    FEdit = TEdit::edNone;
    if (filter) {
        if (!filter->GetExpression().empty())
            throw EOleException("Filtr s výrazem '" + filter->GetExpression() +
                                "' tabulkový soubor " + FPath + " nepodporuje");
        if (filter->GetOptions() & foCaseInsensitive)
            throw EOleException("Filtr bez rozlišení velikosti písmen tabulkový soubor " + FPath +
                                " nepodporuje");
    }
    FFilter = filter;
    FLeftValid = false;
    FLowerKeys = filter ? filter->GetBound(fbLower) : Variant();
    FUpperKeys = filter ? filter->GetBound(fbUpper) : Variant();
    if (!FDb) return;
    ConvertBounds(true);
    DropStatements();
    KeepOnlyCurrentRow();
    ForgetCount();
}

// The filter's bounds as key cells of the selected index. Strict (SetFilter): a bound longer
// than the index or a bound without an index is refused. Not strict (a new index under an old
// filter): bounds are cut to the index, and ignored in row-number order.
void TSqliteTable::ConvertBounds(bool strict) {
    auto convert = [&](const Variant& keys, std::vector<TCell>& cells) {
        cells.clear();
        if (keys.IsEmpty()) return;
        std::vector<Variant> values = keys.IsArray() ? keys.AsArray() : std::vector<Variant>{keys};
        if (strict && values.size() > FKeyFields.size()) {
            FLower.clear();
            FUpper.clear();
            throw EOleException(
                "Mez filtru má více hodnot, než má vybraný index polí "
                "(tabulkový soubor " +
                FPath + ")");
        }
        values.resize(std::min(values.size(), FKeyFields.size()));
        for (size_t i = 0; i < values.size(); ++i) cells.push_back(KeyCell(i, values[i]));
    };
    convert(FLowerKeys, FLower);
    convert(FUpperKeys, FUpper);
}

}  // namespace

namespace {

void EndThreadSnapshots(const TSqliteTable* writer) {
    std::vector<TSqliteTable*> mine;
    {
        TSnapshotHolders& holders = SnapshotHolders();
        std::lock_guard lock(holders.Mutex);
        for (const auto& [table, thread] : holders.Tables)
            if (thread == std::this_thread::get_id()) mine.push_back(table);
    }
    // A table is used and freed by its own thread only, so none of these goes away meanwhile.
    for (TSqliteTable* table : mine)
        table->EndSnapshot(writer && table != writer && table->Path() == writer->Path());
}

}  // namespace

std::shared_ptr<IBFTable7> NewSqliteTable() {
    return std::make_shared<TSqliteTable>();
}

void EndSqliteReadSnapshots() {
    EndThreadSnapshots(nullptr);
}

std::uint64_t SqliteRowRecounts() {
    return GRecounts.load(std::memory_order_relaxed);
}
