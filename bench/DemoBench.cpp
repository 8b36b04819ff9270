// The demo data generator against a raw SQLite bulk insert of the same rows: the generator
// writes a tree (every table: one transaction, one prepared INSERT); then every row it wrote is
// read into memory and inserted again, table by table, into empty copies of the same files with
// one transaction and one prepared statement per table, the same INSERT as the writer's (the
// fields by name, the row number left to SQLite) and the writer's settings (a rollback journal
// for the load of an empty file, the generator's page cache per file, synchronous=NORMAL, WAL again
// at the end). Both rates are rows per second of wall time, and CPU time; the ratio is generator /
// raw insert.
//
// The raw insert gets every value ready-made in the stored form and its empty files made
// beforehand: the generator's own work of drawing the values, naming their fields and
// converting them to that form, and of creating and checking the 52 files, has no counterpart
// there (a quarter of the generator's instructions at 5,000 invoices a year, where its inserts
// cost the same instructions as the raw ones). The processor time also holds the system's
// part, shown apart: the generator fills seven files at once and holds their pages in memory
// together, the raw insert one file after another.
//
// Usage: bench_demo [invoices per year] [folder]   (default 100000, a temporary folder under
// /work/benchdata that is removed afterwards)

#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/RawSqlite.h"
#include "demo/DemoData.h"

namespace fs = std::filesystem;

namespace {

constexpr double kGoal = 1.0;         // generator / raw bulk insert
constexpr double kPeakGoalMiB = 100;  // the generator's peak, also at 1,000,000 invoices a year

// The process's peak resident memory so far.
double PeakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The processor time spent in the system (writing the files, faulting in memory) so far.
double SystemSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
}

// One table's rows, kept compactly (a type byte, then 8 bytes of number or 4 bytes of length and
// the text), with the statements that make an empty file like it.
struct TTableCopy {
    fs::path Target;
    std::vector<std::string> Schema;  // CREATE statements, then the rows of the definitions
    std::string Insert;               // the writer's INSERT statement
    int Columns = 0;                  // the fields; the row number is not kept
    std::string Rows;
};

void Put(std::string& out, const void* data, size_t size) {
    out.append(static_cast<const char*>(data), size);
}

// Reads a table file the generator wrote.
void ReadTable(const fs::path& file, TTableCopy& copy) {
    TRawDb db(file);
    sqlite3_stmt* schema = db.Prepare(
        "SELECT sql FROM sqlite_schema WHERE sql IS NOT NULL AND name <> 'sqlite_sequence' "
        "ORDER BY type = 'index', rowid");
    while (db.Step(schema))
        copy.Schema.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(schema, 0)));
    for (const char* sql :
         {"SELECT 'INSERT INTO fields VALUES(' || quote(position) || ',' || quote(name) || ',' || "
          "quote(type) || ',' || quote(size) || ')' FROM fields",
          "SELECT 'INSERT INTO index_fields VALUES(' || quote(index_no) || ',' || quote(seq) || "
          "',' || quote(field) || ')' FROM index_fields"}) {
        sqlite3_stmt* rows = db.Prepare(sql);
        while (db.Step(rows))
            copy.Schema.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)));
    }
    // The writer names the fields and leaves the row number (the first column) to SQLite.
    sqlite3_stmt* rows = db.Prepare("SELECT * FROM data ORDER BY rowid");
    const int all = sqlite3_column_count(rows);
    if (all < 2 || std::strcmp(sqlite3_column_name(rows, 0), "_RowNumber_") != 0)
        throw Exception("unexpected columns in " + file.string());
    copy.Columns = all - 1;
    std::string names, values;
    for (int i = 1; i < all; ++i) {
        names += std::string(i > 1 ? ", \"" : "\"") + sqlite3_column_name(rows, i) + "\"";
        values += i > 1 ? ", ?" : "?";
    }
    copy.Insert = "INSERT INTO \"data\" (" + names + ") VALUES (" + values + ")";
    while (db.Step(rows)) {
        for (int i = 1; i < all; ++i) {
            const char type = static_cast<char>(sqlite3_column_type(rows, i));
            copy.Rows += type;
            if (type == SQLITE_INTEGER) {
                const sqlite3_int64 value = sqlite3_column_int64(rows, i);
                Put(copy.Rows, &value, sizeof value);
            } else if (type == SQLITE_FLOAT) {
                const double value = sqlite3_column_double(rows, i);
                Put(copy.Rows, &value, sizeof value);
            } else if (type != SQLITE_NULL) {
                const unsigned length = static_cast<unsigned>(sqlite3_column_bytes(rows, i));
                Put(copy.Rows, &length, sizeof length);
                Put(copy.Rows, sqlite3_column_text(rows, i), length);
            }
        }
    }
}

// Creates the empty copy (not timed).
void CreateEmpty(const TTableCopy& copy) {
    fs::create_directories(copy.Target.parent_path());
    sqlite3* file = nullptr;  // TRawDb opens existing files only
    sqlite3_open(copy.Target.c_str(), &file);
    sqlite3_close(file);
    TRawDb db(copy.Target);
    std::string sql = "PRAGMA application_id=1297298260; PRAGMA user_version=1; BEGIN;";
    for (const std::string& statement : copy.Schema) sql += statement + ";";
    db.Exec(sql + "COMMIT;");
}

