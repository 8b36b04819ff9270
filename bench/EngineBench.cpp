// Engine benchmark: our table engine against raw SQLite on the same file with the same
// connection settings, on a generated issued-invoice table of about 60 fields with indexes on
// Doklad and Cislo. Prints the figures and each against the project's goal:
//   1. a forward walk in Doklad order reading every field of every row (goal: 1.3x raw);
//   2. 100,000 exact seeks on Doklad, reading the row found, against raw seeks each in its own
//      transaction, all in one, and all in one on a mapped file (goal: at least as fast as raw in
//      one transaction, ratio 1.0);
//   3. the walk of 1 while another program commits one row update every millisecond, against
//      the same walk on a quiet file (goal: 1.5x the quiet walk);
//   4. 100,000 rows walked and one field of each updated with its own durable commit (goal:
//      1.1x raw).
//
// Usage: bench_engine [--rows N] [--data FOLDER] [--regenerate] [--updates N]
//                     [--updates-only | --seeks-only]
// (--updates: how many rows 4 updates, 100,000 unless fewer rows)
// The table is generated once into FOLDER (default /work/benchdata) and reused.
// (bench_engine --writer FILE is the other program of 3.)

#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Sqlite.h"
#include "engine/SqliteTable.h"
#include "engine/TableFile.h"
#include "engine/TableFileWriter.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

const char* const kSeries[] = {"VF", "VZ", "DV", "VP"};

TTableDef InvoiceTable() {
    TTableDef def;
    def.Fields = {
        {"Doklad", 'C', 10},     {"Cislo", 'L', 4},       {"Rada", 'C', 5},
        {"Nenab", 'B', 2},       {"Typ", 'I', 2},         {"Stav", 'W', 2},
        {"Datum", 'D', 4},       {"DatUcPr", 'D', 4},     {"DatSplat", 'D', 4},
        {"DatZdPln", 'D', 4},    {"DatUhr", 'D', 4},      {"VarSym", 'C', 20},
        {"KonstSym", 'C', 10},   {"SpecSym", 'C', 20},    {"ParSym", 'C', 20},
        {"CObjednavk", 'C', 32}, {"Popis", 'C', 50},      {"Firma", 'C', 96},
        {"Jmeno", 'C', 64},      {"Ulice", 'C', 64},      {"Obec", 'C', 45},
        {"PSC", 'C', 15},        {"ICO", 'C', 15},        {"DIC", 'C', 20},
        {"Stat", 'C', 32},       {"Mena", 'C', 3},        {"Kurz", 'R', 8},
        {"MnozMJ", 'E', 8},      {"Celkem", 'E', 8},      {"Zaloha", 'E', 8},
        {"ZbyvaUhr", 'E', 8},    {"Zaklad0", 'E', 8},     {"Zaklad1", 'E', 8},
        {"Dan1", 'E', 8},        {"Zaklad2", 'E', 8},     {"Dan2", 'E', 8},
        {"Sazba1", 'E', 8},      {"Sazba2", 'E', 8},      {"Zaokr", 'E', 8},
        {"CelkemCM", 'E', 8},    {"Predkontac", 'C', 10}, {"Clen DPH", 'C', 10},
        {"Stredisko", 'C', 10},  {"Zakazka", 'C', 10},    {"Cinnost", 'C', 10},
        {"Vystavil", 'C', 32},   {"Prikaz", 'B', 2},      {"Uhrazeno", 'B', 2},
        {"FlagDel", 'B', 2},     {"Vytisteno", 'B', 2},   {"StavUhr", 'V', 2},
        {"Upominka", 'I', 2},    {"IDFirmy", 'L', 4},     {"IDDoklad", 'L', 4},
        {"GUID", 'G', 38},       {"Poznamka", 'M', 0},    {"Text", 'U', 40},
        {"CasVyst", 'T', 4},     {"Zmena", 'Z', 4},       {"ZmenaCas", 'Y', 4},
    };
    def.Indexes = {{{"Doklad"}}, {{"Cislo"}}};
    return def;
}

