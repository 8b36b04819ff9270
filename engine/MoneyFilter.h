#pragma once
// The engine's filter object: a plain holder of bounds, expression and options, which a table
// reads when the filter is handed to it with SetFilter.
//
// Thread contract: one thread per object.

#include <memory>

#include "contract/Mon2DFlt_TLB.h"

class TMoneyFilter : public IMoneyFilter {
public:
    void SetBound(int bound, const Variant& keys) override;
    Variant GetBound(int bound) const override;
    void SetExpression(const std::string& expression) override { FExpression = expression; }
    std::string GetExpression() const override { return FExpression; }
    int GetOptions() const override { return FOptions; }
    void SetOptions(int options) override { FOptions = options; }

private:
    Variant FLower;
    Variant FUpper;
    std::string FExpression;
    int FOptions = 0;
};

std::shared_ptr<IMoneyFilter> NewMoneyFilter();
