#pragma once
// TMoneyTable: the dataset over one Money S3 table, and the only way the program reads or
// writes Money S3 data. A cursor with one current row, one TMoneyField per table field, movement
// in index order, editing with row locks, index-key seeks, key ranges, the filter hand-over to
// the engine, a master/detail link and memo streams. All table work goes to the database engine
// (contract/mon2kdbe_TLB.h); the dataset turns its name-based, variant-valued calls into typed row
// buffers, and its error statuses into EBFError. The order of the engine calls is part of the
// behaviour: the table locks and the row written depend on it.
//
// Usage: create, set FileName (and optionally IndexFieldNames, ReadOnly, Exclusive), Open, walk
// or seek rows, read and change fields through FieldNamed, Post or Cancel, and let the object
// go (which closes it).
//
// Thread contract: a table is used by one thread, the one that opened it. It takes no locks of
// its own; the engine's table lock (Exclusive) and row locks (Edit..Post/Cancel) are the only
// guard against others working on the same file.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/Exception.h"
#include "base/Money.h"
#include "contract/Mon2DFlt_TLB.h"
#include "contract/Variant.h"
#include "contract/mon2kdbe_TLB.h"
#include "money/MoneyField.h"
#include "money/RowJournal.h"

class TMoneyBlobStream;
enum TMoneyBlobStreamMode : int;
struct TRowOverlay;

// An engine error status (-1, -10, -11, -12, -13), and the dataset's refusals of misuse.
class EBFError : public Exception {
public:
    using Exception::Exception;
};

// The next name of a ';'-separated field list, from the 1-based position, untrimmed; the
// position moves past the ';' (or to the end). At the end of the list: empty text, position
// unchanged. An empty name between two ';' comes back as empty text.
std::string NextFieldName(std::string_view list, int& position);

enum TMoneyTableState { stClosed, stBrowse, stEdit, stInsert, stKeyEntry };

// What an error notification (OnPostError, OnEditError, OnDeleteError) decides.
enum TDataAction { daFail, daAbort, daRetry };

// A raised abort from daAbort: ends the operation silently.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operace přerušena") {}
};

// One value of a seek key or range bound, assigned to its index field as the field's own
// setter of that type does. None leaves the field untouched.
class TKeyValue {
public:
    using TValue =
        std::variant<std::monostate, int, bool, char, double, std::string, Money, Variant>;
    TKeyValue() = default;
    TKeyValue(std::nullptr_t) {}
    TKeyValue(int value) : FValue(value) {}
    TKeyValue(long value) : FValue(Variant(value)) {}
    TKeyValue(long long value) : FValue(Variant(value)) {}
    TKeyValue(unsigned value) : FValue(Variant(value)) {}
    TKeyValue(bool value) : FValue(value) {}
    TKeyValue(char value) : FValue(value) {}
    TKeyValue(double value) : FValue(value) {}
    TKeyValue(const char* value) : FValue(std::string(value)) {}
    TKeyValue(std::string value) : FValue(std::move(value)) {}
    TKeyValue(std::string_view value) : FValue(std::string(value)) {}
    TKeyValue(Money value) : FValue(value) {}
    TKeyValue(Variant value) : FValue(std::move(value)) {}
    template <class T>
    TKeyValue(T*) = delete;

    void AssignTo(TMoneyField& field) const;

private:
    TValue FValue;
};
using TKeyValues = std::vector<TKeyValue>;

// A bookmark: the engine row number of a row, or none.
using TBookmark = std::optional<std::int32_t>;

class TMoneyTable {
public:
    using TNotifyEvent = std::function<void(TMoneyTable&)>;
    using TErrorEvent = std::function<void(TMoneyTable&, const std::exception&, TDataAction&)>;

    TMoneyTable();
    // Closes first when open.
    ~TMoneyTable();
    TMoneyTable(const TMoneyTable&) = delete;
    TMoneyTable& operator=(const TMoneyTable&) = delete;

    // The engine's refusal of a write into the open table's file (one this program may not
    // write), empty when a write can happen or the engine cannot tell. Prepares nothing.
    std::string WriteRefusal() const;

