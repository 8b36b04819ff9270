#pragma once
// A table's definition as the engine sees it: its fields in engine order and its indexes. The
// catalogue describes every Money S3 table this way, and the engine's table-file writer creates
// a file from it.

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
