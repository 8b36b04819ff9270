#pragma once
// The contract of the table engine: the table interfaces IBFTable .. IBFTable7, the engine's
// exception class, its status values and the factory CoBFTable.
//
// A table object opens one table file (SetTablePath, ActivateTable) and offers a cursor over
// its rows in the order of a selected index, limited by an optional filter (Mon2DFlt_TLB.h):
// moves, seeks, counts, field values by field name, row writes committed one by one, row and
// table locks that hold between objects and processes, and the table's field and index
// metadata. Texts are UTF-8, values are Variants (contract/Variant.h).
//
// Failures of the call itself (a missing file, an unknown field name, a value that does not
// convert to the field's type, an I/O error) raise EOleException with the engine's text, which
// names the table file. Outcomes the caller is expected to handle come back as statuses (the
// bs... constants below); which calls return which statuses is said at each call.
//
// Thread contract: a table object is used by one thread at a time (the one that activated it).
// Several table objects, in one process or in several, may have the same table file open.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/Exception.h"
#include "contract/ComponentFactory.h"
#include "contract/Mon2DFlt_TLB.h"
#include "contract/Variant.h"

// The exception a failed engine call raises; its message is the engine's text.
class EOleException : public Exception {
public:
    using Exception::Exception;
};

// Statuses. Moves return bsOk; seeks return bsFound, bsFollowing or bsNoRow. Negative values
// are errors (the dataset turns them into EBFError).
inline constexpr int bsOk = 0;                 // done
inline constexpr int bsNoRow = 0;              // seek: no row lies at or after the key
inline constexpr int bsFollowing = 1;          // seek: stands on the first row after the key
inline constexpr int bsFound = 7;              // seek: stands on the first row equal to the key
inline constexpr int bsError = -1;             // the call could not be done (row locked, row gone)
inline constexpr int bsUserError = -10;        // the call does not fit the object's state
inline constexpr int bsAlreadyOpened = -11;    // ActivateTable on an active object
inline constexpr int bsUnsupportedType = -12;  // the field's type does not allow the call
inline constexpr int bsInvalidIndex = -13;     // SelectIndex: no index starts with these fields

// Per-thread initialisation of the component run time. Our engine needs none; the pair is kept
// so that callers keep the acquire/release discipline the component model asks for.
inline constexpr int S_OK = 0;
inline int CoInitialize() {
    return S_OK;
}
inline void CoUninitialize() {}

class IBFTable {
public:
    virtual ~IBFTable() = default;

    // The path of the table file.
    virtual std::string GetTablePath() = 0;
    // Sets the path; takes effect at the next ActivateTable.
    virtual void SetTablePath(const std::string& path) = 0;
    // Opens the table file named by `path` (text; the empty value means GetTablePath()).
    // Returns bsOk, or bsAlreadyOpened when the object is active already. A missing,
    // unreadable, corrupted or foreign file raises EOleException naming the path; the object
    // stays inactive and accepts PrepareDeactivate, DeactivateTable and SetFilter(nullptr).
    // After activation the row-number order is selected, no filter is set and the cursor
    // stands before the first row. A file this program may not write is opened read-only:
    // reads and row locks work, writes raise EOleException.
    virtual int ActivateTable(const Variant& path) = 0;
    // Closes the table file, releasing this object's row and table locks. Harmless when
    // inactive. The object may be activated again.
    virtual void DeactivateTable() = 0;

    // The number of rows in view (the whole table, or the rows the filter lets through).
    // Cheap when called repeatedly while nothing changes.
    virtual int GetRowCount() = 0;
    // Cursor flags. Past-end: a move ran past the last row in view. Before-start: a move ran
    // before the first. Both: there is no row in view. Neither: the cursor stands on a row.
    virtual bool GetPastEnd() = 0;
    virtual bool GetBeforeStart() = 0;
    // Moves in the selected order, within the filter. All return bsOk: MoveNextRow past the
    // last row sets past-end, MovePriorRow before the first sets before-start; MoveNextRow from
    // before-start reaches the first row, MovePriorRow from past-end the last.
    virtual int MoveFirstRow() = 0;
    virtual int MoveLastRow() = 0;
    virtual int MovePriorRow() = 0;
    virtual int MoveNextRow() = 0;
    // Stands on the row with this row number (also when the filter would not show it);
    // bsError when no such row exists.
    virtual int MoveToRow(int row) = 0;
    // The row number of the current row: stable for the row's life and never reused.
    // -1 when the cursor stands on no row.
    virtual int GetRowNumber() = 0;

