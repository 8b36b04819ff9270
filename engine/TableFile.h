#pragma once
// Creating table files (not part of the engine contract, which only opens existing tables).
// The demo data, the tests, the benchmarks and imports describe a table by its fields, in
// engine order, and its indexes, and get a valid, empty table file at the path given.

#include <filesystem>
#include <string>
#include <vector>

struct TFieldDef {
    std::string Name;  // exactly as the engine reports it, trailing blanks included (<= 10 chars)
    char Type = 'C';   // engine type letter: B C D E G I L M R T U V W Y Z
    int Size = 0;      // characters for C and U; the value's byte width for the other letters
};

struct TIndexDef {
    std::vector<std::string> Fields;  // ordered field names; rows follow them, ties by row number
};

struct TTableDef {
    std::vector<TFieldDef> Fields;
    std::vector<TIndexDef> Indexes;
};

// Creates (or replaces) the table file. Throws Exception naming the path and the problem on an
// invalid definition (empty or duplicate field name, unknown type letter, index on an unknown
// field) or when the file cannot be written.
void CreateTableFile(const std::filesystem::path& path, const TTableDef& def);
