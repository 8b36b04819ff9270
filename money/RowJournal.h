#pragma once
// IRowJournal: what a table tells a journal before it changes a row, so that a real run can be
// undone later. The table calls it with the engine's own values (GetFieldValue), read while the
// engine holds the row as it is stored (an edit: after the row lock and PrepareUpdate) and, for
// the new values, as the engine will store them (after the conversion of SetFieldValue). A call
// that raises stops the change before anything is written: no change goes unrecorded.
//
// Thread contract: called on the thread that uses the table.

#include <string>
#include <vector>

#include "contract/Variant.h"

class TMoneyTable;

// One field of a recorded row: its engine name, its type letter and a value as GetFieldValue
// gives it.
struct TJournalValue {
    std::string Field;
    char Type = ' ';
    Variant Value;
};
using TJournalRow = std::vector<TJournalValue>;

class IRowJournal {
public:
    virtual ~IRowJournal() = default;

    // Row `rowNumber` of `table` is about to get `newValues`; `oldValues` are the same fields as
    // stored now. Only fields whose value changes are given.
    virtual void BeforeEdit(const TMoneyTable& table, int rowNumber, const TJournalRow& oldValues,
                            const TJournalRow& newValues) = 0;
    // A row with `values` (every writable field) is about to be inserted into `table`.
    virtual void BeforeInsert(const TMoneyTable& table, const TJournalRow& values) = 0;
    // The row announced by the last BeforeInsert of `table` is stored as `rowNumber`.
    virtual void AfterInsert(const TMoneyTable& table, int rowNumber) = 0;
    // Row `rowNumber` of `table`, holding `values` (every writable field), is about to be deleted.
    virtual void BeforeDelete(const TMoneyTable& table, int rowNumber,
                              const TJournalRow& values) = 0;
    // The edit or delete announced last for `table` is written and committed (an insert says so
    // with AfterInsert). Until then the change is only meant, and counts for nothing.
    virtual void AfterWrite(const TMoneyTable& table) = 0;
    // The change announced last for `table` was refused by the engine (a busy table, a row held
    // by another program): as far as the engine tells, nothing of it was written.
    virtual void WriteRefused(const TMoneyTable& table) = 0;
    // The change announced last for `table` came from a test run (TMoneyTable::Rehearse): it is
    // what a real run would write at this point, its values taken from the dataset's buffers,
    // and it is never written. An insert's row number stays unknown.
    virtual void Rehearsed(const TMoneyTable& table) { (void)table; }
};
