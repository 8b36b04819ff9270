// Creating, opening and describing table files; files that are not table files.

#include <sqlite3.h>

#include <fstream>
#include <iterator>

#include "EngineFixture.h"
#include "engine/Sqlite.h"

namespace {

// Runs one statement on a SQLite connection of its own, apart from the engine, and returns the
// first column of the first row. A statement that yields no row, such as the CREATE TABLE and
// UPDATE below, is still carried out by the single step and gives an empty string. So does one
// that fails to prepare, since stepping a null statement only returns an error code. Errors are
// not reported here; they show in what the caller checks next.
std::string Scalar(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    // sqlite3_open makes a file that is not there yet, which is how the foreign database further
    // down comes to exist.
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    std::string result;
    if (sqlite3_step(statement) == SQLITE_ROW)
        result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    // The statement goes before the connection: sqlite3_close refuses while a statement is still
    // unfinalized.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return result;
}

// Passes only if activation throws and the message holds both the full path and the fragment, so a
// refusal for some other reason does not count.
void ExpectOpenFails(const std::string& file, const std::string& fragment) {
    auto table = NewSqliteTable();
    try {
        table->ActivateTable(Variant(file));
        ADD_FAILURE() << "opened " << file;
    } catch (const EOleException& error) {
        EXPECT_NE(std::string(error.what()).find(file), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find(fragment), std::string::npos) << error.what();
    }
    // A failed activation leaves an object that closes cleanly and can be used again.
    table->PrepareDeactivate(0);
    // Nothing is compared here: an exception from one of these calls is what would fail the test.
    table->DeactivateTable();
    table->SetFilter(nullptr);
}

}  // namespace

TEST_F(EngineTest, MetadataDescribesFieldsAndIndexesInEngineOrder) {
    auto table = Open();
    TTableDef def = InvoiceDef();
    // Fatal on purpose: the loop below takes its positions from the definition, so the two counts
    // must match first.
    ASSERT_EQ(table->GetFieldCount(), int(def.Fields.size()));
    for (size_t i = 0; i < def.Fields.size(); ++i) {
        EXPECT_EQ(table->GetFieldName(int(i)), def.Fields[i].Name);
        EXPECT_EQ(table->GetFieldType(int(i)), std::string(1, def.Fields[i].Type));
        EXPECT_EQ(table->GetFieldSize(int(i)), def.Fields[i].Size);
    }
    // The trailing blanks belong to the name: three letters and seven blanks make the ten
    // characters stored.
    EXPECT_EQ(table->GetFieldName(12), "Typ       ");
    ASSERT_EQ(table->GetIndexCount(), 4);
    // An index is described by one byte per field, holding the field's position. Position 0 is a
    // NUL byte, so the string is built with an explicit length; a plain literal would compare as
    // empty.
    EXPECT_EQ(table->GetIndexFields(0), std::string(1, char(0)));
    // Positions 2, 3, 1 are Rada, Nenab, Cislo: the bytes follow the order of the index, not that
    // of the fields.
    EXPECT_EQ(table->GetIndexFields(2), std::string({char(2), char(3), char(1)}));
    EXPECT_THROW(table->GetFieldName(99), EOleException);
}

