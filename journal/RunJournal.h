#pragma once
// TRunJournal: the run journal of one agenda, an SQLite file in the agenda's folder
// (kJournalFileName) that records, per real run of a writing operation, every row change before
// it is written: the old and new values of an edited row, the values and row number of an
// inserted row, the whole of a deleted row, and each document number the run allocated. The undo
// (ops/UndoRun.cpp) reads it back and records its own progress in it, so that an undo that was
// stopped goes on where it stopped. docs/undo-journal.md describes the file.
//
// Values are kept in the form the table files store them (integers, reals, texts; dates as
// yyyy-mm-dd, times as hh:mm:ss.sss, blanks as ''), so that the sqlite3 shell shows them as the
// tables do and two values compare exactly.
//
// While a run is recorded, its changes go to a pending file of its own beside the journal (named
// by the run's number and a token the run's row holds too), one appended record per change,
// written before the table change it describes; the run's end moves them into the journal in one
// transaction and removes the file. A single append costs a fraction of an SQLite commit, which
// a run would otherwise pay for every row it changes. The recording program holds a lock on its
// pending file; a pending file nobody holds is what a stopped run left, and whoever opens the
// journal next moves its records in (a torn last record, from a write cut short, is dropped: it
// describes a change that was never made).
//
// With TJournalSync::jsNormal (the default) an appended record reaches the operating system at
// once and survives the program being killed, but is flushed to the disk only by the system;
// jsFull flushes every record (see the document for the cost of each).
//
// Thread contract: one thread at a time; several programs may use one journal file (SQLite's
// locking, waiting up to three seconds for a busy file), each recording into its own pending file.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "money/RowJournal.h"

struct sqlite3;
struct sqlite3_stmt;

inline constexpr const char* kJournalFileName = "Davkovna-undo.sqlite";
// The pending file of run N with token T is kPendingPrefix + N + "-" + T (16 hex digits) +
// kPendingSuffix, in the agenda folder.
inline constexpr const char* kPendingPrefix = "Davkovna-undo-";
inline constexpr const char* kPendingSuffix = ".pending";

enum class TJournalSync { jsNormal, jsFull };

// A value as a table file stores it: none (NULL), an integer, a real or a text.
using TStoredValue = std::variant<std::monostate, std::int64_t, double, std::string>;

// The stored form of an engine value of a field of type `type`, and back.
TStoredValue ToStored(char type, const Variant& value);
Variant FromStored(char type, const TStoredValue& value);
// A table file's path as the journal records it: relative to the agenda folder (ending in '/')
// when it lies there, else as it is.
std::string AgendaRelativePath(const std::string& agendaFolder, const std::string& path);
// The value as the user reads it in a message: a text quoted, a number as it is.
std::string StoredText(const TStoredValue& value);

enum class TChangeKind { ckEdit, ckInsert, ckDelete, ckNumber };

// What the undo has done with a change.
enum class TChangeState {
    csPending = 0,    // not yet reverted
    csReverting = 1,  // a deleted row is being inserted again (Mark: the last row number before)
    csReverted = 2,   // reverted, or found as it was before the run
    csRefused = 3,    // left alone: the row changed again since the run
    csKept = 4        // a number whose document stays: it remains issued
};

struct TJournalField {
    std::string Field;
    char Type = ' ';
    TStoredValue Old;  // edit: the value before the run; insert, delete, number: the row's value
    TStoredValue New;  // edit: the value the run wrote
};

struct TJournalChange {
    std::int64_t Seq = 0;
    std::string TableFile;  // relative to the agenda folder, as the run opened it
    TChangeKind Kind = TChangeKind::ckEdit;
    std::int64_t RowNumber = -1;  // -1: not known (an insert stopped before it was told)
    // A number: the document number text; a row change: the row's key as the change list shows
    // it (ops/ChangeCollector.h), empty when the run did not give one.
    std::string Note;
    std::vector<TJournalField> Fields;
    TChangeState State = TChangeState::csPending;
    std::int64_t NewRowNumber = -1;  // a deleted row inserted again by the undo
    std::int64_t Mark = -1;          // csReverting: the table's last row number before the insert
    // Whether the table write is known to be committed. False: the engine refused it, or the run
    // stopped before its outcome was recorded; such a change counts for nothing, and the undo
    // decides on the row as it stands whether it was made.
    bool Written = true;
    // The unit of work the change belongs to (the seq of the unit's first change); 0 none.
    std::int64_t Unit = 0;
};

// A unit of work, one document's writes, that its run left unfinished.
struct TJournalUnit {
    std::int64_t Run = 0;
    std::int64_t Unit = 0;  // the seq of its first change
    std::string Document;   // the document it was for, as the report names it
    std::string Caption;    // the run's operation
    // The row writes that make the document whole when the operation knows them up front (a
    // correction of one invoice row: 1); 0 not known.
    std::int64_t Rows = 0;
};