    // ---- properties; FileName, ReadOnly and Exclusive only while closed, else
    // "Operaci nelze provést na otevřené tabulce" ----
    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    bool Exclusive() const { return FExclusive; }
    void SetExclusive(bool value);
    // ';'-separated names of the index that orders the rows; settable at any time. While open,
    // a change reselects the index, keeps the current row and cuts a key range to the leading
    // fields the two indexes share.
    const std::string& IndexFieldNames() const { return FIndexFieldNames; }
    void SetIndexFieldNames(const std::string& value);
    // Master/detail link: the detail keeps only the rows whose leading index fields equal the
    // master's MasterFields. "Kruhové propojení tabulek není dovoleno" for a chain back to this.
    TMoneyTable* MasterSource() const { return FMasterSource; }
    void SetMasterSource(TMoneyTable* master);
    const std::string& MasterFields() const { return FMasterFields; }
    void SetMasterFields(const std::string& value);
    // The engine's own filter (expression and options foCaseInsensitive, foNoPartialCompare).
    bool FilterOn() const { return FFilterOn; }
    void SetFilterOn(bool value);
    const std::string& FilterExpression() const { return FFilterExpression; }
    void SetFilterExpression(const std::string& value);
    int FilterFlags() const { return FFilterFlags; }
    void SetFilterFlags(int value);

    TMoneyTableState State() const { return FState; }
    // A field was written since the last state change.
    bool Modified() const { return FModified; }

    // ---- opening and navigation ----
    // On failure the dataset stays closed and the error passes on.
    void Open();
    void Close();
    bool IsOpen() const { return FOpen; }
    // First leaves Bof true, Last leaves Eof true (the row stays current), as in any dataset;
    // both are true on an empty table.
    void First();
    void Last();
    void Next();
    void Prior();
    // The walk condition of FirstMatching and NextMatching (all tests must hold; empty: none),
    // kept across Close and Open. Those moves behave as First and Next but may pass over rows
    // that fail the condition: the engine judges what it can and hands out the rest, so the
    // caller still tests every row it lands on. Every other move ignores the condition.
    void SetWalkCondition(std::vector<TWalkTest> tests);
    void FirstMatching();
    void NextMatching();
    // Whether every row FirstMatching and NextMatching land on passes test `index` of the
    // condition for certain, as this dataset reads the field (the engine judged the values it
    // hands out, and the dataset takes them unchanged): the caller may leave that test out.
    bool CertainWalkTest(size_t index) const;
    // Reloads the current row from the engine.
    void Refresh();
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    bool IsEmpty() const { return !FHasRow; }

    // ---- fields ----
    // Case-insensitive, blanks included; "Pole '%s' neexistuje".
    TMoneyField& FieldNamed(std::string_view name) const;
    TMoneyField* FindField(std::string_view name) const;
    // A number that no other set of field objects in the program has had, 0 while closed: the
    // field objects found by name (FieldNamed) stay valid for as long as it stands, so a caller
    // that reads the same fields of every row may look them up once per open table.
    std::uint64_t FieldsSerial() const { return FFieldsSerial; }
    int FieldTotal() const { return static_cast<int>(FFields.size()); }
    // 0-based, in definition order, _RECNO_ first.
    TMoneyField& FieldAt(int index) const;

    // The table's indexes as ';'-separated field names, read from the engine on first use.
    std::vector<std::string> IndexDefinitions() const;
    // The engine's type letter of the field (C, L, E, D, ...).
    char TypeLetter(const TMoneyField& field) const { return FSlots[field.Definition()].Letter; }

    int RowCount();
    int RowNumber() const;
    void GoToRowNumber(int rowNumber);
    TBookmark GetBookmark() const;
    void GotoBookmark(const TBookmark& bookmark);
    static int CompareBookmarks(const TBookmark& a, const TBookmark& b);