TEST_F(EngineTest, FileIsPlainSqliteInWalModeOnLocalDisk) {
    auto table = Open();
    Insert(*table, "VF1", 1);
    // Read through a second connection while the engine still has the table open, so the mode and
    // the row below are what another SQLite program would see.
    EXPECT_EQ(Scalar(FFile, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(Scalar(FFile, "SELECT \"Doklad\" FROM \"data\""), "VF1");
    EXPECT_EQ(Scalar(FFile, "SELECT group_concat(\"name\", '|') FROM \"fields\""),
              "Doklad|Cislo|Rada|Nenab|Castka|Datum|Cas|Poznamka|GUID|Nazev|Pocet|Stav|Typ       "
              "|Kurz|Zmena|ZmenaCas|Flag");
}

TEST_F(EngineTest, SecondActivationReturnsAlreadyOpened) {
    auto table = Open();
    // Activating an open table is answered with a status, not an exception, and GetLastStatus
    // repeats it. After DeactivateTable the same object opens the file again.
    EXPECT_EQ(table->ActivateTable(Variant(FFile)), bsAlreadyOpened);
    EXPECT_EQ(table->GetLastStatus(), bsAlreadyOpened);
    table->DeactivateTable();
    EXPECT_EQ(table->ActivateTable(Variant(FFile)), bsOk);
}

TEST_F(EngineTest, FilesThatAreNoTableFilesRaiseNamingThePath) {
    std::string missing = (FFolder.Path() / "Chybi.dat").string();
    ExpectOpenFails(missing, "nebyl nalezen");

    // 5000 bytes of text have no SQLite header, while the next file is a sound SQLite database
    // that merely lacks the engine's tables. Both must end in the same message.
    std::string garbage = (FFolder.Path() / "Smeti.dat").string();
    std::ofstream(garbage) << std::string(5000, 'x');
    ExpectOpenFails(garbage, "Není tabulkový soubor");

    std::string foreign = (FFolder.Path() / "Cizi.dat").string();
    Scalar(foreign, "CREATE TABLE t(a)");
    ExpectOpenFails(foreign, "Není tabulkový soubor");

    // A table file cut in half: SQLite reports damage, we report it naming the file.
    std::string cut = (FFolder.Path() / "Pulka.dat").string();
    CreateTableFile(cut, InvoiceDef());
    {
        // The block ends the writer's life before the file is cut, so the cut falls on a finished
        // file.
        TTableFileWriter writer(cut);
        // Enough rows to spread over many pages, so that half the file takes needed pages with it.
        for (int i = 0; i < 2000; ++i)
            writer.AddRow({Variant("VF" + std::to_string(i)), Variant(i)});
        writer.Commit();
    }
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);
    auto table = NewSqliteTable();
    // The damage may be noticed at activation, in the index, on some row or in the count, so the
    // whole reading stands in one try and just the path in the message is checked.
    try {
        table->ActivateTable(Variant(cut));
        table->SelectIndex("Doklad");
        table->MoveFirstRow();
        while (!table->GetPastEnd()) table->MoveNextRow();
        table->GetRowCount();
        ADD_FAILURE() << "read a truncated file to its end";
    } catch (const EOleException& error) {
        EXPECT_NE(std::string(error.what()).find(cut), std::string::npos) << error.what();
    }
}

TEST_F(EngineTest, SchemaTamperedWithIsRefused) {
    // Position 0 is Doklad. Its type letter becomes one the engine does not know, and activation
    // must refuse the file instead of guessing how to read the column.
    Scalar(FFile, "UPDATE \"fields\" SET \"type\" = 'Q' WHERE \"position\" = 0");
    ExpectOpenFails(FFile, "neznámý typ pole");
}

TEST(TableFile, InvalidDefinitionsAreRefused) {
    TempFolder folder;
    std::string file = (folder.Path() / "T.dat").string();
    // Each call uses the same path, so the check at the end covers them together: a definition
    // that was refused must not leave a file behind.
    auto refuses = [&](TTableDef def) { EXPECT_THROW(CreateTableFile(file, def), Exception); };
    refuses({{{"A", 'C', 5}, {"a", 'L', 4}}, {}});  // same name but for case
    refuses({{{"A", 'Q', 5}}, {}});                 // unknown type letter
    refuses({{{"Jmeno12345X", 'C', 5}}, {}});       // longer than 10 characters
    refuses({{{"A", 'C', 5}}, {{{"B"}}}});          // index on an unknown field
    refuses({{{"A+B", 'C', 5}}, {}});               // the index-list separator
    refuses({{}, {}});                              // no fields
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(TableFile, NamesWithQuotesAndBlanksWork) {
    TempFolder folder;
    std::string file = (folder.Path() / "T.dat").string();
    // One name holds a double quote, the character that delimits names in SQL, and the other ends
    // in two blanks. The index takes its name from its field, so the quote has to survive there
    // too.
    CreateTableFile(file, {{{"a\"b", 'C', 5}, {"Typ  ", 'L', 4}}, {{{"a\"b"}}}});
    auto table = NewSqliteTable();
    table->ActivateTable(Variant(file));
    ASSERT_EQ(table->SelectIndex("a\"b"), bsOk);
    table->NewBlankRow();
    table->SetFieldValue("a\"b", Variant("x"));
    table->SetFieldValue("Typ  ", Variant(5));
    ASSERT_EQ(table->WriteRow(), bsOk);
    EXPECT_EQ(table->SeekOneValue(Variant("x")), bsFound);
    EXPECT_EQ(table->GetFieldValue("Typ  ").AsInteger(), 5);
    EXPECT_THROW(table->GetFieldValue("Typ"), EOleException);  // blanks count
}

TEST_F(EngineTest, NamesNeverBecomeSql) {
    auto table = Open();
    Insert(*table, "VF1", 1);
    // An unknown index name gives a status, whereas an unknown field name in the calls below
    // raises.
    EXPECT_EQ(table->SelectIndex("Doklad\" FROM data; --"), bsInvalidIndex);
    EXPECT_THROW(table->GetFieldValue("Doklad\" OR 1=1"), EOleException);
    EXPECT_THROW(table->NextFreeValue("'Cislo'"), EOleException);
    // A double-quoted name that is no column is an error, never a string literal.
    try {
        // One letter short of Doklad. The message must quote the name as given and name the file.
        table->GetFieldValue("Dokld");
        ADD_FAILURE();
    } catch (const EOleException& error) {
        EXPECT_NE(std::string(error.what()).find("'Dokld'"), std::string::npos);
        EXPECT_NE(std::string(error.what()).find(FFile), std::string::npos);
    }
}

TEST_F(EngineTest, RecreatingReplacesTheFileAndItsLog) {
    {
        // The block closes the table before the file is replaced, so no open connection holds on
        // to the old one.
        auto table = Open();
        Insert(*table, "VF1", 1);
    }
    CreateTableFile(FFile, InvoiceDef());
    auto table = Open();
    // A row left over from the old file or its log would make this 1.
    EXPECT_EQ(table->GetRowCount(), 0);
}

// The definitions a program read of a file are kept for it; a file made anew at the same place
// (the same inode again, as like as not) is read anew.
TEST_F(EngineTest, AFileMadeAnewWithOtherFieldsIsReadAnew) {
    {
        auto table = Open();
        Insert(*table, "VF1", 1);
        // Asking for the fields makes sure that the old definitions have been read before the file
        // changes.
        EXPECT_EQ(table->GetFieldCount(), static_cast<int>(InvoiceDef().Fields.size()));
    }
    CreateTableFile(FFile, {{{"Jiny", 'C', 5}}, {{{"Jiny"}}}});
    auto table = NewSqliteTable();
    ASSERT_EQ(table->ActivateTable(Variant(FFile)), bsOk);
    EXPECT_EQ(table->GetFieldCount(), 1);
    EXPECT_EQ(table->GetFieldName(0), "Jiny");
    EXPECT_EQ(table->SelectIndex("Jiny"), bsOk);
    // Doklad was an index of the old file, so finding it would mean that the kept index list had
    // outlived the file.
    EXPECT_EQ(table->SelectIndex("Doklad"), bsInvalidIndex);
}

// The recipe in docs/table-files.md, run as the sqlite3 shell would run it, gives a table file.
TEST(TableFile, DocumentedShellRecipeMakesAValidTableFile) {
    std::ifstream doc(DAVKOVNA_TABLE_FILES_DOC);
    std::string text((std::istreambuf_iterator<char>(doc)), std::istreambuf_iterator<char>());
    // The recipe is found by the exact text of this heading, so renaming it in the document fails
    // the test.
    size_t section = text.find("## Creating a table file with the `sqlite3` shell");
    ASSERT_NE(section, std::string::npos);
    size_t begin = text.find("```sql\n", section);
    ASSERT_NE(begin, std::string::npos);
    // Skips the opening fence: three backticks, three letters and the line end make 7 characters.
    // The recipe then runs up to the next fence.
    begin += 7;
    std::string recipe = text.substr(begin, text.find("```", begin) - begin);

    TempFolder folder;
    std::string file = (folder.Path() / "VFaktury.dat").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, recipe.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    // sqlite3_exec allocates the message, so SQLite must free it; with no error the pointer is
    // null, which sqlite3_free accepts.
    sqlite3_free(error);
    sqlite3_close(db);

    auto table = NewSqliteTable();
    ASSERT_EQ(table->ActivateTable(Variant(file)), bsOk);
    EXPECT_EQ(table->GetFieldName(3), "Typ       ");
    ASSERT_EQ(table->SelectIndex("Rada+Cislo"), bsOk);
    // The values stand in the order of the index name, Rada first and then Cislo.
    EXPECT_EQ(table->SeekValueArray(Variant(std::vector<Variant>{Variant("VF"), Variant(1)})),
              bsFound);
    EXPECT_EQ(table->GetFieldValue("Datum"), Variant::FromDate(EncodeDate(2026, 3, 31)));
    EXPECT_EQ(table->GetFieldValue("Celkem"), Variant(1210.0));
    // Found by its padded name, yet the value reads as empty text.
    EXPECT_EQ(table->GetFieldValue("Typ       "), Variant(""));
}

TEST(TableFile, NetworkFileSystemsAreRecognised) {
    struct Case {
        unsigned long type;
        bool network;
    };
    // The first five type numbers must count as network file systems and the last three as local.
    // A mismatch does not stop the loop, and the number is printed in hexadecimal, as it is
    // written here.
    for (Case c : {Case{0x6969UL, true}, Case{0xFF534D42UL, true}, Case{0xFE534D42UL, true},
                   Case{0x517BUL, true}, Case{0x65735546UL, true}, Case{0xEF53UL, false},
                   Case{0x01021994UL, false}, Case{0x58465342UL, false}})
        EXPECT_EQ(IsNetworkFileSystemType(c.type), c.network) << std::hex << c.type;
}
