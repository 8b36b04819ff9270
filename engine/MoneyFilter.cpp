/*
 * Keeps a filter's lower and upper keys, each replaced whole.
 */
#include "engine/MoneyFilter.h"

void TMoneyFilter::SetBound(int bound, const Variant& keys) {
    if (bound == fbLower) FLower = keys;
    if (bound == fbUpper) FUpper = keys;
}

Variant TMoneyFilter::GetBound(int bound) const {
    if (bound == fbLower) return FLower;
    if (bound == fbUpper) return FUpper;
    // A code SetBound would ignore reads as a default Variant.
    return {};
}

std::shared_ptr<IMoneyFilter> NewMoneyFilter() {
    return std::make_shared<TMoneyFilter>();
}
