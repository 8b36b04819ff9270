// The undo of a real run of 100,000 row edits against a raw SQLite loop writing the same values
// back, the two taking turns in one launch.
//
// A copy of the 1,000,000-invoice demo year's VFaktury gets a real run of the pre-posting code
// change (OpravaFaktury) over the invoices whose numbers begin with the prefix (FV202500: about
// 100,000 invoices, one edit each, recorded in the agenda's run journal). A second copy of the
// same file, the raw loop's, gets the same new code in one transaction. Then the undo of the run
// (UndoRun: its check pass, then every row written back, newest first, each on its own, with its
// state in the journal) runs, and after every `chunk` rows it has reverted the raw loop gives the
// same rows of its own copy their old code back, newest first, one transaction per row under the
// engine's settings (WAL, synchronous=FULL), on the clock of its own. So both sides meet the
// shared disk in the same seconds: its flush time swings by a factor of ten within minutes, and
// loops run one after the other compare those swings rather than the programs.
//
// Prints the seconds, flushes (xSync calls, each one fdatasync) and read/write system calls of
// each side and the ratios undo / raw (goal 1.2 in time and in flushes).
//
// Usage: bench_undo [source root]  (default /work/benchdata/demo-1m; created when missing)
//        [prefix]                  (default FV202500; a longer one takes fewer invoices)
//        [work folder]             (default beside the source root; the same disk)
//        [chunk]                   (default 100 rows per turn)

#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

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
#include "ops/RunProgress.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultRoot = "/work/benchdata/demo-1m";
constexpr const char* kDefaultPrefix = "FV202500";
constexpr const char* kAgenda = "NOVAK";
constexpr const char* kYear = "2025";
constexpr const char* kNewCode = "BENCH";
constexpr int kInvoices = 1000000;
constexpr int kDefaultChunk = 100;
constexpr double kBound = 1.2;

using TRows = std::vector<std::pair<sqlite3_int64, std::string>>;

// The processor time (user and system) the process has used so far.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& value) {
        return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The live rows with the prefix, in the walk's order (document number): their row numbers and
