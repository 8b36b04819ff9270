// A walk condition lets the matching moves pass over rows that fail it; every row that meets
// it comes, in index order, and so does every row whose stored value the engine cannot judge as
// its reader would. The plain moves, wherever they start, still see every row.

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/engine/EngineFixture.h"

namespace {

class WalkConditionTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        auto table = Open();
        // Row i: Doklad "D<1000+i>" (every tenth "E..."), Nenab on every third row, Rada the
        // number i % 7 as text, Cislo i.
        for (int i = 0; i < 300; ++i) {
            ASSERT_EQ(table->NewBlankRow(), bsOk);
            table->SetFieldValue("Doklad",
                                 Variant((i % 10 == 0 ? "E" : "D") + std::to_string(1000 + i)));
            table->SetFieldValue("Cislo", Variant(i));
            table->SetFieldValue("Nenab", Variant(i % 3 == 0));
            table->SetFieldValue("Rada", Variant(std::to_string(i % 7)));
            ASSERT_EQ(table->WriteRow(), bsOk);
        }
    }

    // Commits SQL on a connection of its own, as another program does.
    void OtherProgram(const std::string& sql) {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open_v2(FFile.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
    }

    static IBFConditionalWalk& Matching(IBFTable7& table) {
        return dynamic_cast<IBFConditionalWalk&>(table);
    }

    // Cislo of every row the matching moves hand out.
    static std::vector<int> MatchingWalk(IBFTable7& table) {
        std::vector<int> rows;
        for (Matching(table).MoveFirstMatching(); !table.GetPastEnd();
             Matching(table).MoveNextMatching())
            rows.push_back(static_cast<int>(table.GetFieldValue("Cislo").AsInteger()));
        return rows;
    }
};

}  // namespace

TEST_F(WalkConditionTest, MatchingMovesHandOutTheMatchingRowsAndPlainMovesEveryRow) {
    auto table = Open("Cislo");
    Matching(*table).SetWalkCondition(
        {{"Nenab", TWalkTest::wtFalse, 0, 0, {}}, {"Rada", TWalkTest::wtIntegerIn, 2, 3, {}}});
    std::vector<int> expected;
    for (int i = 0; i < 300; ++i)
        if (i % 3 != 0 && i % 7 >= 2 && i % 7 <= 3) expected.push_back(i);
    EXPECT_EQ(MatchingWalk(*table), expected);

    // A plain move from a row the matching moves reached goes to its neighbour, either way.
    Matching(*table).MoveFirstMatching();
    for (int i = 0; i < 5; ++i) Matching(*table).MoveNextMatching();
    const int at = static_cast<int>(table->GetFieldValue("Cislo").AsInteger());
    ASSERT_EQ(at, expected[5]);
    table->MoveNextRow();
    EXPECT_EQ(table->GetFieldValue("Cislo").AsInteger(), at + 1);
    table->MovePriorRow();
    table->MovePriorRow();
    EXPECT_EQ(table->GetFieldValue("Cislo").AsInteger(), at - 1);
    // Past the last matching row the plain walk back starts from the true last row.
    while (!table->GetPastEnd()) Matching(*table).MoveNextMatching();
    table->MovePriorRow();
    EXPECT_EQ(table->GetFieldValue("Cislo").AsInteger(), 299);
    // The count is the whole view's.
    EXPECT_EQ(table->GetRowCount(), 300);
}

TEST_F(WalkConditionTest, APrefixBoundsTheWalkInItsIndexAndAMatchingMoveAfterASeekGoesOn) {
    auto table = Open("Doklad");
    Matching(*table).SetWalkCondition(
        {{"Doklad", TWalkTest::wtPrefix, 0, 0, "E1"}, {"Nenab", TWalkTest::wtTrue, 0, 0, {}}});
    // Every tenth row has the prefix, and of those the ones on a multiple of three are marked.
    std::vector<int> expected;
    for (int i = 0; i < 300; i += 30) expected.push_back(i);
    EXPECT_EQ(MatchingWalk(*table), expected);

    // From a seek (which ignores the condition) the matching moves go on under it.
    ASSERT_EQ(table->SeekOneValue(Variant("E1100")), bsFound);
    EXPECT_EQ(table->GetFieldValue("Cislo").AsInteger(), 100);
    Matching(*table).MoveNextMatching();
    EXPECT_EQ(table->GetFieldValue("Cislo").AsInteger(), 120);
}

