#pragma once
// TRowEdit: one change of one row, from Edit (or Insert) to its end, as a scope. Every bulk
// operation changes rows this way, so that the rule "an error while a row is being changed
// cancels that change and passes the error on" holds in one place:
//
//     TRowEdit edit(table, test);          // Edit(): the row is locked (and read as stored);
//                                          // a test run's EditUnheld() neither locks nor reads
//     field.SetMoney(...);                 // may throw: the destructor cancels
//     edit.Finish();                       // a test run cancels, a real run posts
//
// The destructor cancels a change that is still pending (not finished, or a Post that failed
// and left the table in edit or insert state). An error of that Cancel cannot travel out of a
// destructor; it goes to the application's exception handler.
//
// Thread contract: the thread that owns the table.

#include <chrono>
#include <exception>
#include <functional>

#include "money/DBMoney.h"

// Puts the current row of `table` into edit state (the engine locks it and the dataset reads it
// again as stored). While another holder has it (EBFError), tries again after pauses that grow
// from 1 ms to 20 ms until `wait` has passed: a program that commits every few milliseconds
// holds a row only for a moment. `again`, when given, runs after each pause and before the next
// try; false stops the tries (the row is gone). Returns null once the row is held, else the last
// refusal. The one wait for a held row: the row edit, the held document and the number series.
std::exception_ptr EditWithin(TMoneyTable& table, std::chrono::milliseconds wait,
                              const std::function<bool()>& again = {});

class TRowEdit {
public:
    enum TMode { rmEdit, rmInsert };

    // Puts the current row into edit mode (rmEdit) or a new row into insert mode (rmInsert).
    // `test`: Finish cancels instead of posting. A row another holder has locked is tried again
    // until `wait` has passed (a program that commits every few milliseconds holds rows only
    // for a moment). An error of Edit or Insert passes on, with nothing to undo.
    TRowEdit(TMoneyTable& table, bool test, TMode mode = rmEdit,
             std::chrono::milliseconds wait = std::chrono::milliseconds::zero());
    ~TRowEdit();
    TRowEdit(const TRowEdit&) = delete;
    TRowEdit& operator=(const TRowEdit&) = delete;

    // REQUIRES: not finished yet.
    // Test run: the pending change is cancelled, after the table's journal, if any, has been
    // told what the post would write (TMoneyTable::Rehearse); real run: it is posted. An error
    // passes on and the destructor cancels what is still pending.
    void Finish();

private:
    // Edit of the current row, the refusal of a held row naming its document.
    void LockRow(std::chrono::milliseconds wait);
    TMoneyTable& FTable;
    bool FTest;
};
