// The invoice walk over the 1,000,000-invoice demo year, against a raw SQLite scan of the same
// rows in the same order, measured in the same run:
//   1. the default filter: every row in the table's own order (row numbers);
//   2. an allowed prefix: from the first number not below the prefix, in document-number order,
//      up to and including the first row past the prefix.
// The raw scan reads every column of every row it passes, as the dataset's fetch does. The
// goal is walk <= 1.3 x raw scan; walk and scan take turns and each keeps its best of three.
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
// each keeps its best time.
void Compare(const std::function<long()>& walk, const std::function<long()>& raw, TRun& walkBest,
             TRun& rawBest) {
    for (int i = 0; i < kRepeats; ++i) {
        TRun r;
        r.Seconds = Seconds(raw, r.Rows);
        if (i == 0 || r.Seconds < rawBest.Seconds) rawBest = r;
        TRun w;
        w.Seconds = Seconds(walk, w.Rows);
        if (i == 0 || w.Seconds < walkBest.Seconds) walkBest = w;
    }
}

class TRawScan {
public:
    explicit TRawScan(const fs::path& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw Exception("cannot open " + file.string());
        // The engine's own connection settings, so that both sides read the file alike.
        sqlite3_exec(db_, "PRAGMA cache_size=-16384; PRAGMA mmap_size=0", nullptr, nullptr,
                     nullptr);
    }
    ~TRawScan() { sqlite3_close(db_); }
    TRawScan(const TRawScan&) = delete;
    TRawScan& operator=(const TRawScan&) = delete;

    // Rows read by `sql` (every column of each); with a prefix the scan ends on the first row
    // whose Doklad does not begin with it, that row included, as the walk does.
    long Scan(const std::string& sql, const std::string& prefix) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw Exception(std::string("prepare: ") + sqlite3_errmsg(db_));
        if (!prefix.empty()) sqlite3_bind_text(statement, 1, prefix.c_str(), -1, SQLITE_TRANSIENT);
        const int columns = sqlite3_column_count(statement);
        int doklad = -1;
        for (int c = 0; c < columns; ++c)
            if (std::string(sqlite3_column_name(statement, c)) == "Doklad") doklad = c;
        long rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < columns; ++c) ReadColumn(statement, c);
            if (!prefix.empty()) {
                const auto* text =
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, doklad));
                if (std::string(text ? text : "").rfind(prefix, 0) != 0) break;
            }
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
        "%-16s walk %8.3f s (%ld rows yielded)  raw scan %8.3f s (%ld rows read)  "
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

        // The prefix of the invoice series ("FV" and the year), most of the year's rows.
        const std::string prefix = "FV" + std::string(kYear);
        TFakturyFilter byDefault;
        TFakturyFilter byPrefix;
        byPrefix.FPrefixAllow = prefix;

        TRun walkAll, rawAll;
        Compare([&] { return Walk(agenda, byDefault); },
                [&] { return raw.Scan("SELECT * FROM \"data\" ORDER BY \"_RowNumber_\"", ""); },
                walkAll, rawAll);
        const bool allOk = Report("default filter", walkAll, rawAll);

        TRun walkPrefix, rawPrefix;
        Compare([&] { return Walk(agenda, byPrefix); },
                [&] {
                    return raw.Scan(
                        "SELECT * FROM \"data\" WHERE \"Doklad\" >= ?1 "
                        "ORDER BY \"Doklad\", \"_RowNumber_\"",
                        prefix);
                },
                walkPrefix, rawPrefix);
        const bool prefixOk = Report(("prefix " + prefix).c_str(), walkPrefix, rawPrefix);

        std::printf("(sink %llu)\n", static_cast<unsigned long long>(raw.Sink()));
        return allOk && prefixOk ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_agenda_walk: %s\n", e.what());
        return 2;
    }
}
