// A real record change of 100,000 rows found by key in a 1,000,000-row table, against a raw
// SQLite loop doing the same seeks and single-row updates with the engine's settings (WAL,
// synchronous=FULL, one transaction per row), measured in the same run.
//
// Each side works on its own copy of the table. The changes (every tenth row, in a scattered
// order, each with a new Popis and Cislo) go in chunks of 5,000 rows; the program changes a
// chunk through ZmenaZaznamu, the raw loop the same chunk, and the two take turns (which goes
// first alternates), so that both meet the same state of the shared disk. At the end both
// copies must hold the same values. Prints the rows changed, rows per second for both sides and
// the ratio program / raw (goal 1.1).
//
// Usage: bench_zmena_zaznamu [source root]  (default /work/benchdata/zmena-1m; created when
//                                           missing)
//        [work folder]                      (default beside the source root; the same disk)

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "bench/RawSqlite.h"
#include "engine/TableFile.h"
#include "engine/TableFileWriter.h"
#include "log/LogTerm.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/dm_MoneyS3.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultRoot = "/work/benchdata/zmena-1m";
constexpr const char* kAgenda = "NOVAK";
constexpr const char* kYear = "2026";
constexpr int kRows = 1000000;
constexpr int kChanges = 100000;
constexpr int kChunk = 5000;
constexpr double kBound = 1.1;

fs::path TableFile(const fs::path& root) {
    return root / (std::string("Agenda.") + kAgenda) / (std::string("Rok.") + kYear) / "Zmeny.dat";
}

std::string Key(int row) {
    char text[16];
    std::snprintf(text, sizeof text, "K%07d", row);
    return text;
}

void EnsureTable(const fs::path& root) {
    const fs::path file = TableFile(root);
    if (fs::exists(file)) return;
    std::printf("creating %s (%d rows)\n", file.c_str(), kRows);
    fs::create_directories(file.parent_path());
    const fs::path partial = file.string() + ".partial";
    TTableDef def;
    def.Fields = {{"Kod", 'C', 10}, {"Popis", 'C', 30}, {"Cislo", 'L', 4}, {"Poznamka", 'C', 40}};
    def.Indexes = {{{"Kod"}}, {{"Cislo"}}};
    CreateTableFile(partial, def);
    {
        TTableFileWriter writer(partial);
        for (int i = 0; i < kRows; ++i)
            writer.AddRow({Variant(Key(i)), Variant("řádek " + std::to_string(i)), Variant(i),
                           Variant("beze změny")});
        writer.Commit();
    }
    fs::rename(partial, file);
}

fs::path CopyTable(const fs::path& source, const fs::path& target) {
    fs::remove_all(target);
    fs::create_directories(TableFile(target).parent_path());
    fs::copy_file(TableFile(source), TableFile(target));
    return target;
}

// One change: the key of the row and its new values.
struct TChange {
    std::string Kod, Popis;
    int Cislo;
};

// Every tenth row, in a scattered order (a stride coprime to the count), so that the seeks jump
// about the index as the rows of a spreadsheet do.
std::vector<TChange> Changes() {
    std::vector<TChange> changes;
    for (int i = 0; i < kChanges; ++i) {
        const int row = static_cast<int>((static_cast<long long>(i) * 7919) % kChanges) * 10;
        changes.push_back({Key(row), "změna " + std::to_string(row), row + 7});
    }
    return changes;
}

// The raw side: for each change the first row of its key in index order, then that row updated
// in its own transaction.
class TRawChange {
public:
    explicit TRawChange(const fs::path& root) : db_(TableFile(root)) {
        seek_ = db_.Prepare("SELECT rowid FROM data WHERE Kod = ?1 ORDER BY Kod, rowid LIMIT 1");
        update_ = db_.Prepare("UPDATE data SET Popis = ?1, Cislo = ?2 WHERE rowid = ?3");
    }

