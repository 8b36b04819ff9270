// Benchmark of the table dataset against raw SQLite on the same table file, each side reading
// the same columns (the dataset reads a column only when a caller asks for it):
//  1. walking a 1,000,000-row issued-invoice table from Open to Eof in Doklad order, GetMoney
//     read from Celkem of every row, against a raw scan of Celkem in the same order, each value
//     made the same fixed-point amount (goal: <= 1.3x);
//  2. seeking 100,000 document numbers with SeekKey and reading Celkem of the row found, against
//     raw indexed lookups of the same number reading Celkem, in one read transaction under the
//     engine's own settings (cache size, cell-size checks, no memory mapping); goal: the dataset
//     at least as fast as raw (ratio <= 1.0x).
// The sides take turns, the walks three times and the seeks five; the medians are compared.
// Usage: bench_dataset [--seeks-only] [rows] [seeks] [folder]
//        (defaults 1000000 100000 /work/benchdata; --seeks-only leaves the walk out)
// The table is generated once into the folder and reused while its row count matches.

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/Money.h"
#include "engine/TableFile.h"
#include "money/DBMoney.h"

namespace {

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point start) {
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// The fields of an issued invoice as the operations use them, in a Money S3-like layout.
TTableDef InvoiceTable() {
    TTableDef def;
    def.Fields = {
        {"ID", 'L', 4},       {"Doklad", 'C', 10}, {"Rada", 'C', 5},        {"Cislo", 'L', 4},
        {"Popis", 'C', 50},   {"DatVyst", 'D', 4}, {"DatSplat", 'D', 4},    {"DatUcPr", 'D', 4},
        {"VarSym", 'C', 20},  {"ParSym", 'C', 20}, {"CObjednavk", 'C', 20}, {"Predkontac", 'C', 10},
        {"Firma", 'C', 50},   {"ICO", 'C', 15},    {"DIC", 'C', 17},        {"Ulice", 'C', 40},
        {"Obec", 'C', 30},    {"PSC", 'C', 6},     {"Celkem", 'E', 8},      {"Zaloha", 'E', 8},
        {"Zbyva", 'E', 8},    {"Zaokr", 'E', 8},   {"Mena", 'C', 3},        {"Kurs", 'E', 8},
        {"Uhrazeno", 'B', 2}, {"Storno", 'B', 2},  {"RelTpFak", 'I', 2},    {"Vystavil", 'C', 30},
        {"Poznamka", 'M', 0}, {"Guid", 'G', 16},   {"CasZmeny", 'T', 4},    {"Stav", 'W', 2},
    };
    def.Indexes = {{{"Doklad"}}, {{"Rada", "Cislo"}}, {{"ID"}}, {{"VarSym"}}};
    return def;
}

std::string DokladOf(int number) {
    char text[16];
    std::snprintf(text, sizeof text, "VF%08d", number);
    return text;
}

void Check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

int CountRows(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    sqlite3_stmt* st = nullptr;
    int count = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM data", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        count = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return count;
}

// Rows in a shuffled document order, so that the Doklad order differs from the storage order.
void Generate(const std::string& path, int rows) {
    std::printf("generating %d rows into %s ...\n", rows, path.c_str());
    const auto start = TClock::now();
    CreateTableFile(path, InvoiceTable());
    sqlite3* db = nullptr;
    Check(sqlite3_open(path.c_str(), &db), db, "open");
    Check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; BEGIN", nullptr, nullptr, nullptr), db,
          "begin");
    const TTableDef def = InvoiceTable();
    std::string sql = "INSERT INTO data(";
    for (size_t i = 0; i < def.Fields.size(); ++i)
        sql += (i ? ",\"" : "\"") + def.Fields[i].Name + "\"";
    sql += ") VALUES (";
    for (size_t i = 0; i < def.Fields.size(); ++i) sql += i ? ",?" : "?";
    sql += ")";
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), db, "prepare");
    std::vector<int> numbers(rows);
    for (int i = 0; i < rows; ++i) numbers[i] = i + 1;
    std::mt19937 random(42);
    std::shuffle(numbers.begin(), numbers.end(), random);
    char guid[64];
    for (int i = 0; i < rows; ++i) {
        const int n = numbers[i];
        const std::string doklad = DokladOf(n);
        int c = 1;
        auto text = [&](const std::string& value) {
            sqlite3_bind_text(st, c++, value.c_str(), static_cast<int>(value.size()),
                              SQLITE_TRANSIENT);
        };
        auto integer = [&](long long value) { sqlite3_bind_int64(st, c++, value); };
        auto real = [&](double value) { sqlite3_bind_double(st, c++, value); };
        integer(n);
        text(doklad);
        text("VF");
        integer(n);
        text("Faktura za služby č. " + std::to_string(n));
        text("2026-0" + std::to_string(1 + n % 9) + "-1" + std::to_string(n % 10));
        text("2026-0" + std::to_string(1 + n % 9) + "-2" + std::to_string(n % 9));
        text("2026-0" + std::to_string(1 + n % 9) + "-1" + std::to_string(n % 10));
        text(std::to_string(20260000 + n));
        text("");
        text("OBJ" + std::to_string(n % 5000));
        text("3Fv");
        text("Odběratel s.r.o. " + std::to_string(n % 1000));
        text(std::to_string(10000000 + n % 1000));
        text("CZ" + std::to_string(10000000 + n % 1000));
        text("Dlouhá " + std::to_string(n % 200));
        text("Praha");
        text("11000");
        real((n % 100000) / 100.0 + 100);
        real(0);
        real((n % 7) ? 0 : (n % 1000) / 100.0);
        real(0);
        text("CZK");
        real(1);
        integer(n % 3 == 0);
        integer(0);
        integer(0);
        text("Účetní");
        text(n % 10 == 0 ? "Poznámka k faktuře" : "");
        std::snprintf(guid, sizeof guid, "{%08X-0000-4000-8000-%012X}", n, n);
        text(guid);
        text("12:34:56.000");
        integer(n % 4);
        Check(sqlite3_step(st), db, "insert");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    Check(sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE",
                       nullptr, nullptr, nullptr),
          db, "commit");
    sqlite3_close(db);
    std::printf("generated in %.2f s\n", Seconds(start));
}

