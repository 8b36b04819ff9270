// A real deletion of the issued invoices of a 100,000-invoice demo year with their journal rows,
// against a raw SQLite loop doing the same single-row updates with the engine's journal settings
// (WAL, synchronous=FULL, one transaction per row), measured in the same run.
//
// Each side works on its own copy of the year's VFaktury and UcDenik. The documents are taken in
// chunks by the first eight characters of their numbers; the program deletes a chunk through
// VymazaniFaktur with that prefix as its filter, the raw loop the same chunk, and the two take
// turns (which goes first alternates), so that both meet the same state of the shared disk,
// whose commit times swing from one minute to the next. At the end both copies must hold the
// same marks. Prints the invoices (credit notes included) and journal rows marked, invoices per
// second for both sides and the ratio program / raw (goal 1.1).
//
// Usage: bench_vymazani [source root]  (default /work/benchdata/demo-100k; created when missing)
//        [work folder]                 (default beside the source root; the same disk)

#include <sqlite3.h>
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

fs::path YearFolder(const fs::path& root) {
    return DemoYearFolder(root, kAgenda, kYear);
}

// A copy of the two tables the deletion touches, in a tree of their own.
fs::path CopyYear(const fs::path& source, const fs::path& target) {
    return CopyDemoYear(source, target, kAgenda, kYear, {"VFaktury.dat", "UcDenik.dat"});
}

// The raw side: the documents of a chunk in number order (live rows only, as the filter takes
// them), then for each its journal rows and itself, every row updated in its own transaction.
class TRawDeletion {
public:
    explicit TRawDeletion(const fs::path& root)
        : faktury_(YearFolder(root) / "VFaktury.dat"), denik_(YearFolder(root) / "UcDenik.dat") {
        select_ = faktury_.Prepare(
            "SELECT rowid, Doklad FROM data WHERE Doklad >= ?1 AND Doklad < ?2 AND NOT FlagDel "
            "ORDER BY Doklad, rowid");
        markInvoice_ = faktury_.Prepare("UPDATE data SET FlagDel = 1 WHERE rowid = ?1");
        journal_ = denik_.Prepare("SELECT rowid FROM data WHERE Doklad = ?1 ORDER BY rowid");
        markJournal_ = denik_.Prepare("UPDATE data SET Del = 1 WHERE rowid = ?1");
    }

    long Run(const std::string& prefix) {
        // The numbers that begin with the prefix lie from it up to its successor (the prefix
        // with its last character raised by one; the chunk prefixes are letters and digits).
        std::string end = prefix;
        ++end.back();
        std::vector<std::pair<sqlite3_int64, std::string>> documents;
        sqlite3_bind_text(select_, 1, prefix.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(select_, 2, end.c_str(), -1, SQLITE_TRANSIENT);
        while (faktury_.Step(select_))
            documents.emplace_back(sqlite3_column_int64(select_, 0),
                                   reinterpret_cast<const char*>(sqlite3_column_text(select_, 1)));
        sqlite3_reset(select_);

        std::vector<sqlite3_int64> rows;
        for (const auto& [rowId, number] : documents) {
            rows.clear();
            sqlite3_bind_text(journal_, 1, number.c_str(), -1, SQLITE_TRANSIENT);
            while (denik_.Step(journal_)) rows.push_back(sqlite3_column_int64(journal_, 0));
            sqlite3_reset(journal_);
            for (sqlite3_int64 row : rows) Mark(denik_, markJournal_, row);
            Mark(faktury_, markInvoice_, rowId);
        }
        return static_cast<long>(documents.size());
    }

private:
    static void Mark(TRawDb& db, sqlite3_stmt* update, sqlite3_int64 row) {
        db.Exec("BEGIN IMMEDIATE");
        sqlite3_bind_int64(update, 1, row);
        db.Step(update);
        sqlite3_reset(update);
        db.Exec("COMMIT");
    }

    TRawDb faktury_;
    TRawDb denik_;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* markInvoice_ = nullptr;
    sqlite3_stmt* journal_ = nullptr;
    sqlite3_stmt* markJournal_ = nullptr;
};

struct TMarks {
    long Documents = 0;
    long Journal = 0;
    bool operator==(const TMarks&) const = default;
};

TMarks CountMarks(const fs::path& root) {
    TRawDb faktury(YearFolder(root) / "VFaktury.dat");
    TRawDb denik(YearFolder(root) / "UcDenik.dat");
    return {faktury.Count("SELECT count(*) FROM data WHERE FlagDel"),
            denik.Count("SELECT count(*) FROM data WHERE Del")};
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const fs::path source = argc > 1 ? fs::path(argv[1]) : fs::path(kDefaultRoot);
        EnsureDemoTree(source, kInvoices);
        const fs::path work =
            argc > 2 ? fs::path(argv[2])
                     : source.parent_path() /
                           (source.filename().string() + ".vymazani-" + std::to_string(::getpid()));
        const TRemoveOnExit removeWork(work);
        const fs::path programRoot = CopyYear(source, work / "program");
        const fs::path rawRoot = CopyYear(source, work / "raw");
        const TMarks before = CountMarks(programRoot);
        const std::vector<std::string> prefixes =
            ChunkPrefixes(YearFolder(programRoot) / "VFaktury.dat", static_cast<int>(kChunkPrefix));

        // The program as the window runs it: the data module's log (stored configuration, file
        // "NUL", no pane) and a real run.
        TMoneyS3DM dm;
        TMoneyS3Agenda agenda(programRoot.string(), kAgenda, kYear, &dm.Log());
        agenda.FTest = false;
        TRawDeletion raw(rawRoot);

        double programSeconds = 0, rawSeconds = 0;
        long rawDocuments = 0;
        for (size_t i = 0; i < prefixes.size(); ++i) {
            TFakturyFilter filter;
            filter.FPrefixAllow = prefixes[i];
            for (int turn = 0; turn < 2; ++turn) {
                const auto start = std::chrono::steady_clock::now();
                if ((turn == 0) == (i % 2 == 0)) {
                    agenda.VymazaniFaktur(filter);
                    programSeconds += Seconds(start);
                } else {
                    rawDocuments += raw.Run(prefixes[i]);
                    rawSeconds += Seconds(start);
                }
            }
        }

        const TMarks programMarks = CountMarks(programRoot);
        const TMarks rawMarks = CountMarks(rawRoot);
        const long documents = programMarks.Documents - before.Documents;
        const long journal = programMarks.Journal - before.Journal;
        std::printf(
            "%zu chunks; invoices and credit notes marked: program %ld, raw %ld; journal rows "
            "marked: "
            "program %ld, raw %ld%s\n",
            prefixes.size(), documents, rawMarks.Documents - before.Documents, journal,
            rawMarks.Journal - before.Journal,
            programMarks == rawMarks ? " (same marks)" : " (MARKS DIFFER)");
        const long commits = documents + journal;
        std::printf("program  %8.2f s  %8.0f invoices/s  %6.0f us per row update\n", programSeconds,
                    documents / programSeconds, programSeconds / commits * 1e6);
        std::printf("raw loop %8.2f s  %8.0f invoices/s  %6.0f us per row update (%ld invoices)\n",
                    rawSeconds, rawDocuments / rawSeconds, rawSeconds / commits * 1e6,
                    rawDocuments);
        const double ratio = programSeconds / rawSeconds;
        std::printf("ratio program / raw: %.2f (goal %.1f) %s\n", ratio, kBound,
                    ratio <= kBound ? "OK" : "OVER");
        return programMarks == rawMarks && ratio <= kBound ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_vymazani: %s\n", error.what());
        return 2;
    }
}