std::string Digits(uint64_t value, int width) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*llu", width, static_cast<unsigned long long>(value));
    return buffer;
}

std::string DokladOf(int64_t i) {
    return std::string(kSeries[i % 4]) + Digits(i / 4 + 1, 8);
}

void Generate(const std::string& file, int rows) {
    auto start = Clock::now();
    CreateTableFile(file, InvoiceTable());
    TTableFileWriter writer(file);
    std::mt19937_64 random(2026);
    const TDateTime firstDay = EncodeDate(2026, 1, 1);
    const char* firms[] = {"Stavby Novák s.r.o.", "Pekařství U Zlatého klasu", "ACME CZ a.s.",
                           "Dvořák & syn", "Ing. Jana Procházková"};
    const char* towns[] = {"Praha 4", "Brno", "Ostrava", "České Budějovice", "Plzeň"};
    std::vector<Variant> row(writer.Fields().size());
    for (int64_t i = 0; i < rows; ++i) {
        uint64_t r = random();
        TDateTime day = firstDay + static_cast<double>(i * 365 / std::max(rows, 1));
        double total = static_cast<double>(r % 10000000) / 100.0;
        size_t f = 0;
        row[f++] = Variant(DokladOf(i));
        row[f++] = Variant(static_cast<long long>(i + 1));
        row[f++] = Variant(kSeries[i % 4]);
        row[f++] = Variant(false);
        row[f++] = Variant(static_cast<int>(r % 3));
        row[f++] = Variant(static_cast<int>(r % 5));
        for (int d = 0; d < 4; ++d) row[f++] = Variant::FromDate(day + d * 7);
        row[f++] = (r & 1) ? Variant::FromDate(day + 20) : Variant();
        row[f++] = Variant(Digits(i + 1, 10));
        row[f++] = Variant("0308");
        row[f++] = Variant();
        row[f++] = Variant(Digits(r % 100000000, 8));
        row[f++] = Variant("OBJ-" + Digits(r % 100000, 5));
        row[f++] = Variant("Fakturujeme Vám za dodané zboží a služby");
        row[f++] = Variant(firms[r % 5]);
        row[f++] = Variant("Jan Novák");
        row[f++] = Variant("Dlouhá " + std::to_string(r % 200));
        row[f++] = Variant(towns[(r >> 8) % 5]);
        row[f++] = Variant("140 00");
        row[f++] = Variant(Digits(r % 100000000, 8));
        row[f++] = Variant("CZ" + Digits(r % 100000000, 8));
        row[f++] = Variant("Česká republika");
        row[f++] = Variant("CZK");
        row[f++] = Variant(1.0);
        row[f++] = Variant(1.0);
        row[f++] = Variant(total);
        row[f++] = Variant(0.0);
        row[f++] = Variant((r & 2) ? 0.0 : total);
        row[f++] = Variant(0.0);
        row[f++] = Variant(total / 1.21);
        row[f++] = Variant(total - total / 1.21);
        row[f++] = Variant(0.0);
        row[f++] = Variant(0.0);
        row[f++] = Variant(21.0);
        row[f++] = Variant(12.0);
        row[f++] = Variant(0.0);
        row[f++] = Variant(total);
        row[f++] = Variant("3Fv");
        row[f++] = Variant("19Ř01");
        row[f++] = Variant("HLAVNÍ");
        row[f++] = Variant();
        row[f++] = Variant("PRODEJ");
        row[f++] = Variant("Admin");
        row[f++] = Variant(false);
        row[f++] = Variant((r & 2) != 0);
        row[f++] = Variant(false);
        row[f++] = Variant(true);
        row[f++] = Variant(static_cast<int>(r % 3));
        row[f++] = Variant(0);
        row[f++] = Variant(static_cast<int>(r % 5000 + 1));
        row[f++] = Variant(static_cast<long long>(i + 1));
        char guid[40];
        std::snprintf(guid, sizeof guid, "{%08llX-0000-4000-8000-%012llX}",
                      static_cast<unsigned long long>(r >> 32), static_cast<unsigned long long>(i));
        row[f++] = Variant(guid);
        row[f++] = (r % 10 == 0) ? Variant("Upomínka odeslána e-mailem.") : Variant();
        row[f++] = Variant("Faktura " + DokladOf(i));
        row[f++] = Variant::FromDate(EncodeTime(8 + static_cast<int>(r % 9), 15, 0, 0));
        row[f++] = Variant::FromDate(day);
        row[f++] = Variant::FromDate(EncodeTime(9, 0, 0, 0));
        writer.AddRow(row);
        if ((i + 1) % 50000 == 0) writer.Commit();
    }
    writer.Commit();
    double seconds = Seconds(start);
    std::printf("generated %d rows in %.1f s (%.0f rows/s), %.0f MB\n", rows, seconds,
                rows / seconds, std::filesystem::file_size(file) / 1e6);
}