// The raw bulk insert (timed): one transaction, one prepared statement, the writer's settings.
// Not inlined, so that a profile shows its cost apart from the reading.
__attribute__((noinline)) void InsertAll(const TTableCopy& copy) {
    TRawDb db(copy.Target);
    db.Exec(("PRAGMA synchronous=NORMAL; PRAGMA journal_mode=DELETE; PRAGMA cache_size=-" +
             std::to_string(kDemoTableCacheKiB))
                .c_str());
    sqlite3_stmt* insert = db.Prepare(copy.Insert.c_str());
    db.Exec("BEGIN IMMEDIATE");
    const char* at = copy.Rows.data();
    const char* end = at + copy.Rows.size();
    while (at < end) {
        for (int i = 1; i <= copy.Columns; ++i) {
            const char type = *at++;
            if (type == SQLITE_INTEGER) {
                sqlite3_int64 value;
                std::memcpy(&value, at, sizeof value);
                at += sizeof value;
                sqlite3_bind_int64(insert, i, value);
            } else if (type == SQLITE_FLOAT) {
                double value;
                std::memcpy(&value, at, sizeof value);
                at += sizeof value;
                sqlite3_bind_double(insert, i, value);
            } else if (type == SQLITE_NULL) {
                sqlite3_bind_null(insert, i);
            } else {
                unsigned length;
                std::memcpy(&length, at, sizeof length);
                at += sizeof length;
                sqlite3_bind_text(insert, i, at, static_cast<int>(length), SQLITE_STATIC);
                at += length;
            }
        }
        db.Step(insert);
        sqlite3_reset(insert);
    }
    db.Exec("COMMIT");
    db.Exec("PRAGMA journal_mode=WAL");
}

}  // namespace

int main(int argc, char** argv) {
    const int invoices = argc > 1 ? std::atoi(argv[1]) : 100000;
    const fs::path folder =
        argc > 2 ? fs::path(argv[2])
                 : fs::path("/work/benchdata/bench-demo-" + std::to_string(::getpid()));
    TRemoveOnExit cleanup(folder);
    const fs::path tree = folder / "tree";
    const fs::path raw = folder / "raw";

    std::printf("demo tree with %d invoices per year\n", invoices);
    std::fflush(stdout);
    TDemoOptions options;
    options.InvoicesPerYear = invoices;
    const auto generatorStart = std::chrono::steady_clock::now();
    const double generatorCpuStart = CpuSeconds();
    const double generatorSystemStart = SystemSeconds();
    const TDemoSummary summary = CreateDemoTree(tree, options);
    const double generatorCpu = CpuSeconds() - generatorCpuStart;
    const double generatorSystem = SystemSeconds() - generatorSystemStart;
    const double generator = Seconds(generatorStart);
    const double rows = static_cast<double>(summary.TotalRows());
    // The generator's peak, taken before the raw side reads every row into memory.
    const double generatorPeakMiB = PeakMiB();

    // The same rows, read back table by table (not timed) and inserted raw (timed).
    double rawWall = 0;
    double rawCpu = 0;
    double rawSystem = 0;
    for (const TDemoTableCount& table : summary.Tables) {
        TTableCopy copy;
        copy.Target = raw / table.File;
        ReadTable(tree / table.File, copy);
        CreateEmpty(copy);
        const auto rawStart = std::chrono::steady_clock::now();
        const double rawCpuStart = CpuSeconds();
        const double rawSystemStart = SystemSeconds();
        InsertAll(copy);
        rawCpu += CpuSeconds() - rawCpuStart;
        rawSystem += SystemSeconds() - rawSystemStart;
        rawWall += Seconds(rawStart);
    }

    std::printf(
        "generator:  %zu tables, %.0f rows in %7.2f s (cpu %7.2f s, system %5.2f s): %9.0f "
        "rows/s\n",
        summary.Tables.size(), rows, generator, generatorCpu, generatorSystem, rows / generator);
    std::printf(
        "raw insert: the same rows   in %7.2f s (cpu %7.2f s, system %5.2f s): %9.0f rows/s\n",
        rawWall, rawCpu, rawSystem, rows / rawWall);
    // The goal: the generator at the speed of the raw bulk insert (processor time, which the
    // other programs on a shared machine disturb less than wall time).
    const double ratio = generatorCpu / rawCpu;
    std::printf("ratio generator / raw insert: wall %.2f, cpu %.2f (goal %.1f) %s\n",
                generator / rawWall, ratio, kGoal, ratio <= kGoal ? "OK" : "OVER");
    std::printf("generator peak memory: %.0f MiB (goal <= %.0f MiB) %s\n", generatorPeakMiB,
                kPeakGoalMiB, generatorPeakMiB <= kPeakGoalMiB ? "OK" : "OVER");
    return 0;
}
