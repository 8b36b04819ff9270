// The engine beside another program that writes the same table file: the row count follows the
// other program's inserts and deletes, and the read snapshot that a run of seeks (or a walk's
// batches) shares never hides the other program's commits past a write, a yield, the start of a
// walk or its time bound.

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "EngineFixture.h"
#include "contract/ReadSnapshots.h"

namespace {

using Strings = std::vector<std::string>;

// Runs "PRAGMA wal_checkpoint(TRUNCATE)" on a connection of its own; true when the whole log went
// into the file (no reader held an old snapshot).
bool CheckpointCompletes(const std::string& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    int busy = -1;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &statement, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        busy = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return busy == 0;
}

}  // namespace

// The other program: three rows added, the first row in Doklad order deleted.
TEST(OtherProgram, DISABLED_InsertsThreeRowsAndDeletesOne) {
    auto table = NewSqliteTable();
    ASSERT_EQ(table->ActivateTable(Variant(FileOfTheStartingTest())), bsOk);
    ASSERT_EQ(table->SelectIndex("Doklad"), bsOk);
    for (const char* doklad : {"X1", "X2", "X3"}) {
        ASSERT_EQ(table->NewBlankRow(), bsOk);
        table->SetFieldValue("Doklad", Variant(doklad));
        ASSERT_EQ(table->WriteRow(), bsOk);
    }
    table->MoveFirstRow();
    ASSERT_EQ(table->DeleteCurrentRow(), bsOk);
}

