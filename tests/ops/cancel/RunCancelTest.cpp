// A run's progress and cancel channel: the walk counts what it sees and selects, and a cancel
// asked for from another thread stops the run between two documents, with the report naming
// exactly the documents done. Built apart from the other agenda tests, so that the
// ThreadSanitizer build runs just these.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "base/Format.h"
#include "contract/ReadSnapshots.h"
#include "ops/ExportFaktur.h"
#include "ops/RunProgress.h"
#include "ops/VymazaniFaktur.h"
#include "tests/base/SqlColumn.h"
#include "tests/ops/AgendaFixture.h"

namespace {

// The report lines "number;amount" of a deletion.
std::set<std::string> ReportedNumbers(const std::vector<std::string>& lines) {
    std::set<std::string> numbers;
    for (const std::string& line : lines)
        if (line.find(';') != std::string::npos) numbers.insert(line.substr(0, line.find(';')));
    return numbers;
}

std::string YearFile(const TAgendaTree& tree, const std::string& table) {
    return (tree.Root() / (std::string("Agenda.") + kDemoAgenda) /
            (std::string("Rok.") + kDemoYear) / (table + ".dat"))
        .string();
}

}  // namespace

TEST(RunProgress, CountsTheRowsSeenAndTheDocumentsSelected) {
    TAgendaTree tree;
    TRunProgress progress;
    TFakturyFilter filter;
    filter.FPrefixAllow = "FV";
    EXPECT_TRUE(
        RunWithProgress(tree.Agenda(), progress, [&] { tree.Agenda().ExportFaktur(filter); }));
    // FV001, FV002, FV003, FV004, FV005 and FVX1 are looked at; the engine passes over FV002's
    // deleted twin and ends the walk at the prefix's end by itself (the filter's condition), so
    // neither the twin nor FW001 is looked at.
    EXPECT_EQ(progress.Selected(), 6);
    EXPECT_EQ(progress.Seen(), 6);
    EXPECT_EQ(tree.LogLines().back(), "Nalezeno: 6");
    EXPECT_EQ(tree.Agenda().FProgress, nullptr);
}

TEST(RunProgress, ACancelAskedBeforeTheRunStopsItBeforeItsFirstDocument) {
    TAgendaTree tree(kDemoYear);
    const std::string faktury = YearFile(tree, "VFaktury");
    const std::string before = FileBytes(faktury);
    TRunProgress progress;
    progress.RequestCancel();
    EXPECT_FALSE(RunWithProgress(tree.Agenda(), progress,
                                 [&] { tree.Agenda().VymazaniFaktur(TFakturyFilter()); }));
    EXPECT_EQ(tree.LogLines(), std::vector<std::string>{"Přerušeno uživatelem po 0 dokladech"});
    EXPECT_EQ(FileBytes(faktury), before);
}

// The run goes on a thread of its own, the cancel comes from this one while the run waits
// between two documents: the report and the table agree on exactly the invoices done.
TEST(RunProgress, ACancelFromAnotherThreadStopsADeletionBetweenTwoDocuments) {
    TAgendaTree tree(kDemoYear);
    const std::string faktury = YearFile(tree, "VFaktury");
    // As "rowid;Doklad": a number may also have a deleted twin.
    const char* const kDeleted = "SELECT rowid || ';' || Doklad FROM data WHERE FlagDel <> 0";
    const std::vector<std::string> before = SqlColumn(faktury, kDeleted);
    const std::set<std::string> deletedBefore(before.begin(), before.end());
    constexpr int kDone = 7;

    TRunProgress progress;
    std::mutex lock;
    std::condition_variable changed;
    bool reached = false;
    // Before the document after the seventh, the run says so and waits for the cancel.
    tree.Agenda().FBetweenDocuments = [&] {
        if (progress.Selected() != kDone) return;
        EndReadSnapshots();  // the run waits here
        std::unique_lock guard(lock);
        reached = true;
        changed.notify_all();
        changed.wait(guard, [&] { return progress.CancelRequested(); });
    };
    std::atomic<bool> ended{true};
    std::thread run([&] {
        ended = RunWithProgress(tree.Agenda(), progress,
                                [&] { tree.Agenda().VymazaniFaktur(TFakturyFilter()); });
    });
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return reached; });
        progress.RequestCancel();
        changed.notify_all();
    }
    run.join();

    EXPECT_FALSE(ended);
    const std::vector<std::string> lines = tree.LogLines();
    ASSERT_EQ(lines.size(), kDone + 1u);
    EXPECT_EQ(lines.back(), Format("Přerušeno uživatelem po %d dokladech", {kDone}));
    std::set<std::string> marked;
    for (const std::string& row : SqlColumn(faktury, kDeleted))
        if (!deletedBefore.count(row)) marked.insert(row.substr(row.find(';') + 1));
    EXPECT_EQ(marked, ReportedNumbers(lines));
    EXPECT_EQ(marked.size(), static_cast<size_t>(kDone));
    EXPECT_EQ(IntegrityCheck(faktury), "ok");
    EXPECT_EQ(IntegrityCheck(YearFile(tree, "UcDenik")), "ok");
}