struct TJournalRun {
    std::int64_t Id = 0;
    std::string Operation;  // the operation's name, as in the code: "VymazaniFaktur"
    std::string Caption;    // its Czech caption: "Vymazání faktur"
    std::string Started;    // local time, yyyy-mm-dd hh:mm:ss
    std::string Agenda, Year;
    std::int64_t Rows = 0;  // rows changed: changes whose table write is known to be committed
    // "running" (being recorded, or killed), "done", "stopped" (by the user or a signal), "error"
    // (Message says which), "undoing", "undone"
    std::string State;
    std::string Message;
};

class TRunJournal final : public IRowJournal {
public:
    // The journal of the agenda whose folder is `agendaFolder` (ending in '/'). `create`: for
    // recording; the file is opened (and made) with the first change recorded, so that a run that
    // changes nothing adds no file. Otherwise it is opened now, and a missing file raises
    // EProjError "Žádný běh k vrácení".
    TRunJournal(const std::string& agendaFolder, bool create,
                TJournalSync sync = TJournalSync::jsNormal);
    ~TRunJournal() override;
    TRunJournal(const TRunJournal&) = delete;
    TRunJournal& operator=(const TRunJournal&) = delete;

    static std::string PathOf(const std::string& agendaFolder) {
        return agendaFolder + kJournalFileName;
    }
    bool Exists() const;
    bool StaysEmpty() const;

    // The journal as a test run reads it, without writing a byte: a copy in memory of the file
    // as it stands, with the records of the stopped runs' pending files read into it (the files
    // stay). Reading and the undo's progress work on the copy; nothing reaches the file. None
    // without a journal.
    static std::unique_ptr<TRunJournal> Preview(const std::string& agendaFolder);

    // --- Recording ---

    // A run begins; its row is written with its first change (a run that changes nothing leaves
    // nothing behind).
    void BeginRun(const std::string& operation, const std::string& caption,
                  const std::string& agenda, const std::string& year);
    // The run ended: its state becomes `state` ("done", "stopped" or "error", with `message`).
    void EndRun(const std::string& state = "done", const std::string& message = std::string());
    // The number of the run being recorded or last recorded; 0 while it has changed nothing.
    std::int64_t RunId() const { return FRun; }
    // A document number `cislo` of the series `rada` (text `doklad`) is about to be issued: the
    // undo makes it a freed number again, a VolneCis row of `volneCisFile` (full path) holding
    // `row` (a freed row taken for it, as it was; else the series, Nenab false and the number).
    void RecordNumber(const std::string& volneCisFile, const std::string& doklad,
                      const TJournalRow& row);

    // A unit of work begins: the writes for `document` until EndUnit form one unit, which the
    // journal marks done once its last write is made. A unit a stop or an error cut short stays
    // unfinished and is taken back as a whole by the next writing program (RecoverUnits in
    // ops/). No unit is recorded for a document that changes nothing.
    // `rows`: the row writes that make it whole when known up front (0: not known); a unit
    // whose run stopped after all of them, before it reported the document, is finished
    // forward by the next program and reported there.
    void BeginUnit(const std::string& document, int rows = 0);
    // The unit ends: `done` after its last write, else (an error) it stays unfinished.
    void EndUnit(bool done);

    // The note the next edit, insert or delete carries: the row's key as the change list shows
    // it, so that the list can be made again from the journal (undo --show).
    void SetChangeNote(std::string note) { FNextNote = std::move(note); }

    void BeforeEdit(const TMoneyTable& table, int rowNumber, const TJournalRow& oldValues,
                    const TJournalRow& newValues) override;
    void BeforeInsert(const TMoneyTable& table, const TJournalRow& values) override;
    void AfterInsert(const TMoneyTable& table, int rowNumber) override;
    void BeforeDelete(const TMoneyTable& table, int rowNumber, const TJournalRow& values) override;
    void AfterWrite(const TMoneyTable& table) override;
    void WriteRefused(const TMoneyTable& table) override;

    // --- Reading and the undo's progress ---

