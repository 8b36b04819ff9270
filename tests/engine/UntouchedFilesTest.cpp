// What the engine leaves in the data folder: nothing, until a row is written. Reads and the
// row locks of a test run, refused files and a folder this program may not write (a backup copy,
// a read-only share) stay byte for byte as they were, with no file added; a read-only folder is
// still read, the committed contents of a write-ahead log included, and a write to it fails
// naming the file.

#include <grp.h>
#include <sqlite3.h>

#include <fstream>
#include <optional>

#include "EngineFixture.h"
#include "engine/Sqlite.h"
#include "tests/base/FolderSnapshot.h"
#include "tests/engine/ReadOnlyData.h"

namespace fs = std::filesystem;

namespace {

void Sql(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

std::string JournalMode(const std::string& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr);
    std::string mode;
    if (sqlite3_step(statement) == SQLITE_ROW)
        mode = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return mode;
}

void Fill(const std::string& file, int rows) {
    TTableFileWriter writer(file);
    for (int i = 0; i < rows; ++i)
        writer.AddRow({Variant("VF" + std::to_string(1000 + i)), Variant(i), Variant("VF")});
    writer.Commit();
}

// What a test run does with a table: reads every row, locking and unlocking each, and counts.
std::vector<std::string> TestRun(const std::string& file) {
    auto table = NewSqliteTable();
    EXPECT_EQ(table->ActivateTable(Variant(file)), bsOk);
    EXPECT_EQ(table->SelectIndex("Doklad"), bsOk);
    std::vector<std::string> seen;
    for (table->MoveFirstRow(); !table->GetPastEnd(); table->MoveNextRow()) {
        EXPECT_EQ(table->LockRow(), bsOk);
        seen.push_back(table->GetFieldValue("Doklad").AsText());
        EXPECT_EQ(table->UnlockRow(), bsOk);
    }
    EXPECT_EQ(table->GetRowCount(), int(seen.size()));
    table->DeactivateTable();
    return seen;
}

// A copy of a table file and its write-ahead log taken while a program has rows in the log
// only: what a backup made during work holds. The copy has no -shm file.
void CopyWithCommittedLog(const std::string& from, const fs::path& folder) {
    fs::create_directories(folder);
    fs::path to = folder / fs::path(from).filename();
    fs::copy_file(from, to);
    fs::copy_file(from + "-wal", to.string() + "-wal");
}

void ExpectRefused(const std::string& file) {
    auto table = NewSqliteTable();
    try {
        table->ActivateTable(Variant(file));
        ADD_FAILURE() << "opened " << file;
    } catch (const EOleException& error) {
        EXPECT_NE(std::string(error.what()).find("Není tabulkový soubor: " + file),
                  std::string::npos)
            << error.what();
    }
}

}  // namespace

TEST_F(EngineTest, TestRunLeavesTheFolderAsItWas) {
    Fill(FFile, 40);
    const TFolderSnapshot before = SnapshotFolder(FFolder.Path());
    EXPECT_EQ(TestRun(FFile).size(), 40u);
    EXPECT_EQ(SnapshotFolder(FFolder.Path()), before) << SnapshotNames(before);
}

TEST_F(EngineTest, FileOfAPlainSqliteClientKeepsItsJournalUntilTheFirstWrite) {
    Fill(FFile, 5);
    Sql(FFile, "PRAGMA journal_mode=DELETE");
    const TFolderSnapshot before = SnapshotFolder(FFolder.Path());
    EXPECT_EQ(TestRun(FFile).size(), 5u);
    EXPECT_EQ(SnapshotFolder(FFolder.Path()), before);
    EXPECT_EQ(JournalMode(FFile), "delete");

    auto table = Open("Doklad");
    Insert(*table, "VF2000", 1);  // the first write chooses the journal of a local disk
    table->DeactivateTable();
    EXPECT_EQ(JournalMode(FFile), "wal");
}

