// A real write-off (korekce-faktury) over a 100,000-invoice demo year in which every document
// qualifies, against a raw SQLite loop making the same single-row updates with the engine's
// journal settings (WAL, synchronous=FULL, one transaction per row), measured in the same run.
//
// Both sides work on their own copy of the year's VFaktury, in which every row is first given
// the same small remainder (Proplatit 0.37, below the limit 1.00), so that every live document
// is written off. The documents are taken in chunks by the first eight characters of their
// numbers; the program writes a chunk off through KorekceFaktury with that prefix as its
// filter, the raw loop the same chunk, and the two take turns (which goes first alternates), so
// that both meet the same state of the shared disk. At the end both copies must hold the same
// values. Prints the documents written off, documents per second for both sides and the ratio
// program / raw (goal 1.1).
//
// Usage: bench_korekce [source root]    (default /work/benchdata/demo-100k; created when missing)
//                      [work folder]    (default, or "": beside the source root, the same disk)
//                      [invoices]       (per year, for a source root that is created; 100000)

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/Exception.h"
#include "bench/DemoTree.h"
#include "bench/RawSqlite.h"
#include "log/LogTerm.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/dm_MoneyS3.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultRoot = "/work/benchdata/demo-100k";
constexpr const char* kAgenda = "NOVAK";
constexpr const char* kYear = "2026";
constexpr int kInvoices = 100000;
constexpr size_t kChunkPrefix = 8;
constexpr double kBound = 1.1;
// Every row's remainder and the limit: all live documents qualify.
constexpr const char* kRemainder = "0.37";
constexpr std::int64_t kLimitRaw = 10000;  // 1.00

fs::path YearFolder(const fs::path& root) {
    return DemoYearFolder(root, kAgenda, kYear);
}

// A copy of the year's VFaktury in a tree of its own, every row given the same remainder.
fs::path CopyYear(const fs::path& source, const fs::path& target) {
    CopyDemoYear(source, target, kAgenda, kYear, {"VFaktury.dat"});
    TRawDb(YearFolder(target) / "VFaktury.dat")
        .Exec(std::string("UPDATE data SET Proplatit = ") + kRemainder);
    return target;
}

// Money as the engine keeps it: a double holding value x 10 000 rounded, exactly.
std::int64_t Raw(double value) {
    return std::llround(value * 10000);
}

// The raw side: the live documents of a chunk in number order, each remainder inside the limit
// written off by one update of the row in its own transaction.
class TRawKorekce {
public:
    explicit TRawKorekce(const fs::path& root) : faktury_(YearFolder(root) / "VFaktury.dat") {
        select_ = faktury_.Prepare(
            "SELECT rowid, KUhradeSDP, Zaklad_0, Proplatit FROM data WHERE Doklad >= ?1 AND "
            "Doklad < ?2 AND NOT FlagDel ORDER BY Doklad, rowid");
        update_ = faktury_.Prepare(
            "UPDATE data SET KUhradeSDP = ?2, Zaklad_0 = ?3, Proplatit = 0, KorekceCen = 1 "
            "WHERE rowid = ?1");
    }

