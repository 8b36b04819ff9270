// Commit groups: the rows of one document committed one by one, seen by everyone at once, and
// flushed to the disk once per file when the outermost group ends.

#include "EngineFixture.h"
#include "bench/SyncCount.h"
#include "contract/CommitGroup.h"

namespace {

class CommitGroupTest : public EngineTest {
protected:
    // A second table file beside the first.
    std::shared_ptr<IBFTable7> OpenOther() {
        const std::string file = (FFolder.Path() / "Uhrady.dat").string();
        if (!std::filesystem::exists(file)) CreateTableFile(file, InvoiceDef());
        auto table = NewSqliteTable();
        table->SetTablePath(file);
        EXPECT_EQ(table->ActivateTable(Variant(file)), bsOk);
        return table;
    }
};

TEST_F(CommitGroupTest, RowsAreSeenAtOnceAndFlushedOncePerFileWhenTheGroupEnds) {
    TSyncCount syncs;
    auto invoices = Open("Doklad");
    auto notes = Open("Doklad");
    auto payments = OpenOther();
    Insert(*invoices, "A", 1);  // the file in WAL mode before the group
    Insert(*payments, "P0", 0);

    syncs.Reset();
    BeginCommitGroup();
    BeginCommitGroup();  // nested: only the outermost end flushes
    Insert(*invoices, "B", 2);
    Insert(*notes, "C", 3);
    Insert(*payments, "P1", 1);
    Insert(*payments, "P2", 2);
    EXPECT_EQ(syncs.Flushes(), 0);
    // Committed: another object on the file reads the rows before any flush.
    auto reader = Open("Doklad");
    EXPECT_EQ(Walk(*reader), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(EndCommitGroup(), "");
    EXPECT_EQ(syncs.Flushes(), 0);
    EXPECT_EQ(EndCommitGroup(), "");
    // Two files: two flushes, although two objects wrote the first.
    EXPECT_EQ(syncs.Flushes(), 2);

    // Outside a group every commit is flushed at once again.
    syncs.Reset();
    Insert(*invoices, "D", 4);
    Insert(*payments, "P3", 3);
    EXPECT_EQ(syncs.Flushes(), 2);
}

TEST_F(CommitGroupTest, AnObjectClosedInsideTheGroupIsFlushedAsItCloses) {
    TSyncCount syncs;
    auto invoices = Open("Doklad");
    auto keep = Open("Doklad");  // keeps the file open, so that closing checkpoints nothing
    Insert(*invoices, "A", 1);
    syncs.Reset();
    BeginCommitGroup();
    Insert(*invoices, "B", 2);
    EXPECT_EQ(syncs.Flushes(), 0);
    invoices.reset();
    EXPECT_EQ(syncs.Flushes(), 1);
    EXPECT_EQ(EndCommitGroup(), "");
    EXPECT_EQ(syncs.Flushes(), 1);
    EXPECT_EQ(Walk(*keep), (std::vector<std::string>{"A", "B"}));
}

}  // namespace
