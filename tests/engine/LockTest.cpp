// Row and table locks between table objects and between processes; a writer killed mid-run.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "EngineFixture.h"
#include "engine/Sqlite.h"

namespace {

// A child process that runs `work` and ends; its parent talks to it through two pipes.
class TChild {
public:
    template <class Work>
    explicit TChild(Work work) {
        if (pipe(FToParent) != 0 || pipe(FToChild) != 0) throw std::runtime_error("pipe");
        FPid = fork();
        if (FPid == 0) {
            close(FToParent[0]);
            close(FToChild[1]);
            int code = 0;
            try {
                work(*this);
            } catch (...) {
                code = 1;
            }
            _exit(code);
        }
        close(FToParent[1]);
        close(FToChild[0]);
    }
    ~TChild() {
        if (FPid > 0) {
            kill(FPid, SIGKILL);
            Wait();
        }
    }
    // In the child.
    void Tell(char c) { (void)!write(FToParent[1], &c, 1); }
    void AwaitParent() {
        char c;
        (void)!read(FToChild[0], &c, 1);
    }
    // In the parent.
    char Await() {
        char c = 0;
        (void)!read(FToParent[0], &c, 1);
        return c;
    }
    void Release() { (void)!write(FToChild[1], "x", 1); }
    void Kill() { kill(FPid, SIGKILL); }
    int Wait() {
        int status = 0;
        if (FPid > 0) waitpid(FPid, &status, 0);
        FPid = -1;
        return status;
    }

private:
    pid_t FPid = -1;
    int FToParent[2] = {-1, -1};
    int FToChild[2] = {-1, -1};
};

}  // namespace

TEST_F(EngineTest, RowLocksHoldBetweenObjectsOfOneProcess) {
    auto first = Open("Doklad");
    auto second = Open("Doklad");
    Insert(*first, "A", 0);
    Insert(*first, "B", 0);
    first->MoveFirstRow();
    second->MoveFirstRow();
    ASSERT_EQ(first->LockRow(), bsOk);
    EXPECT_EQ(first->LockRow(), bsOk);  // its own lock again
    EXPECT_EQ(second->LockRow(), bsError);
    EXPECT_EQ(second->GetLastStatus(), bsError);
    // The locked row cannot be changed or deleted by the other; reads go on.
    second->PrepareUpdate();
    second->SetFieldValue("Cislo", Variant(5));
    EXPECT_EQ(second->WriteRow(), bsError);
    EXPECT_EQ(second->DeleteCurrentRow(), bsError);
    EXPECT_EQ(second->GetFieldValue("Doklad").AsText(), "A");
    second->MoveNextRow();
    EXPECT_EQ(second->LockRow(), bsOk);  // another row is free
    ASSERT_EQ(first->UnlockRow(), bsOk);
    second->MoveFirstRow();
    EXPECT_EQ(second->LockRow(), bsOk);
    // Closing drops every lock of the object.
    second->DeactivateTable();
    EXPECT_EQ(first->LockRow(), bsOk);
}

// Unlocking the last row held releases the table's byte with it in one call; unlocking one of
// two keeps the other row and the table's byte held.
TEST_F(EngineTest, UnlockingRowsReleasesTheTableOnlyWithTheLast) {
    auto mine = Open("Doklad");
    auto other = Open("Doklad");
    Insert(*mine, "A", 1);
    Insert(*mine, "B", 2);
    mine->MoveFirstRow();
    ASSERT_EQ(mine->LockRow(), bsOk);  // A
    mine->MoveNextRow();
    ASSERT_EQ(mine->LockRow(), bsOk);  // B
    ASSERT_EQ(mine->UnlockRow(), bsOk);
    EXPECT_EQ(other->LockTable(), bsError);
    other->MoveFirstRow();
    EXPECT_EQ(other->LockRow(), bsError);  // A is still held
    mine->MoveFirstRow();
    ASSERT_EQ(mine->UnlockRow(), bsOk);
    EXPECT_EQ(other->LockRow(), bsOk);
    ASSERT_EQ(other->UnlockRow(), bsOk);
    EXPECT_EQ(other->LockTable(), bsOk);
    EXPECT_EQ(mine->LockRow(), bsError);
    ASSERT_EQ(other->UnlockTable(), bsOk);
    EXPECT_EQ(mine->LockRow(), bsOk);
}

