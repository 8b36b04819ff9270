#pragma once
// What one run of an operation reads once and keeps while it lasts: the configuration values it
// asked for and the number-series tables of the working year, held open from the run's first
// number to its end (opening them for every number cost more than the allocation itself). The
// outermost TRunRecord of a run makes it and drops it at the run's end, so that the next run
// reads the configuration afresh.
//
// Thread contract: the thread that runs the operation.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "money/DBMoney.h"

struct TRunCache {
    // Configuration values by agenda key, year key, section and variable; none where the
    // caller's default applies (TMoneyS3Helper::FindConfigValue).
    std::map<std::array<std::string, 4>, std::optional<std::string>> Config;
    // The series tables, opened by the run's first allocation (NoveCisloDokladu).
    std::unique_ptr<TMoneyTable> CisRady;
    std::unique_ptr<TMoneyTable> VolneCis;
    // A test run's foresight per series code: the freed numbers and the counter's next value it
    // has foreseen so far, so that each document of the run foresees the number after the one
    // before it, as the real run's allocations would give them.
    struct TForeseen {
        std::set<std::int32_t> Freed;
        std::optional<std::int32_t> Counter;
    };
    std::map<std::string, TForeseen> Foreseen;
};
