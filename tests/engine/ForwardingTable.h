#pragma once
// Our real engine behind a table that passes every call on unchanged: the base of the test
// engines that change a few calls (a fault at a write) or hide an interface the real engine
// offers (the by-number reads).

#include "contract/ForwardingTable.h"
#include "engine/SqliteTable.h"

class TForwardingTable : public TForwardingTableBase {
public:
    TForwardingTable() : TForwardingTableBase(NewSqliteTable()) {}
};