struct TRawDb {
    explicit TRawDb(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &Db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "cannot open %s\n", path.c_str());
            std::exit(1);
        }
        // The engine's own connection settings, so that both sides read the file alike.
        Check(sqlite3_exec(Db,
                           "PRAGMA cache_size=-16384; PRAGMA mmap_size=0; "
                           "PRAGMA cell_size_check=ON",
                           nullptr, nullptr, nullptr),
              Db, "pragmas");
    }
    ~TRawDb() { sqlite3_close(Db); }
    sqlite3* Db = nullptr;
};

// The read system calls the process has made so far (/proc/self/io: syscr): the seeks' cost is
// mostly the pages SQLite reads again from the system's cache, so both sides' counts show
// whether one side reads more pages than the other.
long ReadCalls() {
    std::FILE* io = std::fopen("/proc/self/io", "r");
    if (!io) return 0;
    char name[32];
    long value = 0, reads = 0;
    while (std::fscanf(io, "%31[^:]: %ld\n", name, &value) == 2)
        if (std::string(name) == "syscr") reads = value;
    std::fclose(io);
    return reads;
}

// The processor time of the process so far, user and system (the system's page copies for
// SQLite's reads are most of a seek's cost): on a shared machine it swings less than the wall
// time, which also counts the waits for a processor.
double ProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double RawScan(const std::string& path, long long& rows) {
    const auto start = TClock::now();
    TRawDb db(path);
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db.Db,
                             "SELECT \"Celkem\" FROM data ORDER BY \"Doklad\", \"_RowNumber_\"", -1,
                             &st, nullptr),
          db.Db, "prepare scan");
    Money sum;
    rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        sum += Money::FromDouble(sqlite3_column_double(st, 0));
        ++rows;
    }
    sqlite3_finalize(st);
    const double seconds = Seconds(start);
    if (sum.Raw() == 42) std::printf(" ");
    return seconds;
}

double DataSetWalk(const std::string& path, long long& rows, Money& total) {
    const auto start = TClock::now();
    TMoneyTable table;
    table.SetFileName(path);
    table.SetIndexFieldNames("Doklad");
    table.SetReadOnly(true);
    table.Open();
    TMoneyField& celkem = table.FieldNamed("Celkem");
    rows = 0;
    total = Money();
    for (; !table.Eof(); table.Next()) {
        total += celkem.GetMoney();
        ++rows;
    }
    return Seconds(start);
}

