// The invoice walk over the 1,000,000-invoice demo year, against a raw SQLite scan under the
// same condition, in the same order, reading the same columns, measured in the same run:
//   1. the default filter: every live row in the table's own order (row numbers); SQLite judges
//      FlagDel on both sides, and the walk reads no column of the rows it yields (the engine
//      settles the deleted flag for certain; with invoices and credit notes both allowed the
//      kind decides nothing), so the raw scan reads the row number of the live rows;
//   2. an allowed prefix: in document-number order from the prefix on; SQLite judges the
//      prefix and FlagDel, both settled for certain, so the raw scan reads the row number of
//      the live rows with the prefix (the walk's engine reads Doklad besides, to place its
//      next batch: that is the walk's own cost);
//   3. a variable-symbol range (1 to 1, as `oprava-faktury --vs-from 1 --vs-to 1`): SQLite
//      judges FlagDel and the symbol as CAST makes it an integer, which the walk's reader
//      judges again (CAST takes "99A" for 99, the reader no number): the raw scan reads the
//      row number and VarSymbol of the live rows whose symbol as an integer is in the range.
// Each side reads the columns the filter reads, no more: the dataset reads a column only when
// the filter asks for it, and the walk leaves out the tests the engine settles for certain.
// The walk hands the part of the filter the engine can judge (the deleted flag, the kind, the
// symbol range, the prefix) to SQLite as its walk condition; the raw scan's condition is the
// plain one a developer would write (`NOT FlagDel`, `CAST(...) BETWEEN`), which the walk's
// must not beat by judging less. The goal is walk <= 1.3 x raw scan; walk and scan take turns
// and each keeps its median of three (the machine may be shared: the ratio is what counts).
//
// Usage: bench_agenda_walk [root]  (default /work/benchdata/demo-1m; created when missing)

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "bench/DemoTree.h"
#include "money/DBMoney.h"
#include "ops/MoneyS3Agenda.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultRoot = "/work/benchdata/demo-1m";
constexpr const char* kAgenda = "NOVAK";
constexpr const char* kYear = "2025";
constexpr int kInvoices = 1000000;
constexpr int kRepeats = 3;
constexpr double kBound = 1.3;

struct TRun {
    double Seconds = 0;
    long Rows = 0;
};

double Seconds(const std::function<long()>& work, long& rows) {
    const auto start = std::chrono::steady_clock::now();
    rows = work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The walk and the raw scan take turns, so that both see the same load of the shared machine;
// each keeps its median time.
void Compare(const std::function<long()>& walk, const std::function<long()>& raw, TRun& walkMedian,
             TRun& rawMedian) {
    std::vector<TRun> walks, raws;
    for (int i = 0; i < kRepeats; ++i) {
        TRun r;
        r.Seconds = Seconds(raw, r.Rows);
        raws.push_back(r);
        TRun w;
        w.Seconds = Seconds(walk, w.Rows);
        walks.push_back(w);
    }
    const auto median = [](std::vector<TRun>& runs) {
        std::sort(runs.begin(), runs.end(),
                  [](const TRun& a, const TRun& b) { return a.Seconds < b.Seconds; });
        return runs[runs.size() / 2];
    };
    walkMedian = median(walks);
    rawMedian = median(raws);
}

class TRawScan {
public:
    explicit TRawScan(const fs::path& file) {
        // The engine's own connection settings, so that both sides read the file alike: one
        // thread per connection (no locking of SQLite's mutex around every call, which cost
        // the raw scan about a tenth of its instructions), the same cache, no mapping.
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            throw Exception("cannot open " + file.string());
        sqlite3_exec(db_, "PRAGMA cache_size=-16384; PRAGMA mmap_size=0", nullptr, nullptr,
                     nullptr);
    }
    ~TRawScan() { sqlite3_close(db_); }
    TRawScan(const TRawScan&) = delete;
    TRawScan& operator=(const TRawScan&) = delete;

    // Rows that `sql` yields, every selected column of each read; `texts` are bound to ?1,
    // ?2, ... in order.
    long Scan(const std::string& sql, const std::vector<std::string>& texts = {}) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw Exception(std::string("prepare: ") + sqlite3_errmsg(db_));
        for (size_t i = 0; i < texts.size(); ++i)
            sqlite3_bind_text(statement, static_cast<int>(i) + 1, texts[i].c_str(), -1,
                              SQLITE_TRANSIENT);
        const int columns = sqlite3_column_count(statement);
        long rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < columns; ++c) ReadColumn(statement, c);
        }
        sqlite3_finalize(statement);
        return rows;
    }

    std::uint64_t Sink() const { return sink_; }

