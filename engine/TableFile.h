#pragma once
// Creating table files (not part of the engine contract, which only opens existing tables).
// The demo data, the tests, the benchmarks and imports describe a table by its fields, in
// engine order, and its indexes, and get a valid, empty table file at the path given.

#include <filesystem>
#include <string>
#include <vector>

#include "contract/TableDef.h"

// Creates (or replaces) the table file. Throws Exception naming the path and the problem on an
// invalid definition (empty or duplicate field name, unknown type letter, index on an unknown
// field) or when the file cannot be written.
void CreateTableFile(const std::filesystem::path& path, const TTableDef& def);
