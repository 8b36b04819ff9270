// What the change list (--changes) costs a test run: the test run of the deletion of every
// issued invoice of a 100,000-invoice demo year (each invoice and each of its accounting-journal
// rows one change: the run with the most changes per document walked), without the list and
// with it, in the same process on the same tree (a test run writes nothing, so both read the
// same files). The two take turns for a number of rounds (which goes first alternates), so that
// both meet the same state of the shared disk and cache. Prints both times, the entries listed,
// the ratio with / without and OK or OVER against the goal of 1.2.
//
// Usage: bench_change_list [--invoices N] [--root FOLDER] [--rounds R]
//   --invoices  invoices per year of the demo tree (100000; a smaller number for a quick run)
//   --root      the demo tree (default /work/benchdata/demo-100k, or demo-N for another N;
//               created when missing)
//   --rounds    turns of each side (default 2)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/Exception.h"
#include "bench/DemoTree.h"
#include "bench/RawSqlite.h"
#include "ops/ChangeList.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/dm_MoneyS3.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kAgenda = "NOVAK";
constexpr const char* kYear = "2026";
constexpr int kInvoices = 100000;
constexpr double kGoal = 1.2;

}  // namespace

int main(int argc, char** argv) {
    try {
        int invoices = kInvoices;
        int rounds = 2;
        fs::path source;
        for (int i = 1; i < argc; i += 2) {
            if (i + 1 == argc) throw Exception(std::string("option without value ") + argv[i]);
            if (std::strcmp(argv[i], "--invoices") == 0)
                invoices = std::atoi(argv[i + 1]);
            else if (std::strcmp(argv[i], "--root") == 0)
                source = argv[i + 1];
            else if (std::strcmp(argv[i], "--rounds") == 0)
                rounds = std::atoi(argv[i + 1]);
            else
                throw Exception(std::string("unknown option ") + argv[i]);
        }
        if (invoices <= 0 || rounds <= 0)
            throw Exception("--invoices and --rounds need a positive number");
        if (source.empty())
            source = invoices == kInvoices
                         ? fs::path("/work/benchdata/demo-100k")
                         : fs::path("/work/benchdata/demo-" + std::to_string(invoices));
        EnsureDemoTree(source, invoices);

        // The program as the window runs it: the data module's log (no pane).
        TMoneyS3DM dm;
        TMoneyS3Agenda agenda(source.string(), kAgenda, kYear, &dm.Log());
        agenda.FTest = true;
        const TFakturyFilter all;
        double without = 0, with = 0;
        std::size_t entries = 0;
        for (int round = 0; round < rounds; ++round) {
            for (int turn = 0; turn < 2; ++turn) {
                const bool listed = (round + turn) % 2 == 1;
                TChangeList list;
                agenda.FChangeList = listed ? &list : nullptr;
                const auto start = std::chrono::steady_clock::now();
                agenda.VymazaniFaktur(all);
                const double seconds = Seconds(start);
                (listed ? with : without) += seconds;
                if (listed) entries = list.Size();
                std::printf("  round %d, %-14s %8.2f s\n", round + 1,
                            listed ? "with the list" : "without", seconds);
            }
        }
        agenda.FChangeList = nullptr;
        const double ratio = with / without;
        std::printf("test run of vymazani-faktur on %s (%d invoices per year), %d rounds\n",
                    source.c_str(), invoices, rounds);
        std::printf("  without --changes %8.2f s\n", without);
        std::printf("  with --changes    %8.2f s  (%zu entries)\n", with, entries);
        std::printf("  ratio with / without: %.2f (goal %.1f) %s\n", ratio, kGoal,
                    ratio <= kGoal ? "OK" : "OVER");
        return ratio <= kGoal ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_change_list: %s\n", error.what());
        return 2;
    }
}
