// The two corrections of issued invoices, each a real run against a raw SQLite loop making the
// same single-row updates with one durable commit per document (WAL, synchronous=FULL, the
// engine's settings), measured in the same run:
//   oprava-faktury     (OpravaFaktury, the pre-posting code changed): PredKontac of each live
//                      document with the prefix;
//   oprava-vs-faktury  (OpravaVSFaktury): of each live document with the prefix and no order
//                      number, the symbol kept in CObjednavk and the number after the prefix
//                      made the symbol.
// Each side works on its own copy of a 100,000-invoice demo year's VFaktury, in which the
// symbols that are no integer are first made one (the symbol rewrite stops at such a symbol,
// as it must). The documents are taken in chunks by the first nine characters of their numbers
// (about 1,000 each); program and raw loop take turns per chunk (which goes first alternates),
// so that both meet the same state of the shared disk. Prints per correction the documents,
// seconds, flushes (every fdatasync and fsync of the process, SQLite's own beside them) and read
// and write system calls of both sides, the time ratio program / raw (goal 1.2) and the flushes
// against the raw loop's plus one a document (the run journal's record of the unit of work),
// each with OK/OVER; at the end both copies must hold the same values.
//
// Usage: bench_opravy [source root]  (default /work/benchdata/demo-100k; created when missing)
//        [chunks]                    (default 10; 0: every chunk)
//        [work folder]               (default beside the source root; the same disk)

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "bench/DemoTree.h"
#include "bench/RawSqlite.h"
#include "bench/SyncCount.h"
#include "bench/SystemSyncs.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/OpravaFaktury.h"
#include "ops/OpravaVSFaktury.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultRoot = "/work/benchdata/demo-100k";
constexpr const char* kAgenda = "NOVAK";
constexpr const char* kYear = "2026";
constexpr int kInvoices = 100000;
constexpr int kChunkPrefix = 9;
constexpr int kDefaultChunks = 10;
constexpr double kBound = 1.2;
constexpr const char* kNewCode = "BENCH";

fs::path Faktury(const fs::path& root) {
    return DemoYearFolder(root, kAgenda, kYear) / "VFaktury.dat";
}

// A copy of the year's VFaktury whose symbols are all integers.
fs::path CopyYear(const fs::path& source, const fs::path& target) {
    CopyDemoYear(source, target, kAgenda, kYear, {"VFaktury.dat"});
    TRawDb db(Faktury(target));
    db.Exec("UPDATE data SET VarSymbol = '7' WHERE VarSymbol = '' OR VarSymbol GLOB '*[^0-9]*'");
    return target;
}

// The raw side of one correction: the chunk's documents as the walk takes them, each updated in
// a transaction of its own.
class TRawCorrection {
public:
    TRawCorrection(const fs::path& root, const char* select, const char* update)
        : db_(Faktury(root)), select_(db_.Prepare(select)), update_(db_.Prepare(update)) {}