    long Run(const std::string& prefix) {
        std::string end = prefix;
        ++end.back();
        struct TRow {
            sqlite3_int64 Id;
            std::int64_t Total, Base, Open;
        };
        std::vector<TRow> rows;
        sqlite3_bind_text(select_, 1, prefix.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(select_, 2, end.c_str(), -1, SQLITE_TRANSIENT);
        while (faktury_.Step(select_))
            rows.push_back(
                {sqlite3_column_int64(select_, 0), Raw(sqlite3_column_double(select_, 1)),
                 Raw(sqlite3_column_double(select_, 2)), Raw(sqlite3_column_double(select_, 3))});
        sqlite3_reset(select_);

        long count = 0;
        for (const TRow& row : rows) {
            if (row.Open == 0 || row.Open <= -kLimitRaw || row.Open >= kLimitRaw) continue;
            faktury_.Exec("BEGIN IMMEDIATE");
            sqlite3_bind_int64(update_, 1, row.Id);
            sqlite3_bind_double(update_, 2, static_cast<double>(row.Total - row.Open) / 10000);
            sqlite3_bind_double(update_, 3, static_cast<double>(row.Base - row.Open) / 10000);
            faktury_.Step(update_);
            sqlite3_reset(update_);
            faktury_.Exec("COMMIT");
            ++count;
        }
        return count;
    }

private:
    TRawDb faktury_;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* update_ = nullptr;
};

// What a write-off leaves: the documents written off and the exact sums of the changed fields.
std::string Outcome(const fs::path& root) {
    TRawDb db(YearFolder(root) / "VFaktury.dat");
    return db.Text(
        "SELECT count(*) || ' written off, KUhradeSDP ' || sum(round(KUhradeSDP * 10000)) || "
        "', Zaklad_0 ' || sum(round(Zaklad_0 * 10000)) FROM data "
        "WHERE KorekceCen AND Proplatit = 0 AND NOT FlagDel");
}

long Live(const fs::path& root) {
    TRawDb db(YearFolder(root) / "VFaktury.dat");
    return std::stol(db.Text("SELECT count(*) FROM data WHERE NOT FlagDel"));
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const fs::path source = argc > 1 ? fs::path(argv[1]) : fs::path(kDefaultRoot);
        EnsureDemoTree(source, argc > 3 ? std::stoi(argv[3]) : kInvoices);
        const fs::path work =
            argc > 2 && *argv[2] != '\0'
                ? fs::path(argv[2])
                : source.parent_path() /
                      (source.filename().string() + ".korekce-" + std::to_string(::getpid()));
        const TRemoveOnExit removeWork(work);
        const fs::path programRoot = CopyYear(source, work / "program");
        const fs::path rawRoot = CopyYear(source, work / "raw");
        const std::vector<std::string> prefixes =
            ChunkPrefixes(YearFolder(programRoot) / "VFaktury.dat", static_cast<int>(kChunkPrefix));
        const long live = Live(programRoot);

        // The program as the window runs it: the data module's log (stored configuration, file
        // "NUL", no pane) and a real run.
        TMoneyS3DM dm;
        TMoneyS3Agenda agenda(programRoot.string(), kAgenda, kYear, &dm.Log());
        agenda.FTest = false;
        TRawKorekce raw(rawRoot);
        const Money limit = Money::FromRaw(kLimitRaw);

        double programSeconds = 0, rawSeconds = 0;
        long rawDocuments = 0;
        for (size_t i = 0; i < prefixes.size(); ++i) {
            TFakturyFilter filter;
            filter.FPrefixAllow = prefixes[i];
            for (int turn = 0; turn < 2; ++turn) {
                const auto start = std::chrono::steady_clock::now();
                if ((turn == 0) == (i % 2 == 0)) {
                    agenda.KorekceFaktury(filter, limit);
                    programSeconds += Seconds(start);
                } else {
                    rawDocuments += raw.Run(prefixes[i]);
                    rawSeconds += Seconds(start);
                }
            }
        }

        const std::string programOutcome = Outcome(programRoot);
        const std::string rawOutcome = Outcome(rawRoot);
        const bool same = programOutcome == rawOutcome;
        std::printf("%zu chunks, %ld live documents; program: %s; raw: %s%s\n", prefixes.size(),
                    live, programOutcome.c_str(), rawOutcome.c_str(),
                    same ? " (same values)" : " (VALUES DIFFER)");
        std::printf("program  %8.2f s  %8.0f documents/s  %6.0f us per document\n", programSeconds,
                    rawDocuments / programSeconds, programSeconds / rawDocuments * 1e6);
        std::printf("raw loop %8.2f s  %8.0f documents/s  %6.0f us per document (%ld documents)\n",
                    rawSeconds, rawDocuments / rawSeconds, rawSeconds / rawDocuments * 1e6,
                    rawDocuments);
        const double ratio = programSeconds / rawSeconds;
        std::printf("ratio program / raw: %.2f (goal %.1f) %s\n", ratio, kBound,
                    ratio <= kBound ? "OK" : "OVER");
        return same && rawDocuments == live && ratio <= kBound ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_korekce: %s\n", error.what());
        return 2;
    }
}
