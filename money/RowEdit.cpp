#include "money/RowEdit.h"

#include "base/ApplicationError.h"

TRowEdit::TRowEdit(TMoneyTable& table, bool test, TMode mode) : FTable(table), FTest(test) {
    if (mode == rmInsert)
        FTable.Insert();
    else if (test)
        FTable.EditUnheld();  // cancelled in the end: no other program need wait for it
    else
        FTable.Edit();
}

TRowEdit::~TRowEdit() {
    const TMoneyTableState state = FTable.State();
    if (state != stEdit && state != stInsert) return;
    try {
        FTable.Cancel();
    } catch (const std::exception& error) {
        // Unwinding from the error that left the change pending; this one must not escape.
        HandleApplicationException(error);
    }
}

void TRowEdit::Finish() {
    if (FTest)
        FTable.Cancel();
    else
        FTable.Post();
}