    long Run(const std::string& prefix) {
        std::string end = prefix;
        ++end.back();
        std::vector<sqlite3_int64> rows;
        sqlite3_bind_text(select_, 1, prefix.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(select_, 2, end.c_str(), -1, SQLITE_TRANSIENT);
        while (db_.Step(select_)) rows.push_back(sqlite3_column_int64(select_, 0));
        sqlite3_reset(select_);
        for (sqlite3_int64 row : rows) {
            db_.Exec("BEGIN IMMEDIATE");
            sqlite3_bind_int64(update_, 1, row);
            sqlite3_bind_int(update_, 2, static_cast<int>(prefix.size()) + 1);
            db_.Step(update_);
            sqlite3_reset(update_);
            db_.Exec("COMMIT");
        }
        return static_cast<long>(rows.size());
    }

private:
    TRawDb db_;
    sqlite3_stmt* select_;
    sqlite3_stmt* update_;
};

struct TSide {
    double Seconds = 0;
    long Flushes = 0, SqliteFlushes = 0;
    long Documents = 0;
    long Reads = 0, Writes = 0;  // system calls
};

struct TCorrection {
    const char* Name;
    const char* Select;  // ?1, ?2: the chunk's range of numbers
    const char* Update;  // ?1: the row; ?2: the first character after the prefix
    std::function<void(TMoneyS3Agenda&, const std::string&)> Program;
    const char* Compare;  // the columns both copies must hold alike
};

std::string Digest(const fs::path& root, const char* columns) {
    TRawDb db(Faktury(root));
    const std::string sql = std::string("SELECT group_concat(x, '|') FROM (SELECT ") + columns +
                            " AS x FROM data ORDER BY rowid)";
    return db.Text(sql.c_str());
}

bool Measure(const TCorrection& correction, const fs::path& source, const fs::path& work,
             size_t chunks) {
    const fs::path programRoot = CopyYear(source, work / (std::string(correction.Name) + "-p"));
    const fs::path rawRoot = CopyYear(source, work / (std::string(correction.Name) + "-r"));
    std::vector<std::string> prefixes = ChunkPrefixes(Faktury(programRoot), kChunkPrefix);
    if (chunks > 0 && prefixes.size() > chunks) prefixes.resize(chunks);

    TSide program, raw;
    {
        TSyncCount syncs;
        TMoneyS3Agenda agenda(programRoot.string(), kAgenda, kYear, nullptr);
        agenda.FTest = false;
        TRawCorrection rawLoop(rawRoot, correction.Select, correction.Update);
        for (size_t i = 0; i < prefixes.size(); ++i) {
            for (int turn = 0; turn < 2; ++turn) {
                const bool programTurn = (turn == 0) == (i % 2 == 0);
                syncs.Reset();
                const long flushes = SystemSyncs();
                const auto calls = SystemCalls();
                const auto start = std::chrono::steady_clock::now();
                if (programTurn) {
                    correction.Program(agenda, prefixes[i]);
                } else {
                    raw.Documents += rawLoop.Run(prefixes[i]);
                }
                TSide& side = programTurn ? program : raw;
                side.Seconds += Seconds(start);
                side.SqliteFlushes += syncs.Flushes();
                side.Flushes += SystemSyncs() - flushes;
                const auto after = SystemCalls();
                side.Reads += after.first - calls.first;
                side.Writes += after.second - calls.second;
            }
        }
    }
    const bool same =
        Digest(programRoot, correction.Compare) == Digest(rawRoot, correction.Compare);
    const double ratio = program.Seconds / raw.Seconds;
    const long flushBound = raw.Flushes + raw.Documents;
    std::printf(
        "%-18s %zu chunks, %ld documents: program %7.2f s %6ld flushes (%ld SQLite) %ld reads %ld "
        "writes | raw loop %7.2f s %6ld flushes (%ld SQLite) %ld reads %ld writes | time ratio "
        "%.2f (goal %.1f) %s, flushes %.2f, at most the raw loop's plus one a document (%ld) "
        "%s%s\n",
        correction.Name, prefixes.size(), raw.Documents, program.Seconds, program.Flushes,
        program.SqliteFlushes, program.Reads, program.Writes, raw.Seconds, raw.Flushes,
        raw.SqliteFlushes, raw.Reads, raw.Writes, ratio, kBound, ratio <= kBound ? "OK" : "OVER",
        static_cast<double>(program.Flushes) / static_cast<double>(raw.Flushes), flushBound,
        program.Flushes <= flushBound ? "OK" : "OVER", same ? "" : " (COPIES DIFFER)");
    return same && ratio <= kBound && program.Flushes <= flushBound;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const fs::path source = argc > 1 ? fs::path(argv[1]) : fs::path(kDefaultRoot);
        const size_t chunks = argc > 2 ? std::stoul(argv[2]) : kDefaultChunks;
        EnsureDemoTree(source, kInvoices);
        const fs::path work =
            argc > 3 ? fs::path(argv[3])
                     : source.parent_path() /
                           (source.filename().string() + ".opravy-" + std::to_string(::getpid()));
        const TRemoveOnExit removeWork(work);

        const TCorrection corrections[] = {
            {"oprava-faktury",
             "SELECT rowid FROM data WHERE Doklad >= ?1 AND Doklad < ?2 AND NOT FlagDel "
             "ORDER BY Doklad, rowid",
             "UPDATE data SET PredKontac = 'BENCH' WHERE rowid = ?1 AND ?2 > 0",
             [](TMoneyS3Agenda& agenda, const std::string& prefix) {
                 TOpravaDobropisuData data;
                 data.Filter.FPrefixAllow = prefix;
                 data.ZmenaPredkontace = true;
                 data.NovaPredkontace = kNewCode;
                 CheckOpravaFaktury(data);
                 agenda.OpravaFaktury(data.Filter, data);
             },
             "PredKontac"},
            {"oprava-vs-faktury",
             "SELECT rowid FROM data WHERE Doklad >= ?1 AND Doklad < ?2 AND NOT FlagDel "
             "AND CObjednavk = '' ORDER BY Doklad, rowid",
             "UPDATE data SET CObjednavk = VarSymbol, VarSymbol = substr(Doklad, ?2, 20) "
             "WHERE rowid = ?1",
             [](TMoneyS3Agenda& agenda, const std::string& prefix) {
                 TOpravaVSFakturyData data;
                 data.Filter.FPrefixAllow = prefix;
                 CheckOpravaVSFaktury(data);
                 agenda.OpravaVSFaktury(data.Filter);
             },
             "CObjednavk || ',' || VarSymbol"},
        };
        bool ok = true;
        for (const TCorrection& correction : corrections)
            ok = Measure(correction, source, work, chunks) && ok;
        return ok ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_opravy: %s\n", error.what());
        return 2;
    }
}