int CountRows(const std::string& file) {
    try {
        auto table = NewSqliteTable();
        table->ActivateTable(Variant(file));
        return table->GetRowCount();
    } catch (const std::exception&) {
        return -1;
    }
}

// Reads every column as its type asks, as a program on raw SQLite would.
uint64_t ReadColumns(sqlite3_stmt* statement) {
    uint64_t sum = 0;
    int columns = sqlite3_column_count(statement);
    for (int c = 0; c < columns; ++c) {
        switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER:
                sum += static_cast<uint64_t>(sqlite3_column_int64(statement, c));
                break;
            case SQLITE_FLOAT:
                sum += static_cast<uint64_t>(sqlite3_column_double(statement, c));
                break;
            default: {
                std::string text(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)),
                                 static_cast<size_t>(sqlite3_column_bytes(statement, c)));
                sum += text.size();
            }
        }
    }
    return sum;
}

// Reads every field as the dataset's fetch does: by number through the engine's view of the
// current row (each text copied out, as raw's reading copies it), by name and as a Variant only
// where the view declines.
uint64_t ReadFields(IBFTable7& table, const std::vector<std::string>& names) {
    uint64_t sum = static_cast<uint64_t>(table.GetRowNumber());
    auto* peek = dynamic_cast<IBFFieldPeek*>(&table);
    TFieldValueView view;
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (peek && peek->PeekFieldValue(static_cast<int>(i), view)) {
            switch (view.Kind) {
                case TFieldValueView::fvText:
                    text.assign(view.Text);
                    sum += text.size();
                    break;
                case TFieldValueView::fvEmpty:
                    break;
                case TFieldValueView::fvBoolean:
                    sum += view.Boolean;
                    break;
                case TFieldValueView::fvInteger:
                    sum += static_cast<uint64_t>(view.Integer);
                    break;
                case TFieldValueView::fvDouble:
                    sum += static_cast<uint64_t>(view.Double);
                    break;
                case TFieldValueView::fvDate:
                    sum += static_cast<uint64_t>(view.Date);
                    break;
            }
            table.GetLastStatus();
            continue;
        }
        const std::string& name = names[i];
        Variant value = table.GetFieldValue(name);
        switch (value.Type()) {
            case TVarType::vtText:
                sum += value.AsText().size();
                break;
            case TVarType::vtEmpty:
                break;
            default:
                sum += static_cast<uint64_t>(value.AsDouble());
                break;
        }
        table.GetLastStatus();
    }
    return sum;
}

std::shared_ptr<IBFTable7> OpenTable(const std::string& file, std::vector<std::string>& names) {
    auto table = NewSqliteTable();
    table->ActivateTable(Variant(file));
    table->SelectIndex("Doklad");
    names.clear();
    for (int i = 0; i < table->GetFieldCount(); ++i) names.push_back(table->GetFieldName(i));
    return table;
}

double ProcessorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A walk in Doklad order as the dataset fetches: count, move, flag, every field, row number.
double EngineWalk(const std::string& file, std::vector<std::string>& names, uint64_t& sink) {
    auto table = OpenTable(file, names);
    auto start = Clock::now();
    table->MoveFirstRow();
    while (table->GetRowCount() > 0 && !table->GetPastEnd()) {
        sink += ReadFields(*table, names);
        table->MoveNextRow();
    }
    return Seconds(start);
}