TEST(UntouchedFiles, RefusedFilesStayAsTheyWere) {
    TempFolder folder;
    auto path = [&](const char* name) { return (folder.Path() / name).string(); };
    std::ofstream(path("Prazdny.dat"));
    std::ofstream(path("Text.dat")) << "Doklad;Castka\nVF1;100\n";
    Sql(path("Cizi.dat"), "CREATE TABLE t(a); INSERT INTO t VALUES(1)");
    Sql(path("CiziWal.dat"), "PRAGMA journal_mode=WAL; CREATE TABLE t(a)");
    CreateTableFile(path("Verze.dat"), InvoiceDef());
    Sql(path("Verze.dat"), "PRAGMA user_version=2");
    {
        // A foreign file in WAL mode whose log still holds rows, copied without its -shm file.
        sqlite3* db = nullptr;
        sqlite3_open(path("Zdroj.db").c_str(), &db);
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE t(a); "
                     "INSERT INTO t VALUES(1)",
                     nullptr, nullptr, nullptr);
        CopyWithCommittedLog(path("Zdroj.db"), folder.Path() / "kopie");
        sqlite3_close(db);
        fs::remove(path("Zdroj.db"));
    }
    for (bool readOnly : {false, true}) {
        std::optional<TReadOnlyData> mode;
        if (readOnly) mode.emplace();
        const TFolderSnapshot before = SnapshotFolder(folder.Path());
        for (const char* name :
             {"Prazdny.dat", "Text.dat", "Cizi.dat", "CiziWal.dat", "Verze.dat", "kopie/Zdroj.db"})
            ExpectRefused(path(name));
        EXPECT_EQ(SnapshotFolder(folder.Path()), before) << SnapshotNames(before);
    }
}

TEST_F(EngineTest, ReadOnlyCopyIsReadWithItsLogAndRefusesWrites) {
    Fill(FFile, 3);
    const fs::path backup = FFolder.Path() / "zaloha";
    {
        auto writer = Open("Doklad");
        Insert(*writer, "VF0001", 7);  // committed, but only in the log while the writer is open
        CopyWithCommittedLog(FFile, backup);
    }
    const std::string copy = (backup / "VFaktury.dat").string();
    TReadOnlyData readOnly;
    const TFolderSnapshot before = SnapshotFolder(backup);
    EXPECT_EQ(TestRun(copy), (std::vector<std::string>{"VF0001", "VF1000", "VF1001", "VF1002"}));

    auto table = NewSqliteTable();
    ASSERT_EQ(table->ActivateTable(Variant(copy)), bsOk);
    ASSERT_EQ(table->SelectIndex("Doklad"), bsOk);
    table->MoveFirstRow();
    auto expectReadOnly = [&](auto write) {
        try {
            write();
            ADD_FAILURE() << "wrote into a read-only file";
        } catch (const EOleException& error) {
            EXPECT_NE(
                std::string(error.what()).find("Tabulkový soubor " + copy + " je jen pro čtení"),
                std::string::npos)
                << error.what();
        }
    };
    table->PrepareUpdate();
    table->SetFieldValue("Cislo", Variant(8));
    expectReadOnly([&] { table->WriteRow(); });
    expectReadOnly([&] { table->DeleteCurrentRow(); });
    table->NewBlankRow();
    expectReadOnly([&] { table->WriteRow(); });
    table->DeactivateTable();
    EXPECT_EQ(SnapshotFolder(backup), before) << SnapshotNames(before);

    // The file the copy came from, closed cleanly and so without a log, reads the same way.
    const TFolderSnapshot original = SnapshotFolder(FFolder.Path());
    EXPECT_EQ(TestRun(FFile).size(), 4u);
    EXPECT_EQ(SnapshotFolder(FFolder.Path()), original);
}

TEST_F(EngineTest, ReadOnlyRollbackJournalFileIsRead) {
    Fill(FFile, 2);
    Sql(FFile, "PRAGMA journal_mode=DELETE");
    TReadOnlyData readOnly;
    const TFolderSnapshot before = SnapshotFolder(FFolder.Path());
    EXPECT_EQ(TestRun(FFile), (std::vector<std::string>{"VF1000", "VF1001"}));
    EXPECT_EQ(SnapshotFolder(FFolder.Path()), before);
}