    // Every run, newest first.
    std::vector<TJournalRun> Runs();
    // The units of work not done of the runs no program records now, oldest first.
    std::vector<TJournalUnit> UnfinishedUnits();
    // The same, read without writing a byte (the window's question at start): the journal as it
    // stands (Preview). Empty without a journal.
    static std::vector<TJournalUnit> WaitingUnits(const std::string& agendaFolder);
    // A unit was taken back (or found untouched): it is no longer unfinished.
    void SetUnitRecovered(std::int64_t run, std::int64_t unit);
    // The units of run `run` taken back (SetUnitRecovered): none of their changes stands.
    std::vector<std::int64_t> RecoveredUnits(std::int64_t run);
    // A unit found whole (every write it names made) after its run was stopped before reporting
    // it: done, and reported by the program that found it.
    void SetUnitFinished(std::int64_t run, std::int64_t unit);
    // Whether another program (or another journal object) is recording run `id` now: its changes
    // are not all in the journal yet.
    bool Recording(std::int64_t id) const;
    std::optional<TJournalRun> Run(std::int64_t id);
    // The run's changes in the order they were made.
    std::vector<TJournalChange> Changes(std::int64_t run);
    void SetRunState(std::int64_t run, const std::string& state);
    // How a run ended, told after its end by whoever saw why (a stop asked for, an error).
    void SetRunEnd(std::int64_t run, const std::string& state, const std::string& message);
    // Records the undo's progress on one change, committed before it returns (with every state
    // deferred before it). `deferred`: the state joins those recorded since the last commit, in
    // one transaction that is committed once it holds kStateBatchRows states or has been open for
    // kStateBatchTime, by the next state recorded at once, by CommitChangeStates, by any other
    // write of the journal, or when the journal closes. So a long undo pays one journal commit
    // per batch instead of one per row; one killed loses the states of its last batch only, and
    // the next undo finds those rows as it left them (an edited row holding its old values, an
    // inserted row gone, a freed number present) and settles them without writing again.
    void SetChangeState(std::int64_t run, std::int64_t seq, TChangeState state,
                        std::int64_t newRowNumber, std::int64_t mark, bool deferred = false);
    void CommitChangeStates();
    static constexpr int kStateBatchRows = 256;
    static constexpr std::chrono::milliseconds kStateBatchTime{100};

    // Removes the runs that began more than `days` days ago, then the oldest runs while the file
    // holds more than `maxBytes` of data (the newest run always stays). Returns how many went.
    int Prune(int days, std::int64_t maxBytes);

    // The full path of a table file the journal names by its agenda-relative path, and back.
    std::string TablePath(const std::string& tableFile) const { return FAgendaFolder + tableFile; }

private:
    struct TPreviewTag {};
    TRunJournal(const std::string& agendaFolder, TPreviewTag)
        : FAgendaFolder(agendaFolder),
          FPath(PathOf(agendaFolder)),
          FSync(TJournalSync::jsNormal),
          FPreview(true) {}
    void Open(bool create);
    void Prepare();
    void CopyWaiting();
    void MakeFile();
    void RemoveAbandonedMakings() const;
    void Exec(const char* sql);
    void EnsureRun();
    void StartPending();
    void Append(std::string record);
    std::string WaitingRecords() const;
    void Outcome(const TMoneyTable& table, bool written);
    void ClosePending(bool remove);
    std::vector<std::pair<std::int64_t, std::string>> PendingFiles() const {
        return PendingFilesIn(FAgendaFolder);
    }
    static std::vector<std::pair<std::int64_t, std::string>> PendingFilesIn(
        const std::string& agendaFolder);
    void FoldOrphans();
    bool Fold(std::int64_t run, const std::string& bytes);
    std::string PendingPath(std::int64_t run, std::int64_t token) const;
    void AddChange(const std::string& path, TChangeKind kind, std::int64_t rowNumber,
                   const std::string& note, const TJournalRow& oldValues,
                   const TJournalRow* newValues);
    [[noreturn]] void Fail(const std::string& what) const;
    std::string TakeNote();

    std::string FAgendaFolder;
    std::string FNextNote;
    std::string FPath;
    TJournalSync FSync;
    // A test run's copy in memory (Preview): pending files are read, never moved or locked.
    bool FPreview = false;
    sqlite3* FDb = nullptr;
    // SetChangeState's UPDATE, prepared with its first call and kept while the file is open: the
    // undo records every row's state, and parsing the statement each time cost as much as the
    // rest of that record.
    sqlite3_stmt* FChangeStateUpdate = nullptr;
    // The transaction of the deferred states (SetChangeState): open, how many, since when.
    bool FStatesOpen = false;
    int FStatesRows = 0;
    std::chrono::steady_clock::time_point FStatesSince;
    // The run being recorded.
    bool FRecording = false;
    std::int64_t FRun = 0;
    std::int64_t FSeq = 0;
    std::int64_t FToken = 0;
    std::string FOperation, FCaption, FAgenda, FYear;
    // Its pending file: the descriptor (holding the file's lock), the size of the whole records
    // in it, and whether a failed append left it unusable.
    int FPending = -1;
    std::int64_t FPendingSize = 0;
    bool FPendingBroken = false;
    // An insert whose row number is known but not yet written: it goes with the next entry.
    std::int64_t FInsertSeq = 0;
    std::int64_t FInsertRow = -1;
    // The last edit, insert or delete announced, until its write's outcome is known: the table
    // file and the seq; and the outcome records ('W' written, 'X' refused) that wait to go with
    // the next entry or the run's end, as the row number does.
    std::string FAwaitingFile;
    std::int64_t FAwaitingSeq = 0;
    std::string FOutcomes;
    // The unit of work open now: the seq its first change gets, and the size of FOutcomes
    // before its opening record (dropped again when the unit changes nothing).
    bool FUnitOpen = false;
    std::int64_t FUnitFirst = 0;
    size_t FUnitMark = 0;
};