    // ---- editing ----
    // Locks the current row and reads it again from the engine, so that the edit starts from
    // the row as stored (another program may have changed it since it was fetched). A row
    // locked elsewhere or deleted meanwhile raises EBFError and leaves the table browsing.
    void Edit();
    // Puts the current row into edit mode for a change that is only to be cancelled (a test
    // run): no lock is taken and the row is not read again, so the edit starts from the row as
    // it was fetched. Cancel brings that row back as it was; Post refuses.
    void EditUnheld();
    void Insert();
    void Post();
    void Cancel();
    // A test run's end of an edit or insert: tells the journal, if any, the change that Post
    // would write (IRowJournal::Rehearsed), and cancels it. Nothing reaches the table file.
    void Rehearse();
    void Delete();

    // ---- keys, ranges ----
    bool SeekKey(const TKeyValues& values);
    void SeekNearest(const TKeyValues& values);
    void SetKeyRange(const TKeyValues& startValues, const TKeyValues& endValues);
    void StartKeyEntry();
    void SetKeyEntryFieldCount(int count);
    bool SeekKeyEntry();
    // Sets the integer field to the engine's next free value for it (requires stEdit or
    // stInsert); the value is not used by another row of the table.
    void AssignNextId(TMoneyField& field);

    // ---- a test run's view of the recovery ----
    // The table's rows read as the recovery of a stopped run will leave them (money/RowOverlay.h)
    // from the next Open on; none: as stored. Only while closed.
    void SetOverlay(std::shared_ptr<const TRowOverlay> overlay);

    // ---- the run journal ----
    // The journal told about every row this table writes, inserts or deletes from now on, before
    // the engine changes it (none: nothing is recorded). Not owned; the agenda sets it for the
    // tables of a real run.
    IRowJournal* Journal() const { return FJournal; }
    void SetJournal(IRowJournal* journal) { FJournal = journal; }
    // Every writable field of the current row as the engine holds it (the stored row, or the
    // row being prepared), in engine order: what a journal records of a whole row.
    TJournalRow EngineRow();

    // ---- memo streams ----
    // A stream over a Memo field; freeing a write stream stores its content into the row.
    // Write streams require stEdit or stInsert.
    std::unique_ptr<TMoneyBlobStream> OpenMemoStream(TMoneyField& field, TMoneyBlobStreamMode mode);

    // ---- notifications (none assigned by the program itself) ----
    TNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert,
        BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete,
        AfterDelete, BeforeScroll, AfterScroll, BeforeRefresh, AfterRefresh, OnNewRecord;
    // The table has no computed fields, so this is never raised; kept for completeness.
    TNotifyEvent OnCalcFields;
    TErrorEvent OnDeleteError, OnEditError, OnPostError;

