#pragma once
// The engine's filter object (IMoneyFilter) and its factory CoBFFilter.
//
// A filter carries key bounds over the leading fields of a table's selected index, a filter
// expression and option bits. The dataset fills it and hands it to the table with
// IBFTable::SetFilter; from then on every move, seek and count of that table keeps to the rows
// whose leading index fields lie between the bounds (both inclusive, compared as seeks compare).
// The table takes the filter's settings when SetFilter is called; changing the filter later
// takes effect at the next SetFilter.
//
// Thread contract: a filter belongs to the thread that uses the table it is given to.

#include <functional>
#include <memory>
#include <string>

#include "contract/ComponentFactory.h"
#include "contract/Variant.h"

// Which bound SetBound sets.
inline constexpr int fbLower = 0;
inline constexpr int fbUpper = -1;

// Option bits of SetOptions/GetOptions.
inline constexpr int foCaseInsensitive = 1;
inline constexpr int foNoPartialCompare = 2;

class IMoneyFilter {
public:
    virtual ~IMoneyFilter() = default;

    // 1. bound: fbLower (0) or fbUpper (-1); keys: an array of key values for the leading index
    // fields (a single non-array value counts as a one-value key), or the empty value for no
    // bound. Other bound numbers are ignored (the caller never examines this call's result).
    virtual void SetBound(int bound, const Variant& keys) = 0;
    // 2. The bound as last set (the empty value when none); the table reads it in SetFilter.
    virtual Variant GetBound(int bound) const = 0;
    // 3. The filter expression; the empty text means none.
    virtual void SetExpression(const std::string& expression) = 0;
    // The expression as last set; the table reads it in SetFilter.
    virtual std::string GetExpression() const = 0;
    // 4., 5. Option bits (foCaseInsensitive, foNoPartialCompare).
    virtual int GetOptions() const = 0;
    virtual void SetOptions(int options) = 0;
};

// Creates filter objects. Tests replace the creator for the life of a TOverride.
class CoBFFilter : public TComponentFactory<IMoneyFilter> {
public:
    // A new filter with no bounds, no expression and options 0. Throws EOleException when the
    // component cannot be created.
    static std::shared_ptr<IMoneyFilter> Create();
};
