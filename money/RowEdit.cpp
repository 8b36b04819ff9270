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

std::exception_ptr EditWithin(TMoneyTable& table, std::chrono::milliseconds wait,
                              const std::function<bool()>& again) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        std::exception_ptr refusal;
        try {
            table.Edit();
            return nullptr;
        } catch (const EBFError&) {
            // Another holder has the row (or it is gone): the table stays browsing on it.
            refusal = std::current_exception();
        }
        if (std::chrono::steady_clock::now() >= deadline) return refusal;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
        if (again && !again()) return refusal;
    }
}

void TRowEdit::LockRow(std::chrono::milliseconds wait) {
    const std::exception_ptr refusal = EditWithin(FTable, wait);
    if (!refusal) return;
    try {
        std::rethrow_exception(refusal);
    } catch (const EBFError& error) {
        // The user needs the document, not only the table file.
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
        FTable.Rehearse();
    else
        FTable.Post();
}