    // ---- for TMoneyField and TMoneyBlobStream ----
    // Raises EBFError with `message` and the table file it concerns, so that the user learns
    // which file of the data tree the error is about.
    [[noreturn]] void Fail(const std::string& message) const;
    // The value slot that the state selects for reading, or none (closed, empty).
    const TFieldCell* ActiveCell(int definition) const;
    // Writes a value into the selected buffer; "Tabulka není v režimu úprav ani vkládání" outside
    // stEdit, stInsert and key entry.
    void StoreFieldCell(const TMoneyField& field, const TFieldCell& cell);

private:
    friend class TMoneyBlobStream;
    enum TBookmarkFlag : std::uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };
    enum TGetMode { gmCurrent, gmNext, gmPrior };
    enum TGetResult { grOK, grBOF, grEOF, grError };
    enum TKeyIndex { kiLookup, kiRangeStart, kiRangeEnd, kiSave, kiCount };
    enum TFetchSource : std::uint8_t { fsNone, fsRecNo, fsValue, fsGuid, fsWide };

    struct TFieldSlot {
        std::string Name;  // at most 10 characters
        char Letter = ' ';
        std::uint8_t Size = 0;
    };
    struct TDefinition {
        std::string Name;
        TMoneyFieldKind Kind = fkUnknown;
        int Size = 0;
        bool ReadOnly = false;
    };
    struct TRowBuffer {
        std::vector<TFieldCell> Cells;  // one per definition
        std::int32_t RowNumber = -1;
        TBookmarkFlag Flag = bfCurrent;
        // A row fetched by a walk is read field by field when first asked for (see FLazy):
        // Loaded marks, per definition, the cells read so far.
        bool Lazy = false;
        std::vector<std::uint8_t> Loaded;
    };
    struct TKeyBuffer {
        std::vector<TFieldCell> Cells;
        bool Modified = false;
        std::int32_t FieldCount = 0;
    };
    // How a fetch reads one field object with a value slot.
    struct TFetchStep {
        int Definition;
        TFetchSource Source;
        TMoneyFieldKind Kind;
        int Size;
        const TMoneyField* Field;
    };
    // The master/detail link of a detail table.
    struct TMasterLink {
        std::vector<TMoneyField*> Fields;  // resolved while the link is active
        bool Active = false;
    };

    // opening and closing
    void CheckInactive() const;
    void CheckActive() const;
    void OpenCursor();
    void CloseCursor();
    void BuildDefinitions();
    void CreateFields();
    void ReleaseEngine();

    // the generic cursor machinery
    void SetState(TMoneyTableState state);
    void CheckBrowseMode();
    void ClearBuffers();
    void ActivateBuffer();
    void CursorPosChanged() { FCursorInSync = false; }
    void UpdateCursorPos();
    void SetToRecord(const TRowBuffer& buffer);
    void InternalFirst();
    void InternalLast();
    TGetResult FetchRow(TRowBuffer& buffer, TGetMode mode, bool doCheck, bool lazy = false);
    void ReadFields(TRowBuffer& buffer);
    void ReadField(TRowBuffer& buffer, const TFetchStep& step) const;
    // The engine, for every call but the reads of a fetch: a row still read lazily from the
    // engine's current row is read in full first, before the engine may leave that row.
    IBFTable7* Engine() {
        SettleLazyRow();
        return FEngine.get();
    }
    void SettleLazyRow();
    bool RecoverLazyRow();
    void ReturnToLazyRow() noexcept;
    bool GetNextRecord();
    bool GetPriorRecord();
    bool GetRecordToward(TGetMode mode);
    void Resync(bool exact, bool lazy = false);
    void MoveBy(int distance);
    void ResetRow(TRowBuffer& buffer) const;
    TRowBuffer& Current() { return FBuffers[FCurrent]; }
    const TRowBuffer& Current() const { return FBuffers[FCurrent]; }
    TRowBuffer& Spare() { return FBuffers[1 - FCurrent]; }
    void Notify(const TNotifyEvent& event) {
        if (event) event(*this);
    }
    void CheckOperation(void (TMoneyTable::*operation)(), const TErrorEvent& handler);

    // editing
    void EditWith(void (TMoneyTable::*begin)());
    void InternalEdit();
    void InternalEditUnheld();
    void CancelUnheld();
    void InternalPost();
    void InternalCancel();
    void RehearseToJournal();
    Variant FetchedValue(TRowBuffer& buffer, const TFetchStep& step);
    void InternalDelete();
    void PostKeyBuffer(bool commit);
    void FieldChanged(const TMoneyField& field);
    void StoreMemo(const TMoneyField& field, std::vector<TFieldCell>& cells,
                   const std::string& text);

    // engine values
    int CheckEngineStatus(int status) const;
    Variant FieldToEngineValue(const std::vector<TFieldCell>& cells, const TMoneyField& field,
                               bool searchForm) const;
    Variant KeyArray(const TKeyBuffer& key, int count) const;
    int EngineSeek(const TKeyBuffer& key, bool settle = true);
    std::string EngineFieldList(const std::string& names) const;

    // keys, ranges, filters
    void SetIndexNames(const std::string& value);
    int IndexFieldCount() const;
    TMoneyField& IndexField(int index) const;
    int MasterFieldCount() const;
    void InitKeyBuffer(TKeyBuffer& key);
    void FillKeyEntry(TKeyIndex index, const TKeyValues& values);
    void AssignMasterFields();
    void ApplyEngineFilter(bool first);
    void SeekNearestKey();

    // master/detail
    void UpdateMasterLink();
    void MasterChanged();
    void MasterDisabled();
    void NotifyDetails(const TMoneyField* field);

    // the journal's view of the engine
    bool Journaled(const TFetchStep& step) const;
    void CheckWritable();
    TJournalValue EngineValue(const TFetchStep& step);
    // Runs a table write the journal was told of, and tells it when the engine refuses it.
    int JournaledWrite(const std::function<int()>& write);

    // own state
    IRowJournal* FJournal = nullptr;
    std::shared_ptr<const TRowOverlay> FOverlay;
    bool FReadOnly = false;
    std::string FFileName;
    std::shared_ptr<IBFTable7> FEngine;
    // The engine's by-number reads when it offers them (fetches then skip the Variant path).
    IBFFieldPeek* FPeek = nullptr;
    // The engine's matching moves when it offers them, the condition handed to it, and whether
    // the move under way is a matching one.
    IBFConditionalWalk* FMatchWalk = nullptr;
    std::vector<TWalkTest> FWalkTests;
    bool FMatching = false;
    std::vector<TFieldSlot> FSlots;
    std::shared_ptr<IMoneyFilter> FFilter;
    bool FOpen = false;
    bool FTableLocked = false;
    bool FLastPending = false;
    bool FFirstPending = false;
    TKeyBuffer FKeyBuffers[kiCount];
    TKeyBuffer* FKeyBuffer = &FKeyBuffers[kiLookup];
    std::string FIndexFieldNames;
    std::vector<std::string> FIndexNames;  // FIndexFieldNames split (SetIndexNames)
    // The field objects of FIndexNames as IndexField found them (null: not looked up yet);
    // emptied whenever the names or the field objects change.
    mutable std::vector<TMoneyField*> FIndexFields;
    bool FComInitialized = false;
    bool FExclusive = false;
    mutable std::vector<std::string> FIndexDefinitions;
    std::optional<std::vector<bool>> FChangedFields;
    // AssignNextId in a test run: the values the inserts rehearsed so far took, per definition,
    // so that the next one foresees the value after them (nothing was written to count them),
    // and those of the insert in progress.
    std::vector<std::pair<int, int>> FRehearsedIds, FAssignedIds;
    TMasterLink FMasterLink;
    TMoneyTable* FMasterSource = nullptr;
    std::string FMasterFields;
    std::vector<TMoneyTable*> FDetails;

    // the generic dataset's state
    TMoneyTableState FState = stClosed;
    bool FModified = false;
    bool FFilterOn = false;
    std::string FFilterExpression;
    int FFilterFlags = 0;
    std::vector<TDefinition> FDefinitions;
    std::vector<std::unique_ptr<TMoneyField>> FFields;
    struct TNameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const {
            return std::hash<std::string_view>()(name);
        }
    };
    std::unordered_map<std::string, TMoneyField*, TNameHash, std::equal_to<>> FFieldsByName;
    std::unordered_map<std::string, TMoneyField*> FFieldsByFoldedName;
    std::vector<TFetchStep> FFetchSteps;
    std::vector<int> FStepOfDefinition;  // index into FFetchSteps, -1 without a field object
    // Field reads fill cells of a lazily fetched row, so they change buffers in const calls.
    mutable TRowBuffer FBuffers[2];
    // The buffer whose row the engine still stands on and whose cells are read from there when
    // first asked for, or -1. Only a walk (Next, Prior, First, Last, Open) and a seek that
    // found its row fetch so, and only with the engine's by-number reads; every other engine
    // call goes through Engine().
    int FLazy = -1;
    int FCurrent = 0;
    bool FUnheld = false;        // the edit in progress is an EditUnheld
    bool FHasRow = false;        // one row is current
    bool FCursorInSync = false;  // the engine stands on the current row
    bool FEof = true;
    bool FBof = true;
    std::uint64_t FOpenGeneration = 0;  // lets a memo stream see that its buffer is gone
    std::uint64_t FFieldsSerial = 0;
};
