// A walk's batches carry only the fields that callers read; a row's other fields are read when
// first asked for. Whatever a caller reads is what a table object that reads every field gives,
// however the fields are first asked for, and beside another program's commits.

#include <sqlite3.h>

#include "contract/ReadSnapshots.h"
#include "tests/engine/EngineFixture.h"

namespace {

class NarrowBatchTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        auto table = Open();
        for (int i = 0; i < 100; ++i) {
            ASSERT_EQ(table->NewBlankRow(), bsOk);
            table->SetFieldValue("Doklad", Variant("D" + std::to_string(1000 + i)));
            table->SetFieldValue("Cislo", Variant(i));
            table->SetFieldValue("Castka", Variant(i * 1.25));
            table->SetFieldValue("Poznamka", Variant("poznámka " + std::to_string(i)));
            table->SetFieldValue("Kurz", Variant(i + 0.5));
            ASSERT_EQ(table->WriteRow(), bsOk);
        }
    }

    // Commits SQL on a connection of its own, as another program does.
    void OtherProgram(const std::string& sql) {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open_v2(FFile.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        sqlite3_busy_timeout(other, 3000);
        EXPECT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
    }

    // Every field of the current row, as text.
    static std::string Row(IBFTable7& table) {
        std::string row;
        for (int i = 0; i < table.GetFieldCount(); ++i)
            row += table.GetFieldValue(table.GetFieldName(i)).AsText() + "|";
        return row;
    }
};

}  // namespace

TEST_F(NarrowBatchTest, FieldsFirstReadAnywhereInAWalkGiveTheStoredValues) {
    auto full = Open("Doklad");
    std::vector<std::string> stored;
    for (full->MoveFirstRow(); !full->GetPastEnd(); full->MoveNextRow())
        stored.push_back(Row(*full));

    // Forward: one field from the start, a second from row 30 on, every field from row 70 on;
    // then backward over all of them.
    auto walk = Open("Doklad");
    size_t row = 0;
    for (walk->MoveFirstRow(); !walk->GetPastEnd(); walk->MoveNextRow(), ++row) {
        ASSERT_LT(row, stored.size());
        EXPECT_EQ(walk->GetFieldValue("Cislo").AsInteger(), int(row));
        if (row >= 30) {
            EXPECT_EQ(walk->GetFieldValue("Poznamka").AsText(), "poznámka " + std::to_string(row));
        }
        if (row >= 70) {
            EXPECT_EQ(Row(*walk), stored[row]);
        }
    }
    EXPECT_EQ(row, stored.size());
    for (walk->MoveLastRow(); !walk->GetBeforeStart(); walk->MovePriorRow())
        EXPECT_EQ(Row(*walk), stored[--row]);
    EXPECT_EQ(row, 0u);
}

TEST_F(NarrowBatchTest, AnotherProgramsCommitAfterTheBatch) {
    auto walk = Open("Doklad");
    walk->MoveFirstRow();
    EXPECT_EQ(walk->GetFieldValue("Cislo").AsInteger(), 0);
    walk->MoveNextRow();
    // While the batch's snapshot stands, a commit does not show, not even in a field the batch
    // did not carry...
    OtherProgram("UPDATE data SET Kurz = 99, Cislo = 99 WHERE Doklad = 'D1001'");
    EXPECT_EQ(walk->GetFieldValue("Kurz").AsDouble(), 1.5);
    EXPECT_EQ(walk->GetFieldValue("Cislo").AsInteger(), 1);

    // After the caller yielded, a field the batch did not carry is read from the row as stored
    // then. While the carried fields still hold there, the row is that stored row: it keeps
    // them and takes the missing field as stored now.
    walk->MoveNextRow();
    EXPECT_EQ(walk->GetFieldValue("Cislo").AsInteger(), 2);
    EndReadSnapshots();
    OtherProgram("UPDATE data SET Castka = 99 WHERE Doklad = 'D1002'");
    EXPECT_EQ(walk->GetFieldValue("Castka").AsDouble(), 99);
    EXPECT_EQ(walk->GetFieldValue("Cislo").AsInteger(), 2);
    // When a carried field changed too, the row takes its stored values as a whole.
    walk->MoveNextRow();
    EXPECT_EQ(walk->GetFieldValue("Cislo").AsInteger(), 3);
    EndReadSnapshots();
    OtherProgram("UPDATE data SET Poznamka = 'jiná', Cislo = 33 WHERE Doklad = 'D1003'");
    EXPECT_EQ(walk->GetFieldValue("Poznamka").AsText(), "jiná");
    EXPECT_EQ(walk->GetFieldValue("Cislo").AsInteger(), 33);

    // A row read ahead in a batch that the other program changed before the cursor came: once
    // a field its batch did not carry is read, it shows its stored values as a whole, never a
    // mix of the two versions.
    EndReadSnapshots();
    OtherProgram("UPDATE data SET Pocet = 7, Cislo = 77 WHERE Doklad = 'D1004'");
    walk->MoveNextRow();
    EXPECT_EQ(walk->GetFieldValue("Pocet").AsInteger(), 7);
    EXPECT_EQ(walk->GetFieldValue("Cislo").AsInteger(), 77);

    // A row read ahead that the other program deleted: a field its batch did not carry cannot
    // be read; the carried ones keep their values, and the walk goes on.
    walk->MoveNextRow();
    EXPECT_EQ(walk->GetFieldValue("Cislo").AsInteger(), 5);
    EndReadSnapshots();
    OtherProgram("DELETE FROM data WHERE Doklad = 'D1006'");
    walk->MoveNextRow();
    EXPECT_EQ(walk->GetFieldValue("Doklad").AsText(), "D1006");
    EXPECT_THROW(walk->GetFieldValue("Flag"), EOleException);
    EXPECT_EQ(walk->GetFieldValue("Cislo").AsInteger(), 6);
    walk->MoveNextRow();
    EXPECT_EQ(walk->GetFieldValue("Doklad").AsText(), "D1007");
}