private:
    void ReadColumn(sqlite3_stmt* statement, int c) {
        switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER:
                sink_ += static_cast<std::uint64_t>(sqlite3_column_int64(statement, c));
                break;
            case SQLITE_FLOAT:
                sink_ += static_cast<std::uint64_t>(sqlite3_column_double(statement, c));
                break;
            case SQLITE_TEXT: {
                // The text is decoded and touched, not copied: the cheapest honest read.
                const auto* text = sqlite3_column_text(statement, c);
                sink_ += static_cast<std::uint64_t>(sqlite3_column_bytes(statement, c)) + text[0];
                break;
            }
            case SQLITE_BLOB:
                sink_ += static_cast<std::uint64_t>(sqlite3_column_bytes(statement, c));
                break;
            default:
                break;
        }
    }

    sqlite3* db_ = nullptr;
    std::uint64_t sink_ = 0;
};

long Walk(const TMoneyS3Agenda& agenda, const TFakturyFilter& filter) {
    auto table = agenda.OpenAgendaTable("VFaktury", agenda.FRok);
    table->Open();
    long rows = 0;
    int position = -1;
    while (agenda.NextDocument(*table, filter, position)) ++rows;
    return rows;
}

bool Report(const char* name, const TRun& walk, const TRun& raw) {
    const double ratio = walk.Seconds / raw.Seconds;
    std::printf(
        "%-16s walk %8.3f s (%ld rows yielded)  raw scan %8.3f s (%ld rows)  "
        "ratio %.2f (goal %.1f) %s\n",
        name, walk.Seconds, walk.Rows, raw.Seconds, raw.Rows, ratio, kBound,
        ratio <= kBound ? "OK" : "OVER");
    return ratio <= kBound;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::path(kDefaultRoot);
        EnsureDemoTree(root, kInvoices);
        const TMoneyS3Agenda agenda(root.string(), kAgenda, kYear, nullptr);
        const fs::path file = agenda.OpenAgendaTable("VFaktury", kYear)->FileName();
        const fs::path dat = fs::path(file).replace_extension(".dat");
        TRawScan raw(dat);

        // The prefix of the invoice series ("FV" and the year), most of the year's rows; the
        // first text past every text with the prefix ends the raw scan's range.
        const std::string prefix = "FV" + std::string(kYear);
        std::string pastPrefix = prefix;
        ++pastPrefix.back();
        TFakturyFilter byDefault;
        TFakturyFilter byPrefix;
        byPrefix.FPrefixAllow = prefix;
        TFakturyFilter bySymbol;
        bySymbol.FVSAll = false;
        bySymbol.FVSFrom = 1;
        bySymbol.FVSTo = 1;

        TRun walkAll, rawAll;
        Compare([&] { return Walk(agenda, byDefault); },
                [&] {
                    return raw.Scan(
                        "SELECT \"_RowNumber_\" FROM \"data\" WHERE NOT \"FlagDel\" ORDER BY "
                        "\"_RowNumber_\"");
                },
                walkAll, rawAll);
        const bool allOk = Report("default filter", walkAll, rawAll);

        TRun walkPrefix, rawPrefix;
        Compare([&] { return Walk(agenda, byPrefix); },
                [&] {
                    return raw.Scan(
                        "SELECT \"_RowNumber_\" FROM \"data\" "
                        "WHERE \"Doklad\" >= ?1 AND \"Doklad\" < ?2 AND NOT \"FlagDel\" "
                        "ORDER BY \"Doklad\", \"_RowNumber_\"",
                        {prefix, pastPrefix});
                },
                walkPrefix, rawPrefix);
        const bool prefixOk = Report(("prefix " + prefix).c_str(), walkPrefix, rawPrefix);

        TRun walkSymbol, rawSymbol;
        Compare([&] { return Walk(agenda, bySymbol); },
                [&] {
                    return raw.Scan(
                        "SELECT \"_RowNumber_\", \"VarSymbol\" FROM \"data\" "
                        "WHERE NOT \"FlagDel\" AND CAST(\"VarSymbol\" AS INTEGER) BETWEEN 1 AND 1 "
                        "ORDER BY \"_RowNumber_\"");
                },
                walkSymbol, rawSymbol);
        const bool symbolOk = Report("symbol 1 to 1", walkSymbol, rawSymbol);

        std::printf("(sink %llu)\n", static_cast<unsigned long long>(raw.Sink()));
        return allOk && prefixOk && symbolOk ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_agenda_walk: %s\n", e.what());
        return 2;
    }
}