    long Run(const std::vector<TChange>& changes, size_t from, size_t to) {
        long found = 0;
        for (size_t i = from; i < to; ++i) {
            const TChange& change = changes[i];
            sqlite3_bind_text(seek_, 1, change.Kod.c_str(), -1, SQLITE_TRANSIENT);
            const bool hit = db_.Step(seek_);
            const sqlite3_int64 row = hit ? sqlite3_column_int64(seek_, 0) : 0;
            sqlite3_reset(seek_);
            if (!hit) continue;
            ++found;
            db_.Exec("BEGIN IMMEDIATE");
            sqlite3_bind_text(update_, 1, change.Popis.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(update_, 2, change.Cislo);
            sqlite3_bind_int64(update_, 3, row);
            db_.Step(update_);
            sqlite3_reset(update_);
            db_.Exec("COMMIT");
        }
        return found;
    }

private:
    TRawDb db_;
    sqlite3_stmt* seek_ = nullptr;
    sqlite3_stmt* update_ = nullptr;
};

// The columns of one chunk as the grid hands them over: the key column and two value columns.
struct TChunkColumns {
    TStringsArray Keys{{"Kod"}};
    TStringsArray Values{{"Popis"}, {"Cislo"}};
};

TChunkColumns Columns(const std::vector<TChange>& changes, size_t from, size_t to) {
    TChunkColumns columns;
    for (size_t i = from; i < to; ++i) {
        columns.Keys[0].push_back(changes[i].Kod);
        columns.Values[0].push_back(changes[i].Popis);
        columns.Values[1].push_back(std::to_string(changes[i].Cislo));
    }
    return columns;
}

// What both sides must agree on: the changed rows and a digest of their values.
std::string Digest(const fs::path& root) {
    TRawDb db(TableFile(root));
    return db.Text(
        "SELECT count(*) || ' changed, sum ' || total(Cislo) || ', length ' || "
        "total(length(Popis)) "
        "FROM data WHERE Popis LIKE 'změna %'");
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const fs::path source = argc > 1 ? fs::path(argv[1]) : fs::path(kDefaultRoot);
        EnsureTable(source);
        const fs::path work =
            argc > 2 ? fs::path(argv[2])
                     : source.parent_path() /
                           (source.filename().string() + ".zmena-" + std::to_string(::getpid()));
        const TRemoveOnExit removeWork(work);
        const fs::path programRoot = CopyTable(source, work / "program");
        const fs::path rawRoot = CopyTable(source, work / "raw");
        const std::vector<TChange> changes = Changes();

        // The program as the window runs it: the data module's log (stored configuration, file
        // "NUL", no pane) and a real run.
        TMoneyS3DM dm;
        TMoneyS3Agenda agenda(programRoot.string(), kAgenda, kYear, &dm.Log());
        agenda.FTest = false;
        TRawChange raw(rawRoot);

        double programSeconds = 0, rawSeconds = 0;
        long rawFound = 0;
        size_t chunks = 0;
        for (size_t from = 0; from < changes.size(); from += kChunk, ++chunks) {
            const size_t to = std::min(changes.size(), from + kChunk);
            const TChunkColumns columns = Columns(changes, from, to);
            for (int turn = 0; turn < 2; ++turn) {
                const auto start = std::chrono::steady_clock::now();
                if ((turn == 0) == (chunks % 2 == 0)) {
                    agenda.ZmenaZaznamu("Zmeny", true, columns.Keys, columns.Values);
                    programSeconds += Seconds(start);
                } else {
                    rawFound += raw.Run(changes, from, to);
                    rawSeconds += Seconds(start);
                }
            }
        }

        const std::string programDigest = Digest(programRoot);
        const std::string rawDigest = Digest(rawRoot);
        const bool same = programDigest == rawDigest;
        std::printf("%zu chunks; program: %s; raw: %s%s\n", chunks, programDigest.c_str(),
                    rawDigest.c_str(), same ? " (same)" : " (DIFFERENT)");
        std::printf("program  %8.2f s  %8.0f rows/s\n", programSeconds, kChanges / programSeconds);
        std::printf("raw loop %8.2f s  %8.0f rows/s (%ld found)\n", rawSeconds,
                    kChanges / rawSeconds, rawFound);
        const double ratio = programSeconds / rawSeconds;
        std::printf("ratio program / raw: %.2f (goal %.1f) %s\n", ratio, kBound,
                    ratio <= kBound ? "OK" : "OVER");
        return same && ratio <= kBound ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_zmena_zaznamu: %s\n", error.what());
        return 2;
    }
}
