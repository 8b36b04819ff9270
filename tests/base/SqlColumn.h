#pragma once
// Reading a table file with plain SQLite in tests: what a run left in it, and whether the file
// is sound.

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <vector>

// The first column of every row `sql` gives on the table file `file` (opened read-only).
inline std::vector<std::string> SqlColumn(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + file);
    }
    auto collect = [](void* out, int, char** values, char**) {
        static_cast<std::vector<std::string>*>(out)->push_back(values[0] ? values[0] : "");
        return 0;
    };
    char* error = nullptr;
    const int status = sqlite3_exec(db, sql.c_str(), collect, &rows, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (status != SQLITE_OK) throw std::runtime_error(message);
    return rows;
}

// "ok" when SQLite finds the file sound.
inline std::string IntegrityCheck(const std::string& file) {
    const std::vector<std::string> rows = SqlColumn(file, "PRAGMA integrity_check");
    return rows.size() == 1 ? rows.front() : "several problems";
}
