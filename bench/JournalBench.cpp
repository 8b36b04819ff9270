// What the run journal costs a real run: the deletion (VymazaniFaktur) of the issued invoices of
// a 100,000-invoice demo year with their journal rows, three times in the same run on copies of
// the year: without the journal, with the journal as the program keeps it by default (each
// change appended to the run's pending file before its row is written, handed to the system but
// not flushed) and with every change flushed (the journal's FULL mode).
//
// The documents are taken in chunks by the first eight characters of their numbers; the three
// sides delete a chunk each in turn (the order rotates), so that all meet the same state of the
// shared disk, whose flush times swing from one minute to the next. Prints the seconds of each
// side and the ratios against the run without the journal (goal: the default at most 1.2).
//
// Usage: bench_journal [source root]  (default /work/benchdata/demo-100k; created when missing)
//        [work folder]                (default beside the source root; the same disk)
//        [chunks]                     (default all: how many chunks to delete)

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "bench/DemoTree.h"
#include "bench/RawSqlite.h"
#include "journal/RunJournal.h"
#include "log/LogTerm.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/dm_MoneyS3.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultRoot = "/work/benchdata/demo-100k";
constexpr const char* kAgenda = "NOVAK";
constexpr const char* kYear = "2026";
constexpr int kInvoices = 100000;
constexpr int kChunkPrefix = 8;
constexpr double kBound = 1.2;

fs::path YearFolder(const fs::path& root) {
    return DemoYearFolder(root, kAgenda, kYear);
}

// A copy of the two tables the deletion touches, in a tree of its own (whose agenda folder then
// holds the journal).
fs::path CopyYear(const fs::path& source, const fs::path& target) {
    return CopyDemoYear(source, target, kAgenda, kYear, {"VFaktury.dat", "UcDenik.dat"});
}

struct TSide {
    const char* Name;
    TMoneyS3Agenda::TRunJournalMode Mode;
    fs::path Root;
    double Seconds = 0;
};

}  // namespace

int main(int argc, char** argv) {
    try {
        const fs::path source = argc > 1 ? fs::path(argv[1]) : fs::path(kDefaultRoot);
        EnsureDemoTree(source, kInvoices);
        const fs::path work =
            argc > 2 ? fs::path(argv[2])
                     : source.parent_path() /
                           (source.filename().string() + ".journal-" + std::to_string(::getpid()));
        const TRemoveOnExit removeWork(work);
        std::vector<TSide> sides = {{"without journal", TMoneyS3Agenda::rjOff, {}},
                                    {"journal default", TMoneyS3Agenda::rjNormal, {}},
                                    {"journal flushed", TMoneyS3Agenda::rjFull, {}}};
        for (size_t i = 0; i < sides.size(); ++i)
            sides[i].Root = CopyYear(source, work / ("side" + std::to_string(i)));
        std::vector<std::string> prefixes =
            ChunkPrefixes(YearFolder(sides[0].Root) / "VFaktury.dat", kChunkPrefix);
        if (argc > 3) prefixes.resize(std::min(prefixes.size(), size_t(std::stoul(argv[3]))));

        TMoneyS3DM dm;
        for (size_t i = 0; i < prefixes.size(); ++i) {
            TFakturyFilter filter;
            filter.FPrefixAllow = prefixes[i];
            for (size_t turn = 0; turn < sides.size(); ++turn) {
                TSide& side = sides[(i + turn) % sides.size()];
                TMoneyS3Agenda agenda(side.Root.string(), kAgenda, kYear, &dm.Log());
                agenda.FRunJournal = side.Mode;
                const auto start = std::chrono::steady_clock::now();
                agenda.VymazaniFaktur(filter);
                side.Seconds += Seconds(start);
            }
        }

        long entries = 0;
        {
            TMoneyS3Agenda agenda(sides[1].Root.string(), kAgenda, kYear, nullptr);
            for (const TJournalRun& run : agenda.UndoRuns()) entries += run.Rows;
        }
        std::printf("%zu chunks, %ld rows marked (journal entries)\n", prefixes.size(), entries);
        for (const TSide& side : sides)
            std::printf("%s %8.2f s  %6.0f us per row  ratio %.3f\n", side.Name, side.Seconds,
                        side.Seconds / std::max(entries, 1L) * 1e6,
                        side.Seconds / sides[0].Seconds);
        const double ratio = sides[1].Seconds / sides[0].Seconds;
        std::printf("journal cost (the default): %+.1f %% (goal at most %+.0f %%) %s\n",
                    (ratio - 1) * 100, (kBound - 1) * 100, ratio <= kBound ? "OK" : "OVER");
        std::printf("journal cost (every change flushed): %+.1f %%\n",
                    (sides[2].Seconds / sides[0].Seconds - 1) * 100);
        return ratio <= kBound ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_journal: %s\n", error.what());
        return 2;
    }
}