std::string SelectAll(const std::string& file, const char* tail) {
    std::string sql = "SELECT \"_RowNumber_\"";
    for (const TFieldDef& field : InvoiceTable().Fields) sql += ", " + QuoteIdentifier(field.Name);
    (void)file;
    return sql + " FROM \"data\" " + tail;
}

struct TResult {
    double Raw = 0, Ours = 0;
};

// Each side runs twice, alternating, and the faster run counts: the machine is shared.
TResult Compare(const std::function<double()>& raw, const std::function<double()>& ours,
                int runs = 2) {
    TResult result{1e100, 1e100};
    for (int i = 0; i < runs; ++i) {
        result.Raw = std::min(result.Raw, raw());
        result.Ours = std::min(result.Ours, ours());
    }
    return result;
}

void Report(const std::string& what, const TResult& r, long operations, double goal) {
    double ratio = r.Ours / r.Raw;
    std::printf(
        "%-58s raw %7.3f s (%6.2f us/op)  engine %7.3f s (%6.2f us/op)  ratio %.2f "
        "(goal %.1f) %s\n",
        what.c_str(), r.Raw, r.Raw * 1e6 / operations, r.Ours, r.Ours * 1e6 / operations, ratio,
        goal, ratio <= goal ? "OK" : "OVER");
}

// The other program of the walk beside a writer: commits one update of a random row's Zaloha
// every millisecond (each its own durable transaction, as the accounting system writes) until
// SIGTERM, then prints how many it committed. "ready" on standard output after the first.
volatile sig_atomic_t gStop = 0;

