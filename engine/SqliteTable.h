#pragma once
// Our table engine: IBFTable7 over a table file that is one SQLite database (the format is in
// docs/table-files.md). Callers reach it through CoBFTable::Create(); tests of the engine and
// the benchmarks may create it directly.
//
// Thread contract: as IBFTable7, one thread per object.

#include <cstdint>
#include <memory>

#include "contract/mon2kdbe_TLB.h"

// A new, inactive table object.
std::shared_ptr<IBFTable7> NewSqliteTable();

// Ends the read snapshots that this thread's table objects share between seeks (the contract's
// EndReadSnapshots).
void EndSqliteReadSnapshots();

// How many times this program's table objects have counted their rows with a query, for the
// tests and benchmarks that show when a count is taken again and when it is not.
std::uint64_t SqliteRowRecounts();