TEST_F(WalkConditionTest, ValuesTheEngineCannotJudgeAsTheReaderWouldAreHandedOut) {
    // Another program stores symbols that the reader takes or refuses.
    OtherProgram(
        "UPDATE data SET Rada = ' +2' WHERE Cislo = 4;"
        "UPDATE data SET Rada = '2A' WHERE Cislo = 5;"
        "UPDATE data SET Rada = '' WHERE Cislo = 6;");
    auto table = Open("Cislo");
    Matching(*table).SetWalkCondition(
        {{"Nenab", TWalkTest::wtFalse, 0, 0, {}}, {"Rada", TWalkTest::wtIntegerIn, 2, 2, {}}});
    const std::vector<int> rows = MatchingWalk(*table);
    // Row 4 reads as 2; row 5 is no number to the reader, though CAST makes 2 of it: handed
    // out, the caller refuses it; row 6 is empty, no number either way.
    for (int row : {4, 5}) EXPECT_EQ(std::count(rows.begin(), rows.end(), row), 1) << row;
    EXPECT_EQ(std::count(rows.begin(), rows.end(), 6), 0);
    for (int row : rows) EXPECT_TRUE((row % 3 != 0 && row % 7 == 2) || row == 4 || row == 5) << row;

    // A field of another kind than the test is refused with its name.
    try {
        Matching(*table).SetWalkCondition({{"Cislo", TWalkTest::wtPrefix, 0, 0, "1"}});
        FAIL() << "expected a refusal";
    } catch (const EOleException& e) {
        EXPECT_NE(std::string(e.what()).find("'Cislo'"), std::string::npos) << e.what();
    }
}

TEST_F(WalkConditionTest, TheTestsTheEngineJudgesAsTheReaderDoesAreCertain) {
    // The engine's own tables are STRICT: a logical or integer column holds integers alone, a
    // text column texts alone.
    auto table = Open("Doklad");
    struct TCase {
        TWalkTest Test;
        bool Certain;
    };
    const std::vector<TCase> cases = {
        {{"Nenab", TWalkTest::wtFalse, 0, 0, {}}, true},
        {{"Nenab", TWalkTest::wtTrue, 0, 0, {}}, true},
        {{"Cislo", TWalkTest::wtIntegerIn, 5, 9, {}}, true},
        // CAST makes 2 of "2A", which the reader takes for no number.
        {{"Rada", TWalkTest::wtIntegerIn, 2, 2, {}}, false},
        {{"Doklad", TWalkTest::wtPrefix, 0, 0, "E1"}, true},
        // Without a text past the prefix the walk is bounded from below only.
        {{"Doklad", TWalkTest::wtPrefix, 0, 0, "\xFF"}, false},
    };
    std::vector<TWalkTest> tests;
    for (const TCase& c : cases) tests.push_back(c.Test);
    Matching(*table).SetWalkCondition(tests);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(Matching(*table).CertainWalkTest(i), cases[i].Certain) << i;
    EXPECT_FALSE(Matching(*table).CertainWalkTest(cases.size()));
    Matching(*table).SetWalkCondition({});
    EXPECT_FALSE(Matching(*table).CertainWalkTest(0));
}

TEST_F(WalkConditionTest, AKeyOrderedMatchingWalkHandsOutEachRowOnceWhereManyShareTheKey) {
    // More rows share one number than a batch holds; marked and unmarked ones alternate.
    {
        auto table = Open();
        for (int i = 300; i < 1000; ++i) {
            ASSERT_EQ(table->NewBlankRow(), bsOk);
            table->SetFieldValue("Doklad", Variant(i < 900 ? "D5000" : "D6000"));
            table->SetFieldValue("Cislo", Variant(i));
            table->SetFieldValue("Nenab", Variant(i % 2 == 0));
            ASSERT_EQ(table->WriteRow(), bsOk);
        }
    }
    auto table = Open("Doklad");
    // The rows in (Doklad, row) order as the plain moves see them, and those that pass.
    std::vector<int> expected, expectedInRange;
    for (table->MoveFirstRow(); !table->GetPastEnd(); table->MoveNextRow()) {
        const int cislo = static_cast<int>(table->GetFieldValue("Cislo").AsInteger());
        const std::string doklad = table->GetFieldValue("Doklad").AsText();
        if (!table->GetFieldValue("Nenab").AsBoolean()) {
            expected.push_back(cislo);
            if (doklad.rfind("D5", 0) == 0) expectedInRange.push_back(cislo);
        }
    }
    Matching(*table).SetWalkCondition({{"Nenab", TWalkTest::wtFalse, 0, 0, {}}});
    EXPECT_EQ(MatchingWalk(*table), expected);
    Matching(*table).SetWalkCondition(
        {{"Doklad", TWalkTest::wtPrefix, 0, 0, "D5"}, {"Nenab", TWalkTest::wtFalse, 0, 0, {}}});
    EXPECT_EQ(MatchingWalk(*table), expectedInRange);
    // From a seek before the prefix the matching moves start at its first row.
    ASSERT_EQ(table->SeekOneValue(Variant("D1001")), bsFound);
    Matching(*table).MoveNextMatching();
    EXPECT_EQ(table->GetFieldValue("Cislo").AsInteger(), expectedInRange.front());
}
