// The undo of a real run of 100,000 row edits against a raw SQLite loop writing the same values
// back, measured in the same run on the same file.
//
// A copy of the 1,000,000-invoice demo year's VFaktury gets a real run of the pre-posting code
// change (OpravaFaktury) over the invoices whose numbers begin with the prefix (FV202500: about
// 100,000 invoices, one edit each, recorded in the agenda's run journal). Then, in turn:
//   1. raw loop A: every changed row, newest first, given its old code back, one transaction
//      per row under the engine's settings (WAL, synchronous=FULL): the undo's work, raw;
//   2. raw loop B: the same rows given the new code again, so that the run's changes stand;
//   3. the undo of the run (UndoRun): its check pass, then every row written back, newest first,
//      each on its own, with its state in the journal;
//   4. raw loop C: the new code once more over the old (a row updated to the value it holds
//      costs SQLite nothing, so each raw loop changes every row).
// The raw figure is the median of the three loops, which bracket the undo in time on the shared
// disk. Prints the seconds and flushes (xSync calls, each one fdatasync) of each side and the
// ratio undo / raw (goal 1.2).
//
// Usage: bench_undo [source root]  (default /work/benchdata/demo-1m; created when missing)
//        [prefix]                  (default FV202500; a longer one takes fewer invoices)
//        [work folder]             (default beside the source root; the same disk)

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/Exception.h"
#include "bench/DemoTree.h"
#include "bench/RawSqlite.h"
#include "bench/SyncCount.h"
#include "journal/RunJournal.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/OpravaFaktury.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultRoot = "/work/benchdata/demo-1m";
constexpr const char* kDefaultPrefix = "FV202500";
constexpr const char* kAgenda = "NOVAK";
constexpr const char* kYear = "2025";
constexpr const char* kNewCode = "BENCH";
constexpr int kInvoices = 1000000;
constexpr double kBound = 1.2;