// A reader's row lock keeps writers off the row; the reader cannot lock the whole table.
TEST_F(EngineTest, ReadOnlyHolderLocksRowsAgainstWriters) {
    Fill(FFile, 2);
    auto writer = Open("Doklad");
    std::shared_ptr<IBFTable7> reader;
    {
        TReadOnlyData readOnly;
        reader = Open("Doklad");
    }
    reader->MoveFirstRow();
    writer->MoveFirstRow();
    ASSERT_EQ(reader->LockRow(), bsOk);
    EXPECT_EQ(writer->LockRow(), bsError);
    writer->PrepareUpdate();
    writer->SetFieldValue("Cislo", Variant(5));
    EXPECT_EQ(writer->WriteRow(), bsError);
    EXPECT_EQ(reader->LockTable(), bsError);
    writer->MoveNextRow();
    EXPECT_EQ(writer->LockRow(), bsOk);  // another row is free
    EXPECT_EQ(writer->UnlockRow(), bsOk);
    ASSERT_EQ(reader->UnlockRow(), bsOk);
    writer->MoveFirstRow();
    EXPECT_EQ(writer->LockRow(), bsOk);
    EXPECT_EQ(writer->UnlockRow(), bsOk);
}

// The same with real file modes: a folder and files without write permission, read by a user
// who is not their owner (as root, the other program drops to the user "nobody").
TEST_F(EngineTest, FolderWithoutWritePermissionIsReadAsIs) {
    Fill(FFile, 3);
    const fs::path backup = FFolder.Path() / "zaloha";
    {
        auto writer = Open("Doklad");
        Insert(*writer, "VF0001", 7);
        CopyWithCommittedLog(FFile, backup);
    }
    using fs::perms;
    for (const fs::path& file :
         {fs::path(FFile), backup / "VFaktury.dat", backup / "VFaktury.dat-wal"})
        fs::permissions(file, perms::owner_read | perms::group_read | perms::others_read);
    for (const fs::path& folder : {backup, FFolder.Path()})
        fs::permissions(folder, perms::owner_read | perms::owner_exec | perms::group_read |
                                    perms::group_exec | perms::others_read | perms::others_exec);
    const TFolderSnapshot before = SnapshotFolder(FFolder.Path());
    EXPECT_TRUE(RunAsAnotherProgram("OtherUser.DISABLED_ReadsAndCannotWrite", FFile));
    EXPECT_EQ(SnapshotFolder(FFolder.Path()), before) << SnapshotNames(before);
    for (const fs::path& folder : {FFolder.Path(), backup})
        fs::permissions(folder, perms::owner_all, fs::perm_options::add);
}

TEST(OtherUser, DISABLED_ReadsAndCannotWrite) {
    if (geteuid() == 0) {
        ASSERT_EQ(setgroups(0, nullptr), 0);
        ASSERT_EQ(setresgid(65534, 65534, 65534), 0);
        ASSERT_EQ(setresuid(65534, 65534, 65534), 0);
    }
    const std::string file = FileOfTheStartingTest();
    const std::string copy = (fs::path(file).parent_path() / "zaloha" / "VFaktury.dat").string();
    for (const std::string& path : {file, copy}) {
        ASSERT_FALSE(CanWriteTableFile(path));
        EXPECT_EQ(TestRun(path), (std::vector<std::string>{"VF0001", "VF1000", "VF1001", "VF1002"}))
            << path;
        auto table = NewSqliteTable();
        ASSERT_EQ(table->ActivateTable(Variant(path)), bsOk);
        table->MoveFirstRow();
        table->PrepareUpdate();
        table->SetFieldValue("Cislo", Variant(8));
        EXPECT_THROW(table->WriteRow(), EOleException);
    }
}
