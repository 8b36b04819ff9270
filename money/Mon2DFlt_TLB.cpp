#include "money/Mon2DFlt_TLB.h"

#include <mutex>
#include <utility>

#include "engine/MoneyFilter.h"

namespace {

std::mutex& CreatorMutex() {
    static std::mutex mutex;
    return mutex;
}

CoBFFilter::TCreator& CurrentCreator() {
    static CoBFFilter::TCreator creator;
    return creator;
}

}  // namespace

std::shared_ptr<IMoneyFilter> CoBFFilter::Create() {
    TCreator creator;
    {
        std::lock_guard lock(CreatorMutex());
        creator = CurrentCreator();
    }
    return creator ? creator() : NewMoneyFilter();
}

CoBFFilter::TCreator CoBFFilter::Exchange(TCreator creator) {
    std::lock_guard lock(CreatorMutex());
    return std::exchange(CurrentCreator(), std::move(creator));
}

CoBFFilter::TOverride::TOverride(TCreator creator) : FPrevious(Exchange(std::move(creator))) {}

CoBFFilter::TOverride::~TOverride() {
    Exchange(std::move(FPrevious));
}
