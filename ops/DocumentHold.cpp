/*
 * Locks a row by putting its table into edit state and unlocks it by cancelling that edit. No flag
 * of its own is kept: the table's state tells whether the hold still stands.
 */
#include "ops/DocumentHold.h"

#include "base/ApplicationError.h"
#include "base/AuxProj.h"
#include "base/Format.h"
#include "money/DBMoney.h"
#include "money/RowEdit.h"

THeldDocument::THeldDocument(TMoneyTable& table, const std::string& doklad,
                             std::chrono::milliseconds wait)
    : FTable(table) {
    if (EditWithin(FTable, wait))
        ProjError(Format("Doklad %s právě zpracovává jiný program; zkuste to znovu.", {doklad}));
}

THeldDocument::~THeldDocument() {
    try {
        Release();
    } catch (const std::exception& error) {
        // A destructor must not raise; closing the table releases the lock in any case.
        HandleApplicationException(error);
    }
}

void THeldDocument::Release() {
    // After the caller's post or an earlier release this does nothing.
    if (FTable.State() == stEdit) FTable.Cancel();
}
