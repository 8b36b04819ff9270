/*
 * Creates a filter object by passing NewMoneyFilter to the shared CreateWith.
 */
#include "money/Mon2DFlt_TLB.h"

#include "engine/MoneyFilter.h"

std::shared_ptr<IMoneyFilter> CoBFFilter::Create() {
    return CreateWith(NewMoneyFilter);
}