double RawSeeks(const std::string& path, const std::vector<std::string>& keys, int& found) {
    const auto start = TClock::now();
    TRawDb db(path);
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db.Db,
                             "SELECT \"Celkem\" FROM data WHERE \"Doklad\" = ?1 ORDER BY "
                             "\"Doklad\", \"_RowNumber_\" LIMIT 1",
                             -1, &st, nullptr),
          db.Db, "prepare seek");
    Check(sqlite3_exec(db.Db, "BEGIN", nullptr, nullptr, nullptr), db.Db, "begin");
    Money sum;
    found = 0;
    for (const std::string& key : keys) {
        sqlite3_bind_text(st, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (sqlite3_step(st) == SQLITE_ROW) {
            sum += Money::FromDouble(sqlite3_column_double(st, 0));
            ++found;
        }
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    Check(sqlite3_exec(db.Db, "COMMIT", nullptr, nullptr, nullptr), db.Db, "commit");
    if (sum.Raw() == 42) std::printf(" ");
    return Seconds(start);
}

double DataSetSeeks(const std::string& path, const std::vector<std::string>& keys, int& found) {
    const auto start = TClock::now();
    TMoneyTable table;
    table.SetFileName(path);
    table.SetIndexFieldNames("Doklad");
    table.SetReadOnly(true);
    table.Open();
    TMoneyField& celkem = table.FieldNamed("Celkem");
    Money total;
    found = 0;
    for (const std::string& key : keys) {
        if (table.SeekKey({key})) {
            total += celkem.GetMoney();
            ++found;
        }
    }
    if (total.Raw() == 42) std::printf(" ");
    return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    bool seeksOnly = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--seeks-only")
            seeksOnly = true;
        else
            args.emplace_back(argv[i]);
    }
    const int rows = args.size() > 0 ? std::atoi(args[0].c_str()) : 1000000;
    const int seeks = args.size() > 1 ? std::atoi(args[1].c_str()) : 100000;
    const std::filesystem::path folder = args.size() > 2 ? args[2] : "/work/benchdata";
    std::filesystem::create_directories(folder);
    const std::string path =
        (folder / ("VFaktury-dataset-" + std::to_string(rows) + ".dat")).string();
    if (CountRows(path) != rows) Generate(path, rows);

    // Warm the page cache once so that neither side pays for the first read from disk.
    long long scanned = 0;
    RawScan(path, scanned);

    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(1, rows);
    std::vector<std::string> keys;
    keys.reserve(seeks);
    for (int i = 0; i < seeks; ++i) keys.push_back(DokladOf(pick(random)));

    // Both sides take turns and each keeps its median: a shared machine's load falls on both
    // alike. The walks run three times, the seeks (a second a side) five.
    std::vector<double> raws, walks, rawSeeks, dataSeeks, rawProcessor, dataProcessor;
    long long rawRows = 0, dataRows = 0;
    int rawFound = 0, dataFound = 0;
    long rawReads = 0, dataReads = 0;  // of the last round
    Money total;
    for (int round = 0; round < 5; ++round) {
        if (!seeksOnly && round < 3) {
            raws.push_back(RawScan(path, rawRows));
            walks.push_back(DataSetWalk(path, dataRows, total));
        }
        // Which side goes first changes from round to round.
        for (int side = 0; side < 2; ++side) {
            const long reads = ReadCalls();
            const double processor = ProcessorSeconds();
            if ((side + round) % 2 == 0) {
                rawSeeks.push_back(RawSeeks(path, keys, rawFound));
                rawProcessor.push_back(ProcessorSeconds() - processor);
                rawReads = ReadCalls() - reads;
            } else {
                dataSeeks.push_back(DataSetSeeks(path, keys, dataFound));
                dataProcessor.push_back(ProcessorSeconds() - processor);
                dataReads = ReadCalls() - reads;
            }
        }
    }
    const auto median = [](std::vector<double>& values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const double rawSeek = median(rawSeeks), dataSeek = median(dataSeeks);
    const double rawCpu = median(rawProcessor), dataCpu = median(dataProcessor);
    bool ok = dataFound == rawFound && dataSeek <= rawSeek;
    if (!seeksOnly) {
        const double raw = median(raws), walk = median(walks);
        std::printf(
            "walk   : raw scan %lld rows %.3f s, dataset %lld rows %.3f s (sum %s), ratio %.2fx "
            "(goal <= 1.3x) %s\n",
            rawRows, raw, dataRows, walk, total.ToText('.').c_str(), walk / raw,
            walk <= 1.3 * raw ? "OK" : "OVER");
        ok = ok && dataRows == rawRows && walk <= 1.3 * raw;
    }
    std::printf(
        "seek   : raw %d lookups (%d found) %.3f s, SeekKey %.3f s (%d found), %.0f seeks/s, "
        "read calls %ld raw / %ld dataset, processor time %.3f s raw / %.3f s dataset (%.2fx), "
        "ratio %.2fx (goal <= 1.0x) %s\n",
        seeks, rawFound, rawSeek, dataSeek, dataFound, seeks / dataSeek, rawReads, dataReads,
        rawCpu, dataCpu, dataCpu / rawCpu, dataSeek / rawSeek, dataSeek <= rawSeek ? "OK" : "OVER");
    std::printf("%s\n", ok ? "within bounds" : "OUT OF BOUNDS");
    return 0;
}
