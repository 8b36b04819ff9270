#include "money/RowEdit.h"

#include "base/ApplicationError.h"
#include "money/MoneyField.h"

TRowEdit::TRowEdit(TMoneyTable& table, bool test, TMode mode) : FTable(table), FTest(test) {
    if (mode == rmInsert)
        FTable.Insert();
    else if (test)
        FTable.EditUnheld();  // cancelled in the end: no other program need wait for it
    else
        LockRow();
}

void TRowEdit::LockRow() {
    try {
        FTable.Edit();
    } catch (const EBFError& error) {
        // A row another program holds: the user needs the document, not only the table file.
        const TMoneyField* doklad = FTable.FindField("Doklad");
        if (!doklad) throw;
        throw EBFError("Doklad " + doklad->GetText() + ": " + error.what());
    }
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