// The live rows with the prefix, in the walk's order (document number): their row numbers and
// pre-posting codes.
std::vector<std::pair<sqlite3_int64, std::string>> SelectedRows(const fs::path& faktury,
                                                                const std::string& prefix) {
    TRawDb db(faktury);
    sqlite3_stmt* select = db.Prepare(
        "SELECT rowid, PredKontac FROM data WHERE Doklad >= ?1 AND Doklad < ?2 AND NOT FlagDel "
        "ORDER BY Doklad, rowid");
    std::string end = prefix;
    ++end.back();
    sqlite3_bind_text(select, 1, prefix.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(select, 2, end.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<std::pair<sqlite3_int64, std::string>> rows;
    while (db.Step(select))
        rows.emplace_back(sqlite3_column_int64(select, 0),
                          reinterpret_cast<const char*>(sqlite3_column_text(select, 1)));
    return rows;
}

// The raw loop: each row, newest change first, updated to `code` (or to its own old code) in a
// transaction of its own.
double RawLoop(const fs::path& faktury,
               const std::vector<std::pair<sqlite3_int64, std::string>>& rows, const char* code) {
    TRawDb db(faktury);
    sqlite3_stmt* update = db.Prepare("UPDATE data SET PredKontac = ?1 WHERE rowid = ?2");
    const auto start = std::chrono::steady_clock::now();
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        db.Exec("BEGIN IMMEDIATE");
        sqlite3_bind_text(update, 1, code ? code : row->second.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(update, 2, row->first);
        db.Step(update);
        sqlite3_reset(update);
        db.Exec("COMMIT");
    }
    return Seconds(start);
}

long CountCode(const fs::path& faktury, const std::string& code) {
    TRawDb db(faktury);
    sqlite3_stmt* count = db.Prepare("SELECT count(*) FROM data WHERE PredKontac = ?1");
    sqlite3_bind_text(count, 1, code.c_str(), -1, SQLITE_TRANSIENT);
    return db.Step(count) ? static_cast<long>(sqlite3_column_int64(count, 0)) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const fs::path source = argc > 1 ? fs::path(argv[1]) : fs::path(kDefaultRoot);
        const std::string prefix = argc > 2 ? argv[2] : kDefaultPrefix;
        EnsureDemoTree(source, kInvoices);
        const fs::path work =
            argc > 3 ? fs::path(argv[3])
                     : source.parent_path() /
                           (source.filename().string() + ".undo-" + std::to_string(::getpid()));
        const TRemoveOnExit removeWork(work);
        const fs::path root = CopyDemoYear(source, work, kAgenda, kYear, {"VFaktury.dat"});
        const fs::path faktury = DemoYearFolder(root, kAgenda, kYear) / "VFaktury.dat";
        const auto rows = SelectedRows(faktury, prefix);

        TSyncCount syncs;
        TMoneyS3Agenda agenda(root.string(), kAgenda, kYear, nullptr);
        agenda.FTest = false;
        TOpravaDobropisuData data;
        data.Filter.FPrefixAllow = prefix;
        data.ZmenaPredkontace = true;
        data.NovaPredkontace = kNewCode;
        CheckOpravaFaktury(data);
        auto start = std::chrono::steady_clock::now();
        agenda.OpravaFaktury(data.Filter, data);
        const double runSeconds = Seconds(start);
        const long runFlushes = syncs.Flushes();
        const std::vector<TJournalRun> runs = agenda.UndoRuns();
        if (runs.empty()) throw Exception("the run left no journal");
        const TJournalRun& run = runs.front();
        const long changed = CountCode(faktury, kNewCode);

        syncs.Reset();
        auto calls = SystemCalls();
        const double rawA = RawLoop(faktury, rows, nullptr);
        const long rawAFlushes = syncs.Flushes();
        const auto rawCalls = SystemCalls();
        const long rawReads = rawCalls.first - calls.first;
        const long rawWrites = rawCalls.second - calls.second;
        const double rawB = RawLoop(faktury, rows, kNewCode);

        syncs.Reset();
        calls = SystemCalls();
        start = std::chrono::steady_clock::now();
        agenda.UndoRun(run.Id, false);
        const double undoSeconds = Seconds(start);
        const long undoFlushes = syncs.Flushes();
        const auto undoCalls = SystemCalls();
        const long undoReads = undoCalls.first - calls.first;
        const long undoWrites = undoCalls.second - calls.second;
        const long left = CountCode(faktury, kNewCode);

        const double rawC = RawLoop(faktury, rows, kNewCode);
        const double raw = std::max(std::min(rawA, rawB), std::min(std::max(rawA, rawB), rawC));
        const double ratio = undoSeconds / raw;
        std::printf(
            "prefix %s: %zu invoices selected, run %lld recorded %lld rows, %ld rows changed; "
            "after the undo %ld rows keep the new code\n",
            prefix.c_str(), rows.size(), static_cast<long long>(run.Id),
            static_cast<long long>(run.Rows), changed, left);
        std::printf("real run  %8.2f s  %7ld flushes (not compared)\n", runSeconds, runFlushes);
        const double count = static_cast<double>(rows.size());
        std::printf("undo      %8.2f s  %7ld flushes  %6.0f us per row  %ld reads, %ld writes\n",
                    undoSeconds, undoFlushes, undoSeconds / count * 1e6, undoReads, undoWrites);
        std::printf(
            "raw loop  %8.2f s  %7ld flushes  %6.0f us per row  %ld reads, %ld writes (loop A; "
            "median of %.2f, %.2f, %.2f)\n",
            raw, rawAFlushes, raw / count * 1e6, rawReads, rawWrites, rawA, rawB, rawC);
        std::printf("ratio undo / raw: %.2f (goal %.1f) %s\n", ratio, kBound,
                    ratio <= kBound ? "OK" : "OVER");
        return left == 0 && ratio <= kBound ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_undo: %s\n", error.what());
        return 2;
    }
}