// pre-posting codes.
TRows SelectedRows(const fs::path& faktury, const std::string& prefix) {
    TRawDb db(faktury);
    sqlite3_stmt* select = db.Prepare(
        "SELECT rowid, PredKontac FROM data WHERE Doklad >= ?1 AND Doklad < ?2 AND NOT FlagDel "
        "ORDER BY Doklad, rowid");
    std::string end = prefix;
    ++end.back();
    sqlite3_bind_text(select, 1, prefix.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(select, 2, end.c_str(), -1, SQLITE_TRANSIENT);
    TRows rows;
    while (db.Step(select))
        rows.emplace_back(sqlite3_column_int64(select, 0),
                          reinterpret_cast<const char*>(sqlite3_column_text(select, 1)));
    return rows;
}

// Gives the rows the new code, in one transaction (not measured): the raw copy then holds what
// the real run left in the program's copy.
void SetNewCode(const fs::path& faktury, const TRows& rows) {
    TRawDb db(faktury);
    sqlite3_stmt* update = db.Prepare("UPDATE data SET PredKontac = ?1 WHERE rowid = ?2");
    db.Exec("BEGIN IMMEDIATE");
    for (const auto& row : rows) {
        sqlite3_bind_text(update, 1, kNewCode, -1, SQLITE_STATIC);
        sqlite3_bind_int64(update, 2, row.first);
        db.Step(update);
        sqlite3_reset(update);
    }
    db.Exec("COMMIT");
}

// The raw loop, turn by turn: each row, newest change first, given its old code back in a
// transaction of its own, with the time, flushes and system calls of its turns.
class TRawLoop {
public:
    TRawLoop(const fs::path& faktury, const TRows& rows, const TSyncCount& syncs)
        : FDb(faktury), FRows(rows), FSyncs(syncs), FNext(rows.rbegin()) {
        FUpdate = FDb.Prepare("UPDATE data SET PredKontac = ?1 WHERE rowid = ?2");
    }
    // Writes back rows until `done` of them are (at most all).
    void Until(size_t done) {
        if (FDone >= done || FNext == FRows.rend()) return;
        const long flushes = FSyncs.Flushes();
        const auto calls = SystemCalls();
        const double cpu = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        for (; FDone < done && FNext != FRows.rend(); ++FNext, ++FDone) {
            FDb.Exec("BEGIN IMMEDIATE");
            sqlite3_bind_text(FUpdate, 1, FNext->second.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(FUpdate, 2, FNext->first);
            FDb.Step(FUpdate);
            sqlite3_reset(FUpdate);
            FDb.Exec("COMMIT");
        }
        FSeconds += Seconds(start);
        FCpu += CpuSeconds() - cpu;
        const auto after = SystemCalls();
        FFlushes += FSyncs.Flushes() - flushes;
        FReads += after.first - calls.first;
        FWrites += after.second - calls.second;
    }
    double FSeconds = 0, FCpu = 0;
    long FFlushes = 0, FReads = 0, FWrites = 0;

private:
    TRawDb FDb;
    const TRows& FRows;
    const TSyncCount& FSyncs;
    sqlite3_stmt* FUpdate = nullptr;
    TRows::const_reverse_iterator FNext;
    size_t FDone = 0;
};

long CountCode(const fs::path& faktury, const std::string& code) {
    TRawDb db(faktury);
    sqlite3_stmt* count = db.Prepare("SELECT count(*) FROM data WHERE PredKontac = ?1");
    sqlite3_bind_text(count, 1, code.c_str(), -1, SQLITE_TRANSIENT);
    return db.Step(count) ? static_cast<long>(sqlite3_column_int64(count, 0)) : -1;
}

const char* Verdict(double ratio) {
    return ratio <= kBound ? "OK" : "OVER";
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
        const size_t chunk = argc > 4 ? std::stoul(argv[4]) : kDefaultChunk;
        const TRemoveOnExit removeWork(work);
        const fs::path root = CopyDemoYear(source, work, kAgenda, kYear, {"VFaktury.dat"});
        const fs::path faktury = DemoYearFolder(root, kAgenda, kYear) / "VFaktury.dat";
        const fs::path rawFaktury = work / "raw" / "VFaktury.dat";
        fs::create_directories(rawFaktury.parent_path());
        fs::copy_file(faktury, rawFaktury);
        const TRows rows = SelectedRows(faktury, prefix);
        SetNewCode(rawFaktury, rows);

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

        // The raw loop's turn comes after every `chunk` rows the undo has reverted (counted by
        // the run's progress channel); its time is taken off the undo's clock.
        TRawLoop raw(rawFaktury, rows, syncs);
        TRunProgress progress;
        agenda.FProgress = &progress;
        double turns = 0;
        agenda.FBetweenDocuments = [&] {
            const auto done = static_cast<size_t>(progress.Selected());
            if (done == 0 || done % chunk != 0) return;
            const auto turn = std::chrono::steady_clock::now();
            raw.Until(done);
            turns += Seconds(turn);
        };
        syncs.Reset();
        const auto calls = SystemCalls();
        const double cpu = CpuSeconds();
        start = std::chrono::steady_clock::now();
        agenda.UndoRun(run.Id, false);
        const double undoSeconds = Seconds(start) - turns;
        const double undoCpu = CpuSeconds() - cpu - raw.FCpu;
        const auto undoCalls = SystemCalls();
        const long undoFlushes = syncs.Flushes() - raw.FFlushes;
        const long undoReads = undoCalls.first - calls.first - raw.FReads;
        const long undoWrites = undoCalls.second - calls.second - raw.FWrites;
        agenda.FBetweenDocuments = nullptr;
        agenda.FProgress = nullptr;
        raw.Until(rows.size());  // the rows after the last whole chunk
        const long left = CountCode(faktury, kNewCode);
        const long rawLeft = CountCode(rawFaktury, kNewCode);

        const double ratio = undoSeconds / raw.FSeconds;
        const double flushRatio =
            raw.FFlushes > 0 ? static_cast<double>(undoFlushes) / static_cast<double>(raw.FFlushes)
                             : 0;
        std::printf(
            "prefix %s: %zu invoices selected, run %lld recorded %lld rows, %ld rows changed; "
            "after the undo %ld rows keep the new code (raw copy: %ld)\n",
            prefix.c_str(), rows.size(), static_cast<long long>(run.Id),
            static_cast<long long>(run.Rows), changed, left, rawLeft);
        std::printf("real run  %8.2f s  %7ld flushes (not compared)\n", runSeconds, runFlushes);
        const double count = static_cast<double>(rows.size());
        std::printf(
            "undo      %8.2f s  %7ld flushes  %6.0f us per row  %ld reads, %ld writes, "
            "processor %.2f s\n",
            undoSeconds, undoFlushes, undoSeconds / count * 1e6, undoReads, undoWrites, undoCpu);
        std::printf(
            "raw loop  %8.2f s  %7ld flushes  %6.0f us per row  %ld reads, %ld writes, "
            "processor %.2f s (turns of %zu rows between the undo's)\n",
            raw.FSeconds, raw.FFlushes, raw.FSeconds / count * 1e6, raw.FReads, raw.FWrites,
            raw.FCpu, chunk);
        std::printf("ratio undo / raw: time %.2f %s, flushes %.2f %s (goal %.1f)\n", ratio,
                    Verdict(ratio), flushRatio, Verdict(flushRatio), kBound);
        return left == 0 && rawLeft == 0 && ratio <= kBound && flushRatio <= kBound ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_undo: %s\n", error.what());
        return 2;
    }
}
