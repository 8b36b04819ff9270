#pragma once
// What the benchmarks' raw-SQLite references share: a connection with the engine's settings for a
// table in use on a local disk, the working copies removed on every way out, and a stopwatch.

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/Exception.h"

class TRawDb {
public:
    explicit TRawDb(const std::filesystem::path& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            throw Exception("cannot open " + file.string());
        Exec(
            "PRAGMA cache_size=-16384; PRAGMA mmap_size=0; PRAGMA journal_mode=WAL; "
            "PRAGMA synchronous=FULL");
    }
    ~TRawDb() {
        for (sqlite3_stmt* statement : statements_) sqlite3_finalize(statement);
        sqlite3_close(db_);
    }
    TRawDb(const TRawDb&) = delete;
    TRawDb& operator=(const TRawDb&) = delete;

    void Exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string text = error ? error : "?";
            sqlite3_free(error);
            throw Exception(sql + ": " + text);
        }
    }

    // Flushes the write-ahead log (for a loop whose commits do not flush: synchronous=NORMAL).
    void Flush() {
        sqlite3_file* log = nullptr;
        if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK ||
            !log || !log->pMethods || log->pMethods->xSync(log, SQLITE_SYNC_NORMAL) != SQLITE_OK)
            throw Exception("cannot flush the log");
    }

    // A statement finalized with the connection.
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK)
            throw Exception(std::string(sql) + ": " + sqlite3_errmsg(db_));
        statements_.push_back(statement);
        return statement;
    }

    // Steps a statement; true when it gave a row (the row is then still readable).
    bool Step(sqlite3_stmt* statement) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) throw Exception(std::string("step: ") + sqlite3_errmsg(db_));
        return false;
    }

    // The first column of the query's first row as text (empty without a row).
    std::string Text(const char* sql) {
        sqlite3_stmt* statement = Prepare(sql);
        std::string text;
        if (Step(statement)) {
            const unsigned char* value = sqlite3_column_text(statement, 0);
            text = value ? reinterpret_cast<const char*>(value) : "";
        }
        sqlite3_reset(statement);
        return text;
    }

    // The first column of the query's first row as a number (-1 without a row).
    long Count(const char* sql) {
        sqlite3_stmt* statement = Prepare(sql);
        const long count = Step(statement) ? sqlite3_column_int64(statement, 0) : -1;
        sqlite3_reset(statement);
        return count;
    }

private:
    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
};

// Removes the working copies on every way out, a failed run included (they are large).
class TRemoveOnExit {
public:
    explicit TRemoveOnExit(std::filesystem::path path) : path_(std::move(path)) {}
    ~TRemoveOnExit() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TRemoveOnExit(const TRemoveOnExit&) = delete;
    TRemoveOnExit& operator=(const TRemoveOnExit&) = delete;

private:
    std::filesystem::path path_;
};

// The chunks the write benchmarks take turns by: the distinct first `length` characters of the
// live document numbers of a VFaktury file, in order.
inline std::vector<std::string> ChunkPrefixes(const std::filesystem::path& faktury, int length) {
    TRawDb db(faktury);
    sqlite3_stmt* statement =
        db.Prepare("SELECT DISTINCT substr(Doklad, 1, ?1) FROM data WHERE NOT FlagDel ORDER BY 1");
    sqlite3_bind_int(statement, 1, length);
    std::vector<std::string> prefixes;
    while (db.Step(statement))
        prefixes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    return prefixes;
}

inline double Seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The read and write system calls the process has made so far (/proc/self/io: syscr, syscw).
inline std::pair<long, long> SystemCalls() {
    std::FILE* io = std::fopen("/proc/self/io", "r");
    long reads = 0, writes = 0;
    if (!io) return {0, 0};
    char name[32];
    long value = 0;
    while (std::fscanf(io, "%31[^:]: %ld\n", name, &value) == 2) {
        if (std::string(name) == "syscr") reads = value;
        if (std::string(name) == "syscw") writes = value;
    }
    std::fclose(io);
    return {reads, writes};
}
