#pragma once
// For the life of a TReadOnlyData the engine treats every file as one it may not write, the way a
// user without write access sees them (tests run as root, whom file modes do not stop).

#include <filesystem>

#include "engine/Sqlite.h"

class TReadOnlyData {
public:
    TReadOnlyData() { SetWriteAccessCheck(&NothingWritable); }
    ~TReadOnlyData() { SetWriteAccessCheck(nullptr); }
    TReadOnlyData(const TReadOnlyData&) = delete;
    TReadOnlyData& operator=(const TReadOnlyData&) = delete;

private:
    static bool NothingWritable(const std::filesystem::path&) { return false; }
};
