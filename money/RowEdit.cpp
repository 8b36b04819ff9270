#include "money/RowEdit.h"

#include <algorithm>
#include <thread>

#include "base/ApplicationError.h"
#include "money/MoneyField.h"

TRowEdit::TRowEdit(TMoneyTable& table, bool test, TMode mode, std::chrono::milliseconds wait)
    : FTable(table), FTest(test) {
    if (mode == rmInsert) {
        FTable.Insert();
        return;
    }
    if (test) {
        FTable.EditUnheld();  // cancelled in the end: no other program need wait for it
        return;
    }
    LockRow(wait);
}

void TRowEdit::LockRow(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        try {
            FTable.Edit();
            return;
        } catch (const EBFError& error) {
            // Another holder has the row (or it is gone): the table stays browsing on it.
            if (std::chrono::steady_clock::now() >= deadline) {
                // The user needs the document, not only the table file.
                const TMoneyField* doklad = FTable.FindField("Doklad");
                if (!doklad) throw;
                throw EBFError("Doklad " + doklad->GetText() + ": " + error.what());
            }
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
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
        FTable.Rehearse();
    else
        FTable.Post();
}