TEST_F(EngineTest, LockRowReadsTheRowAgainAsStored) {
    auto mine = Open("Doklad");
    auto other = Open("Doklad");
    Insert(*mine, "A", 1);
    Insert(*mine, "B", 2);
    mine->MoveFirstRow();
    other->MoveFirstRow();
    other->PrepareUpdate();
    other->SetFieldValue("Cislo", Variant(7));
    ASSERT_EQ(other->WriteRow(), bsOk);
    ASSERT_EQ(mine->LockRow(), bsOk);
    EXPECT_EQ(mine->GetFieldValue("Cislo").AsInteger(), 7);
    ASSERT_EQ(mine->UnlockRow(), bsOk);
    // A row deleted meanwhile: no lock, and the status says so.
    ASSERT_EQ(other->DeleteCurrentRow(), bsOk);
    EXPECT_EQ(mine->LockRow(), bsError);
    EXPECT_EQ(other->LockTable(), bsOk);  // a row lock left behind would keep it out
}

// However the cursor came to the row, a lock gives it as stored: unchanged when nothing was
// written since, and with the change when another table object wrote it after the cursor read it.
TEST_F(EngineTest, LockRowSeesEveryChangeSinceTheRowWasRead) {
    auto mine = Open("Doklad");
    auto other = Open("Doklad");
    for (int i = 0; i < 40; ++i) Insert(*mine, "A" + std::to_string(10 + i), i);
    struct TCase {
        const char* Name;
        std::function<void()> Position;
    };
    const TCase cases[] = {
        {"walk", [&] { mine->MoveFirstRow(); }},
        {"walk's later batch",
         [&] {
             mine->MoveFirstRow();
             for (int i = 0; i < 25; ++i) mine->MoveNextRow();
         }},
        {"seek", [&] { mine->SeekOneValue(Variant("A30")); }},
        {"seek and next",
         [&] {
             mine->SeekOneValue(Variant("A31"));
             mine->MoveNextRow();
         }},
    };
    int value = 100;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Position();
        const std::string doklad = mine->GetFieldValue("Doklad").AsText();
        const int64_t cislo = mine->GetFieldValue("Cislo").AsInteger();
        ASSERT_EQ(mine->LockRow(), bsOk);
        EXPECT_EQ(mine->GetFieldValue("Cislo").AsInteger(), cislo);
        ASSERT_EQ(mine->UnlockRow(), bsOk);

        ASSERT_EQ(other->SeekOneValue(Variant(doklad)), bsFound);
        ASSERT_EQ(other->LockRow(), bsOk);
        ASSERT_EQ(other->PrepareUpdate(), bsOk);
        other->SetFieldValue("Cislo", Variant(++value));
        ASSERT_EQ(other->WriteRow(), bsOk);
        ASSERT_EQ(other->UnlockRow(), bsOk);
        ASSERT_EQ(mine->LockRow(), bsOk);
        EXPECT_EQ(mine->GetFieldValue("Doklad").AsText(), doklad);
        EXPECT_EQ(mine->GetFieldValue("Cislo").AsInteger(), value);
        ASSERT_EQ(mine->UnlockRow(), bsOk);
    }
}

