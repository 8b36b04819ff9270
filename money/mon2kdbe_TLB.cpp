#include "money/mon2kdbe_TLB.h"

#include <mutex>
#include <utility>

#include "engine/SqliteTable.h"

namespace {

std::mutex& CreatorMutex() {
    static std::mutex mutex;
    return mutex;
}

CoBFTable::TCreator& CurrentCreator() {
    static CoBFTable::TCreator creator;
    return creator;
}

}  // namespace

std::shared_ptr<IBFTable7> CoBFTable::Create() {
    TCreator creator;
    {
        std::lock_guard lock(CreatorMutex());
        creator = CurrentCreator();
    }
    return creator ? creator() : NewSqliteTable();
}

CoBFTable::TCreator CoBFTable::Exchange(TCreator creator) {
    std::lock_guard lock(CreatorMutex());
    return std::exchange(CurrentCreator(), std::move(creator));
}

CoBFTable::TOverride::TOverride(TCreator creator) : FPrevious(Exchange(std::move(creator))) {}

CoBFTable::TOverride::~TOverride() {
    Exchange(std::move(FPrevious));
}