int RunWriter(const std::string& file, int rows) {
    signal(SIGTERM, [](int) { gStop = 1; });
    TSqliteDb db(file, TSqliteDb::TPurpose::puUse);
    db.PrepareWrite();
    TStatement change(db, "UPDATE \"data\" SET \"Zaloha\" = ? WHERE \"_RowNumber_\" = ?");
    std::mt19937_64 random(11);
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    long commits = 0;
    while (!gStop) {
        change.BindDouble(1, static_cast<double>(commits));
        change.BindInt(2, static_cast<int64_t>(random() % static_cast<uint64_t>(rows)) + 1);
        change.Step();
        change.Reset();
        if (++commits == 1) std::printf("ready\n");
        next.tv_nsec += 1000000;
        if (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    std::printf("%ld\n", commits);
    return 0;
}

// Runs the writer as another program for the life of the object.
class TWriterProgram {
public:
    TWriterProgram(const std::string& file, int rows) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string rowText = std::to_string(rows);
        char* argv[] = {const_cast<char*>("bench_engine"), const_cast<char*>("--writer"),
                        const_cast<char*>(file.c_str()), rowText.data(), nullptr};
        int failed = posix_spawn(&FPid, "/proc/self/exe", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        FOut = fdopen(out[0], "r");
        if (failed) throw std::runtime_error("posix_spawn");
        char line[32] = {};
        if (!std::fgets(line, sizeof line, FOut)) throw std::runtime_error("writer failed");
    }
    ~TWriterProgram() { Stop(); }
    TWriterProgram(const TWriterProgram&) = delete;
    TWriterProgram& operator=(const TWriterProgram&) = delete;

    // Stops the writer; returns its commits.
    long Stop() {
        if (FPid <= 0) return FCommits;
        kill(FPid, SIGTERM);
        char line[32] = {};
        if (std::fgets(line, sizeof line, FOut)) FCommits = std::atol(line);
        waitpid(FPid, nullptr, 0);
        std::fclose(FOut);
        FPid = -1;
        return FCommits;
    }

private:
    pid_t FPid = -1;
    FILE* FOut = nullptr;
    long FCommits = 0;
};

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc == 4 && !std::strcmp(argv[1], "--writer"))
        return RunWriter(argv[2], std::atoi(argv[3]));
    int rows = 1000000;
    std::string folder = "/work/benchdata";
    bool regenerate = false;
    bool skipReads = false;
    bool seeksOnly = false;
    int updateCount = 100000;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rows") && i + 1 < argc)
            rows = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--data") && i + 1 < argc)
            folder = argv[++i];
        else if (!std::strcmp(argv[i], "--regenerate"))
            regenerate = true;
        else if (!std::strcmp(argv[i], "--updates-only"))
            skipReads = true;
        else if (!std::strcmp(argv[i], "--seeks-only"))
            seeksOnly = true;
        else if (!std::strcmp(argv[i], "--updates") && i + 1 < argc)
            updateCount = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(
                stderr,
                "usage: bench_engine [--rows N] [--data FOLDER] [--regenerate] [--updates N] "
                "[--updates-only | --seeks-only]\n");
            return 2;
        }
    }
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/VFaktury-" + std::to_string(rows) + ".dat";
    if (regenerate || CountRows(file) != rows) Generate(file, rows);
    std::printf("table %s: %d rows, %zu fields, indexes on Doklad and Cislo\n", file.c_str(), rows,
                InvoiceTable().Fields.size());

    // Raw SQLite gets the engine's own connection settings (WAL, synchronous=FULL, no
    // memory mapping, cache size, defensive mode).
    TSqliteDb raw(file, TSqliteDb::TPurpose::puUse);
    std::vector<std::string> names;
    uint64_t sink = 0;

    if (!skipReads) {
        // 1. Forward walk in Doklad order, every field of every row.
        if (!seeksOnly) {
            TResult walk = Compare(
                [&] {
                    auto start = Clock::now();
                    TStatement scan(raw, SelectAll(file, "ORDER BY \"Doklad\", \"_RowNumber_\""));
                    while (scan.Step()) sink += ReadColumns(scan.Handle());
                    return Seconds(start);
                },
                [&] { return EngineWalk(file, names, sink); });
            Report("forward walk in Doklad order, every field", walk, rows, 1.3);
        }

        // 2. Exact seeks on Doklad, reading the row found.
        const int seeks = std::min(100000, rows);
        std::vector<std::string> keys;
        std::mt19937_64 random(7);
        for (int i = 0; i < seeks; ++i)
            keys.push_back(DokladOf(static_cast<int64_t>(random() % rows)));
        // Three raw references: each seek its own transaction (as a plain program would), all
        // seeks inside one read transaction (the most the engine's shared snapshot can reach),
        // and the same with the file memory-mapped (1 GiB), which the engine does not do: a
        // mapping keeps every page it touched resident, so its figure only shows what the
        // seek goal would cost in memory.
        auto rawSeeks = [&](TSqliteDb& db, bool oneTransaction) {
            TStatement lookup(db, SelectAll(file, "WHERE \"Doklad\" = ?"));
            auto start = Clock::now();
            if (oneTransaction) db.Exec("BEGIN");
            for (const std::string& key : keys) {
                lookup.BindText(1, key);
                if (lookup.Step()) sink += ReadColumns(lookup.Handle());
                lookup.Reset();
            }
            if (oneTransaction) db.Exec("COMMIT");
            return Seconds(start);
        };
        auto mapped = std::make_unique<TSqliteDb>(file, TSqliteDb::TPurpose::puUse);
        mapped->Exec("PRAGMA mmap_size=1073741824");
        double rawOwn = 1e100, rawShared = 1e100, rawMapped = 1e100, ours = 1e100;
        double seekProcessor = 1e100;
        for (int run = 0; run < 2; ++run) {
            rawOwn = std::min(rawOwn, rawSeeks(raw, false));
            rawShared = std::min(rawShared, rawSeeks(raw, true));
            rawMapped = std::min(rawMapped, rawSeeks(*mapped, true));
            auto table = OpenTable(file, names);
            auto start = Clock::now();
            const double processorStart = ProcessorSeconds();
            for (const std::string& key : keys) {
                if (table->SeekOneValue(Variant(key)) == bsFound) sink += ReadFields(*table, names);
            }
            seekProcessor = std::min(seekProcessor, ProcessorSeconds() - processorStart);
            ours = std::min(ours, Seconds(start));
        }
        mapped.reset();
        // Seeks wait for the disk whenever a page is not in the system's cache: the rate by
        // processor time is what the engine itself costs.
        const double perSecond = seeks / ours;
        std::printf(
            "%-58s raw %7.0f/s (one transaction %7.0f/s, memory-mapped %7.0f/s)  engine %7.0f/s, "
            "%7.0f/s of processor time  ratio %.2f to raw in one transaction (goal 1.0) %s\n",
            (std::to_string(seeks) + " exact seeks on Doklad, reading the row").c_str(),
            seeks / rawOwn, seeks / rawShared, seeks / rawMapped, perSecond, seeks / seekProcessor,
            ours / rawShared, ours <= rawShared ? "OK" : "OVER");
        if (seeksOnly) return 0;

        // 3. The walk of 1 while another program commits a row every millisecond, against the
        // walk on a quiet file; they take turns, each keeps its best.
        TResult beside{1e100, 1e100};
        long commits = 0;
        double busySeconds = 0;
        for (int run = 0; run < 2; ++run) {
            beside.Raw = std::min(beside.Raw, EngineWalk(file, names, sink));
            TWriterProgram writer(file, rows);
            const double seconds = EngineWalk(file, names, sink);
            const long committed = writer.Stop();
            if (seconds < beside.Ours) {
                beside.Ours = seconds;
                busySeconds = seconds;
                commits = committed;
            }
        }
        std::printf(
            "%-58s quiet %7.3f s  beside the writer %7.3f s (%ld commits, %.0f/s)  ratio %.2f "
            "(goal 1.5) %s\n",
            "forward walk beside a program committing every 1 ms", beside.Raw, beside.Ours, commits,
            commits / busySeconds, beside.Ours / beside.Raw,
            beside.Ours / beside.Raw <= 1.5 ? "OK" : "OVER");
    }

    // 3. Walk and update one field per row, each with its own durable commit.
    const int updates = std::min(updateCount, rows);
    std::vector<int64_t> rowIds;
    {
        TStatement ids(raw,
                       "SELECT \"_RowNumber_\" FROM \"data\" ORDER BY \"Doklad\", "
                       "\"_RowNumber_\" LIMIT " +
                           std::to_string(updates));
        while (ids.Step()) rowIds.push_back(ids.Int(0));
    }
    // Commit times swing with whatever else the shared disk is doing, so the two sides take
    // turns row by row (alternating which goes first) and their times are summed.
    TResult update;
    long updated = 0;
    {
        auto table = OpenTable(file, names);
        TStatement change(raw, "UPDATE \"data\" SET \"Zaloha\" = ? WHERE \"_RowNumber_\" = ?");
        auto rawStep = [&](size_t i) {
            auto start = Clock::now();
            change.BindDouble(1, 1 + rowIds[i] / 1000.0);
            change.BindInt(2, rowIds[i]);
            change.Step();
            change.Reset();
            update.Raw += Seconds(start);
        };
        // As the dataset edits and posts: lock, prepare, set, write, unlock, reload, move on.
        auto engineStep = [&] {
            auto start = Clock::now();
            table->LockRow();
            table->PrepareUpdate();
            table->SetFieldValue("Zaloha", Variant(2 + table->GetRowNumber() / 1000.0));
            if (table->WriteRow() != bsOk) std::fprintf(stderr, "write failed\n");
            table->UnlockRow();
            sink += static_cast<uint64_t>(table->GetFieldValue("Zaloha").AsDouble());
            // The dataset's fetch asks where the engine stands (and counts rows only when it
            // stands on none).
            table->GetPastEnd();
            table->GetBeforeStart();
            table->MoveNextRow();
            update.Ours += Seconds(start);
            ++updated;
        };
        table->MoveFirstRow();
        for (size_t i = 0; i < rowIds.size() && !table->GetPastEnd(); ++i) {
            if (i % 2 == 0) {
                rawStep(i);
                engineStep();
            } else {
                engineStep();
                rawStep(i);
            }
        }
    }
    Report(std::to_string(updated) + " rows updated, one durable commit each", update, updated,
           1.1);
    std::printf("(checksum %llu)\n", static_cast<unsigned long long>(sink));
    return 0;
}
