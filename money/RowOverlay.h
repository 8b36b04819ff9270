#pragma once
// TRowOverlay: rows of one table file as a test run is to read them when the next real run will
// first take back what a stopped run left half written (the recovery of units of work,
// ops/UndoRun.cpp). The recovery's decisions are computed without writing; the test run's
// table then reads through the overlay: an edited row shows the values it had before the stopped
// run, and a row the stopped run inserted is not there. So the test run decides on the rows as
// the real run will find them, and writes nothing.
//
// The overlay sits between the dataset and the engine (TMoneyTable::SetOverlay): every move,
// seek and read passes through it. A seek that lands on a hidden row goes on to the next row
// shown and tells whether that row still equals the key by comparing its key fields. Counts
// leave the hidden rows out. Rows the stopped run deleted are not shown again (no unit of work
// deletes a row).
//
// Thread contract: as the engine's table object it wraps.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "contract/Variant.h"
#include "contract/mon2kdbe_TLB.h"

struct TRowOverlay {
    // Row number -> field name (the engine's exact name) -> the value to read instead.
    std::map<std::int32_t, std::map<std::string, Variant>> Values;
    // Rows not to be seen at all.
    std::set<std::int32_t> Hidden;

    bool Empty() const { return Values.empty() && Hidden.empty(); }
};

// The engine table object `inner` read through `overlay`.
std::shared_ptr<IBFTable7> OverlaidTable(std::shared_ptr<IBFTable7> inner,
                                         std::shared_ptr<const TRowOverlay> overlay);