TEST_F(EngineTest, TableLockKeepsOthersFromRowLocksAndWrites) {
    auto owner = Open("Doklad");
    auto other = Open("Doklad");
    Insert(*owner, "A", 0);
    other->MoveFirstRow();
    ASSERT_EQ(other->LockRow(), bsOk);
    EXPECT_EQ(owner->LockTable(), bsError);  // a row of another holder is locked
    ASSERT_EQ(other->UnlockRow(), bsOk);
    ASSERT_EQ(owner->LockTable(), bsOk);
    EXPECT_EQ(other->LockRow(), bsError);
    EXPECT_EQ(other->LockTable(), bsError);
    other->NewBlankRow();
    EXPECT_EQ(other->WriteRow(), bsError);
    EXPECT_EQ(other->GetRowCount(), 1);  // reads are never blocked
    // The owner itself writes and locks rows under its table lock.
    Insert(*owner, "B", 0);
    EXPECT_EQ(owner->LockRow(), bsOk);
    EXPECT_EQ(owner->UnlockRow(), bsOk);
    ASSERT_EQ(owner->UnlockTable(), bsOk);
    other->NewBlankRow();
    EXPECT_EQ(other->WriteRow(), bsOk);
}

TEST_F(EngineTest, RowLockHoldsAgainstAnotherProcessUntilItEnds) {
    {
        auto table = Open("Doklad");
        Insert(*table, "A", 0);
    }
    TChild child([&](TChild& self) {
        auto table = Open("Doklad");
        table->MoveFirstRow();
        self.Tell(table->LockRow() == bsOk ? 'L' : 'E');
        self.AwaitParent();
    });
    ASSERT_EQ(child.Await(), 'L');
    auto table = Open("Doklad");
    table->MoveFirstRow();
    EXPECT_EQ(table->LockRow(), bsError);  // at once, no waiting
    EXPECT_EQ(table->LockTable(), bsError);
    EXPECT_EQ(table->GetFieldValue("Doklad").AsText(), "A");
    child.Kill();  // a dying holder leaves no lock behind
    child.Wait();
    EXPECT_EQ(table->LockRow(), bsOk);
}

TEST_F(EngineTest, TableLockHoldsAgainstAnotherProcess) {
    TChild child([&](TChild& self) {
        auto table = Open();
        self.Tell(table->LockTable() == bsOk ? 'L' : 'E');
        self.AwaitParent();
        table->UnlockTable();
        self.Tell('U');
        self.AwaitParent();
    });
    ASSERT_EQ(child.Await(), 'L');
    auto table = Open();
    table->NewBlankRow();
    EXPECT_EQ(table->WriteRow(), bsError);
    child.Release();
    ASSERT_EQ(child.Await(), 'U');
    EXPECT_EQ(table->WriteRow(), bsOk);
    child.Release();
    EXPECT_EQ(child.Wait(), 0);
}

// A writer killed at a random moment of a stream of commits leaves every row wholly old or
// wholly new: each write sets Cislo, Pocet and Stav of a row to one generation number.
TEST_F(EngineTest, WriterKilledMidStreamLeavesNoHalfWrittenRow) {
    {
        TTableFileWriter writer(FFile);
        for (int i = 0; i < 50; ++i) writer.AddRow({Variant("R" + std::to_string(i))});
        writer.Commit();
    }
    for (int round = 0; round < 3; ++round) {
        TChild child([&](TChild& self) {
            auto table = Open("Doklad");
            self.Tell('S');
            for (int generation = 1;; ++generation) {
                table->MoveFirstRow();
                while (!table->GetPastEnd()) {
                    table->PrepareUpdate();
                    for (const char* field : {"Cislo", "Pocet", "Stav"})
                        table->SetFieldValue(field, Variant(generation % 30000));
                    if (table->WriteRow() != bsOk) throw std::runtime_error("write");
                    table->MoveNextRow();
                }
                table->NewBlankRow();
                for (const char* field : {"Cislo", "Pocet", "Stav"})
                    table->SetFieldValue(field, Variant(generation % 30000));
                table->WriteRow();
            }
        });
        ASSERT_EQ(child.Await(), 'S');
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + 70 * round));
        child.Kill();
        child.Wait();

        auto table = Open();
        int rows = 0;
        int64_t written = 0;
        table->MoveFirstRow();
        while (!table->GetPastEnd()) {
            int64_t cislo = table->GetFieldValue("Cislo").AsInteger();
            written = std::max(written, cislo);
            EXPECT_EQ(table->GetFieldValue("Pocet").AsInteger(), cislo);
            EXPECT_EQ(table->GetFieldValue("Stav").AsInteger(), cislo);
            ++rows;
            table->MoveNextRow();
        }
        EXPECT_EQ(rows, table->GetRowCount());
        EXPECT_GT(written, 0);  // the writer did get going
        TSqliteDb db(FFile, TSqliteDb::TPurpose::puUse);
        TStatement check(db, "PRAGMA integrity_check");
        ASSERT_TRUE(check.Step());
        EXPECT_EQ(check.Text(0), "ok");
    }
}