TEST_F(EngineTest, RowCountFollowsAnotherProgramsInsertsAndDeletes) {
    auto table = Open("Doklad");
    for (int i = 0; i < 300; ++i) Insert(*table, "A" + std::to_string(1000 + i), i);
    EXPECT_EQ(table->GetRowCount(), 300);  // our own inserts, counted as they went
    table->MoveFirstRow();
    for (int i = 0; i < 20; ++i) table->MoveNextRow();

    ASSERT_TRUE(RunAsAnotherProgram("OtherProgram.DISABLED_InsertsThreeRowsAndDeletesOne", FFile));
    EndReadSnapshots();  // the walk waited: its snapshot ends

    // In the middle of a walk the count is taken again once the walk has read the file since
    // and the count has aged past a small multiple of what it cost (a fraction of a millisecond
    // here, unless the machine is very busy).
    while (!table->GetPastEnd()) table->MoveNextRow();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (table->GetRowCount() != 302 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(table->GetRowCount(), 302);
    // Our own writes go on from there.
    Insert(*table, "B1", 1);
    table->MoveFirstRow();
    ASSERT_EQ(table->DeleteCurrentRow(), bsOk);
    ASSERT_EQ(table->DeleteCurrentRow(), bsOk);
    EXPECT_EQ(table->GetRowCount(), 301);

    // A walk that starts after the other program wrote counts exactly at once.
    ASSERT_TRUE(RunAsAnotherProgram("OtherProgram.DISABLED_InsertsThreeRowsAndDeletesOne", FFile));
    table->MoveFirstRow();
    EXPECT_EQ(table->GetRowCount(), 303);
    EXPECT_EQ(Walk(*table).size(), 303u);
    auto fresh = Open("Doklad");
    EXPECT_EQ(fresh->GetRowCount(), 303);
}

TEST_F(EngineTest, SeeksShareASnapshotThatEndsOnWriteYieldAndAge) {
    auto table = Open("Doklad");
    Insert(*table, "A1", 1);
    // The other program writes with SQLite directly, one commit per row.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(FFile.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(other, 3000);
    int cislo = 100;
    auto insertByOther = [&](const std::string& doklad) {
        const std::string sql = "INSERT INTO data(Doklad, Cislo) VALUES ('" + doklad + "', " +
                                std::to_string(++cislo) + ")";
        ASSERT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    };
    auto seek = [&](const char* doklad) { return table->SeekOneValue(Variant(doklad)); };

    // A seek leaves its snapshot open for the next ones, which keeps a checkpoint of the other
    // program's commits from completing...
    ASSERT_EQ(seek("A1"), bsFound);
    insertByOther("N1");
    EXPECT_FALSE(CheckpointCompletes(FFile));
    // ...until the caller yields.
    EndReadSnapshots();
    EXPECT_TRUE(CheckpointCompletes(FFile));
    EXPECT_EQ(seek("N1"), bsFound);

    // A write of our own ends the snapshot before it begins.
    insertByOther("N2");
    ASSERT_EQ(seek("A1"), bsFound);
    ASSERT_EQ(table->LockRow(), bsOk);
    ASSERT_EQ(table->PrepareUpdate(), bsOk);
    table->SetFieldValue("Cislo", Variant(10));
    ASSERT_EQ(table->WriteRow(), bsOk);
    ASSERT_EQ(table->UnlockRow(), bsOk);
    EXPECT_EQ(seek("N2"), bsFound);

    // So does a write by another table object of the program: it reads what it wrote.
    auto second = Open("Doklad");
    ASSERT_EQ(seek("A1"), bsFound);
    Insert(*second, "N3", 3);
    EXPECT_EQ(seek("N3"), bsFound);

    // A row lock by another table object ends it too: what the program reads under a lock, in
    // any table, is read as the file stands.
    ASSERT_EQ(seek("A1"), bsFound);
    insertByOther("L1");
    ASSERT_EQ(second->SeekOneValue(Variant("N3")), bsFound);
    ASSERT_EQ(second->LockRow(), bsOk);
    EXPECT_EQ(seek("L1"), bsFound);
    ASSERT_EQ(second->UnlockRow(), bsOk);

    // A snapshot lives a few tens of milliseconds at most.
    ASSERT_EQ(seek("A1"), bsFound);
    insertByOther("N4");
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(seek("N4"), bsFound);

    // A walk starts from the file as it stands.
    ASSERT_EQ(seek("A1"), bsFound);
    insertByOther("N5");
    EXPECT_EQ(Walk(*table), (Strings{"A1", "L1", "N1", "N2", "N3", "N4", "N5"}));

    // The other program's writes never wait for our snapshot.
    ASSERT_EQ(seek("A1"), bsFound);
    insertByOther("N6");

    // The rows after a seek come from the seek's snapshot while it lasts; a yield ends it, and
    // the walk goes on in the file as it stands.
    ASSERT_EQ(seek("N4"), bsFound);
    table->MoveNextRow();  // N5
    insertByOther("N5a");
    EndReadSnapshots();
    Strings seen;
    while (!table->GetPastEnd()) {
        seen.push_back(table->GetFieldValue("Doklad").AsText());
        table->MoveNextRow();
    }
    EXPECT_EQ(seen, (Strings{"N5", "N5a", "N6"}));
    // So does its age.
    ASSERT_EQ(seek("N1"), bsFound);
    insertByOther("N1a");
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    table->MoveNextRow();
    EXPECT_EQ(table->GetFieldValue("Doklad").AsText(), "N1a");
    // A lock reads the row as stored now, and a write of our own after a seek ends the seek's
    // statement before it begins (the file is not left with an open read).
    ASSERT_EQ(seek("N2"), bsFound);
    ASSERT_EQ(sqlite3_exec(other, "UPDATE data SET Cislo = 77 WHERE Doklad = 'N2'", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(table->LockRow(), bsOk);
    EXPECT_EQ(table->GetFieldValue("Cislo").AsInteger(), 77);
    ASSERT_EQ(table->PrepareUpdate(), bsOk);
    table->SetFieldValue("Cislo", Variant(78));
    ASSERT_EQ(table->WriteRow(), bsOk);
    ASSERT_EQ(table->UnlockRow(), bsOk);
    EXPECT_TRUE(CheckpointCompletes(FFile));
    table->MoveNextRow();
    EXPECT_EQ(table->GetFieldValue("Doklad").AsText(), "N3");
    sqlite3_close(other);
}
