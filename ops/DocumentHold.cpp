#include "ops/DocumentHold.h"

#include <algorithm>
#include <thread>

#include "base/ApplicationError.h"
#include "base/AuxProj.h"
#include "base/Format.h"
#include "money/DBMoney.h"

namespace {

constexpr std::chrono::milliseconds kFirstPause{2};
constexpr std::chrono::milliseconds kLongestPause{50};

}  // namespace

THeldDocument::THeldDocument(TMoneyTable& table, const std::string& doklad,
                             std::chrono::milliseconds wait)
    : FTable(table) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = kFirstPause;
    for (;;) {
        try {
            FTable.Edit();
            return;
        } catch (const EBFError&) {
            // Another holder has the row; the table stays browsing on it.
        }
        if (std::chrono::steady_clock::now() >= deadline)
            ProjError(
                Format("Doklad %s právě zpracovává jiný program; zkuste to znovu.", {doklad}));
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, kLongestPause);
    }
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
    if (FTable.State() == stEdit) FTable.Cancel();
}