// Another program in the middle of a write transaction: readers go on, a writer waits briefly
// and then reports the busy file by name.
TEST_F(EngineTest, BusyFileIsWaitedForThenReported) {
    auto table = Open("Doklad");
    Insert(*table, "A", 0);
    TSqliteDb other(FFile, TSqliteDb::TPurpose::puUse);
    other.Exec("BEGIN IMMEDIATE");
    other.Exec("UPDATE \"data\" SET \"Cislo\" = 9");
    EXPECT_EQ(table->GetRowCount(), 1);
    table->MoveFirstRow();
    EXPECT_EQ(table->GetFieldValue("Cislo").AsInteger(), 0);
    table->PrepareUpdate();
    table->SetFieldValue("Cislo", Variant(1));
    try {
        table->WriteRow();
        ADD_FAILURE() << "wrote into a busy file";
    } catch (const EOleException& error) {
        EXPECT_NE(std::string(error.what()).find("zaneprázdněn"), std::string::npos)
            << error.what();
        EXPECT_NE(std::string(error.what()).find(FFile), std::string::npos) << error.what();
    }
    other.Exec("COMMIT");
    table->MoveFirstRow();
    EXPECT_EQ(table->GetFieldValue("Cislo").AsInteger(), 9);
}

// Row locks need descriptors of their own on the table file, and closing any descriptor of a
// file drops the process's SQLite locks on it. A table closed while another table of the process
// still has the file open must keep that table's SQLite lock: else the next program to close the
// file takes itself for the last one and removes the write-ahead log still in use. The other
// program is this test binary started afresh (a forked child would share SQLite's bookkeeping
// of the parent's locks and see them even where the system has dropped them).
TEST_F(EngineTest, ClosingATableKeepsTheSqliteLocksOfAnother) {
    auto user = Open("Doklad");
    Insert(*user, "A", 0);
    {
        auto passer = Open("Doklad");
        passer->MoveFirstRow();
        ASSERT_EQ(passer->LockRow(), bsOk);
        passer->DeactivateTable();
    }
    ASSERT_TRUE(RunAsAnotherProgram("OtherProgram.DISABLED_ReadsTheTableAndCloses", FFile));
    EXPECT_TRUE(std::filesystem::exists(FFile + "-wal"));
    EXPECT_TRUE(std::filesystem::exists(FFile + "-shm"));
    Insert(*user, "B", 1);
    EXPECT_EQ(Walk(*user), (std::vector<std::string>{"A", "B"}));
}

// The other program of the test above; runs only when that test starts it.
TEST(OtherProgram, DISABLED_ReadsTheTableAndCloses) {
    auto table = NewSqliteTable();
    ASSERT_EQ(table->ActivateTable(Variant(FileOfTheStartingTest())), bsOk);
    table->MoveFirstRow();
    EXPECT_FALSE(table->GetPastEnd());
    table->DeactivateTable();
}