    // Stores the row prepared by PrepareUpdate or NewBlankRow, committed durably before it
    // returns; the cursor then stands on that row. bsOk; bsUserError when nothing was
    // prepared; bsError when the row is locked by another holder, the table is locked by
    // another holder, or the row no longer exists. A busy file, or one opened read-only, raises
    // EOleException before anything changes.
    virtual int WriteRow() = 0;
    // Begins changing the current row: following SetFieldValue calls change its fields.
    // bsOk, or bsUserError when the cursor stands on no row.
    virtual int PrepareUpdate() = 0;
    // The value of a field of the current row. Blank values: text '', numbers 0, Boolean
    // false; blank dates and times read as the empty value. Raises EOleException for an
    // unknown field name (naming the field and the table file) or when there is no current
    // row.
    virtual Variant GetFieldValue(const std::string& name) = 0;
    // Sets a field of the row being prepared; the empty value sets the field's blank value.
    // The value is converted to the field's type: text is cut to the field's size; a value
    // that does not convert or does not fit raises EOleException.
    virtual void SetFieldValue(const std::string& name, const Variant& value) = 0;
    // Seeks on the leading fields of the selected index, within the filter: `value` is the
    // first field's key; `values` an array of keys for the first fields. bsFound: stands on the
    // first row equal to the key; bsFollowing: on the first row after it; bsNoRow: there is
    // none (the cursor is past the end). bsInvalidIndex in row-number order or with more keys
    // than the index has fields.
    virtual int SeekOneValue(const Variant& value) = 0;
    virtual int SeekValueArray(const Variant& values) = 0;
    // Announces DeactivateTable; `flags` is 0. Harmless at any time.
    virtual void PrepareDeactivate(int flags) = 0;
    // Begins a new row with every field blank; WriteRow inserts it. Returns bsOk.
    virtual int NewBlankRow() = 0;
    // The status of the last call that returns one (bsOk after a successful GetFieldValue).
    virtual int GetLastStatus() = 0;
    // Locks. A lock held by another table object (of this process or another) makes the call
    // return bsError at once. A table lock keeps other holders from locking rows and from
    // writing; it cannot be taken while another holder locks a row. Reads are never blocked.
    // Locks vanish on unlock, on DeactivateTable and when the holding process ends.
    virtual int LockTable() = 0;
    virtual int UnlockTable() = 0;
    // LockRow/UnlockRow act on the current row (bsUserError when there is none). Once LockRow
    // holds the lock it reads the row again from the file, so that the values the cursor then
    // gives are the row as stored, whatever another holder wrote since the cursor read it;
    // bsError (and no lock) when the row no longer exists.
    virtual int LockRow() = 0;
    virtual int UnlockRow() = 0;
    // The filter set by SetFilter, or nullptr.
    virtual std::shared_ptr<IMoneyFilter> GetFilter() = 0;
    // Limits every move, seek and count to the filter's bounds (taken now); nullptr lifts the
    // filter. The cursor keeps its position. A filter expression or the case-insensitive
    // option raises EOleException: this engine supports neither.
    virtual void SetFilter(std::shared_ptr<IMoneyFilter> filter) = 0;
    // Deletes the current row, committed before it returns, and stands on the following row
    // (the preceding row when it was the last; both flags when the view is now empty).
    // bsOk, bsUserError without a current row, bsError as for WriteRow.
    virtual int DeleteCurrentRow() = 0;
    // Selects the row order: field names joined by '+' that equal the leading fields of one of
    // the table's indexes (rows follow that index, ties by row number), or '' for row-number
    // order. bsOk, or bsInvalidIndex. The cursor keeps its row.
    virtual int SelectIndex(const std::string& fieldNames) = 0;
    // One more than the highest value of an integer field (I L V W) in the whole table, 1 for an
    // empty table (and at least 1). bsUnsupportedType for other field types; an unknown field
    // raises EOleException.
    virtual int NextFreeValue(const std::string& name) = 0;
};

class IBFTable2 : public IBFTable {
public:
    virtual int GetFieldCount() = 0;
};

class IBFTable3 : public IBFTable2 {
public:
    // Field i (0-based, engine order): its exact name (trailing blanks kept), its type letter
    // (one of B C D E G I L M R T U V W Y Z) and its size (characters for C and U).
    virtual std::string GetFieldName(int i) = 0;
    virtual std::string GetFieldType(int i) = 0;
    virtual int GetFieldSize(int i) = 0;
    virtual int GetIndexCount() = 0;
    // Index i: one byte per index field, in order; the byte's unsigned value is the 0-based
    // field number (table files keep index fields among the first 255 fields).
    virtual std::string GetIndexFields(int i) = 0;
};

class IBFTable4 : public IBFTable3 {
public:
    // Guid fields as 38-character braced text, upper case: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
    // A blank Guid reads as ''. SetGuidText accepts any case, with or without braces; other
    // text raises EOleException.
    virtual std::string GetGuidText(const std::string& name) = 0;
    virtual void SetGuidText(const std::string& name, const std::string& text) = 0;
};

class IBFTable5 : public IBFTable4 {
public:
    // The form in which a Guid is given to seeks and filter bounds ('' for '').
    virtual std::string GuidSearchText(const std::string& text) = 0;
};

class IBFTable6 : public IBFTable5 {
public:
    // Wide-text fields (type U); texts are UTF-8 as everywhere.
    virtual std::string GetWideText(const std::string& name) = 0;
    virtual void SetWideText(const std::string& name, const std::string& text) = 0;
};

class IBFTable7 : public IBFTable6 {};

// A stored value as GetFieldValue gives it, without a Variant: the text is a view into the table
// object and stays valid until the next call on that object.
struct TFieldValueView {
    enum TKind : std::uint8_t { fvEmpty, fvBoolean, fvInteger, fvDouble, fvText, fvDate };
    TKind Kind = fvEmpty;
    bool Boolean = false;
    std::int64_t Integer = 0;
    double Double = 0;
    std::string_view Text;
    TDateTime Date = 0;
};

// Not one of the engine's published interfaces: our engine also offers it, so that a fetch, which
// reads every field of every row, reads them by number and without a Variant each. A caller finds
// it with dynamic_cast on the table object and must work without it.
class IBFFieldPeek {
public:
    virtual ~IBFFieldPeek() = default;
    // The value of field `field` (0-based, engine order) of the current row (or of the row being
    // edited) that GetFieldValue would give; false when that value takes the Variant path
    // (conversions, failures, no current row): the caller then asks GetFieldValue.
    virtual bool PeekFieldValue(int field, TFieldValueView& value) = 0;
    // True while the reads that follow only keep a copy of the current row (a dataset filling in
    // every field of a row before the engine moves) rather than serve a caller that needs them:
    // a walk then carries in its later batches only the fields that callers needed.
    virtual void SetCopyingRow(bool copying) = 0;
};

// Not one of the engine's published interfaces either: our engine offers it so that a caller
// who must do something before a write (the run journal records each change first) learns before
// that whether the write can happen at all. Found with dynamic_cast; optional.
class IBFWriteCheck {
public:
    virtual ~IBFWriteCheck() = default;
    // Raises the EOleException a write would raise before changing anything (a file this program
    // may not write); nothing otherwise.
    virtual void CheckWritable() = 0;
    // The message CheckWritable would raise, empty when a write can happen; found without
    // preparing the file for a write, so that a test run may ask.
    virtual std::string WriteRefusal() = 0;
};

// One test of a walk condition (IBFConditionalWalk) on one field of a row.
struct TWalkTest {
    enum TKind : std::uint8_t {
        wtFalse,      // a logical field that reads false
        wtTrue,       // a logical field that reads true
        wtIntegerIn,  // an integer field, or a text field read as an integer, in Low..High
        wtPrefix      // a text field that begins with Text (bytes)
    };
    std::string Field;
    TKind Kind = wtFalse;
    std::int64_t Low = 0, High = 0;
    std::string Text;
};

// Not one of the engine's published interfaces: our engine offers it so that a walk that tests
// every row (the bulk operations' selection of documents) lets the engine pass over the rows
// that fail, without handing them out one by one. The matching moves pass over rows that
// certainly fail a test of the condition as the field's reader would read it; a row whose value
// the engine cannot judge alike (a stored value of another type) is handed out, so the caller
// still tests every row it gets. Every other move (the plain ones, seeks, moves to a row number,
// the count) ignores the condition. Found with dynamic_cast; optional.
class IBFConditionalWalk {
public:
    virtual ~IBFConditionalWalk() = default;
    // Replaces the condition (all tests must hold); empty: none. An unknown field, or a test of
    // a field of another type, raises EOleException.
    virtual void SetWalkCondition(const std::vector<TWalkTest>& tests) = 0;
    // MoveFirstRow and MoveNextRow that pass over the rows failing the condition.
    virtual int MoveFirstMatching() = 0;
    virtual int MoveNextMatching() = 0;
    // Whether every row the matching moves hand out certainly passes test `index` of the
    // condition as the field's reader reads that row: the engine judged the very values it
    // hands out, exactly as the reader takes them, so the caller need not test again. False
    // for a test the engine only narrows down, and for an index past the condition.
    virtual bool CertainWalkTest(size_t index) const = 0;
};

// Creates table objects. Tests replace the creator for the life of a TOverride.
class CoBFTable : public TComponentFactory<IBFTable7> {
public:
    // A new, inactive table object of our SQLite-backed engine (or of the creator a test set).
    // Throws EOleException when the component cannot be created.
    static std::shared_ptr<IBFTable7> Create();
};
