// Moves, index order, seeks, filters and counting.

#include <sqlite3.h>

#include <chrono>
#include <string>
#include <thread>

#include "EngineFixture.h"
#include "contract/ReadSnapshots.h"
#include "engine/MoneyFilter.h"

using Strings = std::vector<std::string>;

TEST_F(EngineTest, EmptyTableSetsBothFlags) {
    auto table = Open("Doklad");
    EXPECT_EQ(table->GetRowCount(), 0);
    EXPECT_EQ(table->MoveFirstRow(), bsOk);
    EXPECT_TRUE(table->GetPastEnd());
    EXPECT_TRUE(table->GetBeforeStart());
    EXPECT_EQ(table->MoveLastRow(), bsOk);
    EXPECT_TRUE(table->GetPastEnd() && table->GetBeforeStart());
    EXPECT_EQ(table->GetRowNumber(), -1);
    EXPECT_THROW(table->GetFieldValue("Doklad"), EOleException);
}

TEST_F(EngineTest, OneRowTableMovesAsTheDatasetExpects) {
    auto table = Open("Doklad");
    Insert(*table, "VF1", 1);
    ASSERT_EQ(table->MoveFirstRow(), bsOk);
    EXPECT_FALSE(table->GetPastEnd() || table->GetBeforeStart());
    int row = table->GetRowNumber();
    EXPECT_EQ(table->MoveNextRow(), bsOk);
    EXPECT_TRUE(table->GetPastEnd());
    EXPECT_FALSE(table->GetBeforeStart());
    EXPECT_EQ(table->MoveNextRow(), bsOk);  // stays past the end
    EXPECT_TRUE(table->GetPastEnd());
    EXPECT_EQ(table->MovePriorRow(), bsOk);  // back from past-end: the last row
    EXPECT_EQ(table->GetRowNumber(), row);
    EXPECT_EQ(table->MovePriorRow(), bsOk);
    EXPECT_TRUE(table->GetBeforeStart());
    EXPECT_FALSE(table->GetPastEnd());
    EXPECT_EQ(table->MoveNextRow(), bsOk);  // from before-start: the first row
    EXPECT_EQ(table->GetRowNumber(), row);
    EXPECT_EQ(table->MoveToRow(row), bsOk);
    EXPECT_EQ(table->MoveToRow(row + 100), bsError);
}

TEST_F(EngineTest, IndexOrderIsBinaryWithTiesByRowNumber) {
    auto table = Open();
    for (const char* doklad : {"b", "B", "a", "VF2", "VF10", "a", "Č", "C"})
        Insert(*table, doklad, 0);
    EXPECT_EQ(Walk(*table), (Strings{"b", "B", "a", "VF2", "VF10", "a", "Č", "C"}));
    ASSERT_EQ(table->SelectIndex("Doklad"), bsOk);
    EXPECT_EQ(Walk(*table), (Strings{"B", "C", "VF10", "VF2", "a", "a", "b", "Č"}));
    EXPECT_EQ(WalkBack(*table), (Strings{"Č", "b", "a", "a", "VF2", "VF10", "C", "B"}));
    table->MoveFirstRow();
    table->MoveNextRow();
    table->MoveNextRow();
    table->MoveNextRow();
    table->MoveNextRow();
    int first = table->GetRowNumber();
    table->MoveNextRow();
    EXPECT_LT(first, table->GetRowNumber());  // the two "a" rows by row number
}

TEST_F(EngineTest, SelectIndexTakesLeadingFieldsOfAnIndex) {
    auto table = Open();
    struct Case {
        const char* names;
        int status;
    };
    for (Case c : {Case{"Doklad", bsOk}, Case{"Rada+Nenab+Cislo", bsOk}, Case{"Rada", bsOk},
                   Case{"Rada+Nenab", bsOk}, Case{"Nenab", bsInvalidIndex},
                   Case{"Rada+Cislo", bsInvalidIndex}, Case{"Castka", bsInvalidIndex},
                   Case{"Nic", bsInvalidIndex}, Case{"Doklad+", bsInvalidIndex}, Case{"", bsOk}})
        EXPECT_EQ(table->SelectIndex(c.names), c.status) << c.names;
}

TEST_F(EngineTest, LongWalksBothWaysSeeEveryRowOnce) {
    {
        TTableFileWriter writer(FFile);
        for (int i = 0; i < 1000; ++i) {
            char doklad[16];
            std::snprintf(doklad, sizeof doklad, "VF%04d", (i * 7919) % 1000);
            writer.AddRow({Variant(doklad), Variant(i)});
        }
        writer.Commit();
    }
    auto table = Open("Doklad");
    Strings forward = Walk(*table);
    ASSERT_EQ(forward.size(), 1000u);
    EXPECT_TRUE(std::is_sorted(forward.begin(), forward.end()));
    Strings backward = WalkBack(*table);
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(forward, backward);
    // Turning round in the middle goes back over the same rows.
    table->MoveFirstRow();
    for (int i = 0; i < 300; ++i) table->MoveNextRow();
    std::string at = table->GetFieldValue("Doklad").AsText();
    table->MovePriorRow();
    table->MoveNextRow();
    EXPECT_EQ(table->GetFieldValue("Doklad").AsText(), at);
    EXPECT_EQ(at, forward[300]);
}

TEST_F(EngineTest, SeeksReportExactFollowingOrNone) {
    auto table = Open("Doklad");
    for (const char* doklad : {"VF3", "VF1", "VF1", "VF5"}) Insert(*table, doklad, 0);
    EXPECT_EQ(table->SeekOneValue(Variant("VF1")), bsFound);
    EXPECT_EQ(table->GetRowNumber(), 2);  // first matching row in index order
    EXPECT_EQ(table->SeekOneValue(Variant("VF2")), bsFollowing);
    EXPECT_EQ(table->GetFieldValue("Doklad").AsText(), "VF3");
    EXPECT_EQ(table->SeekOneValue(Variant("VF")), bsFollowing);  // no partial match
    EXPECT_EQ(table->SeekOneValue(Variant("VF9")), bsNoRow);
    EXPECT_TRUE(table->GetPastEnd());
    EXPECT_EQ(table->MovePriorRow(), bsOk);
    EXPECT_EQ(table->GetFieldValue("Doklad").AsText(), "VF5");
    // The walk goes on from a found row.
    EXPECT_EQ(table->SeekOneValue(Variant("VF1")), bsFound);
    table->MoveNextRow();
    EXPECT_EQ(table->GetRowNumber(), 3);
    table->MoveNextRow();
    EXPECT_EQ(table->GetFieldValue("Doklad").AsText(), "VF3");
    ASSERT_EQ(table->SelectIndex(""), bsOk);
    EXPECT_EQ(table->SeekOneValue(Variant("VF1")), bsInvalidIndex);
}

// After a seek the walk goes on from the seek's own statement while the read snapshot lasts,
// and asks SQLite again when it ends; either way every row comes once, in order, both ways.
TEST_F(EngineTest, WalksFromASeekSeeEveryFollowingRowOnce) {
    {
        TTableFileWriter writer(FFile);
        for (int i = 0; i < 2500; ++i) {
            char doklad[16];
            std::snprintf(doklad, sizeof doklad, "VF%04d", (i * 7919) % 2500);
            writer.AddRow({Variant(doklad), Variant(i)});
        }
        writer.Commit();
    }
    auto table = Open("Doklad");
    const Strings all = Walk(*table);
    ASSERT_EQ(all.size(), 2500u);
    struct TCase {
        const char* Key;
        size_t From;       // index in `all` of the row the seek finds
        bool YieldMidway;  // the caller yields after 100 rows
    };
    for (const TCase& c : {TCase{"VF0000", 0, false}, TCase{"VF0100", 100, false},
                           TCase{"VF0100x", 101, true}, TCase{"VF2498", 2498, false}}) {
        SCOPED_TRACE(c.Key);
        ASSERT_NE(table->SeekOneValue(Variant(c.Key)), bsNoRow);
        Strings seen;
        while (!table->GetPastEnd()) {
            seen.push_back(table->GetFieldValue("Doklad").AsText());
            if (c.YieldMidway && seen.size() == 100) EndReadSnapshots();
            table->MoveNextRow();
        }
        EXPECT_EQ(seen, Strings(all.begin() + long(c.From), all.end()));
    }
    // Turning round after a seek and a few rows, and back again.
    ASSERT_EQ(table->SeekOneValue(Variant("VF1000")), bsFound);
    for (int i = 0; i < 3; ++i) table->MoveNextRow();
    EXPECT_EQ(table->GetFieldValue("Doklad").AsText(), "VF1003");
    for (int i = 0; i < 5; ++i) table->MovePriorRow();
    EXPECT_EQ(table->GetFieldValue("Doklad").AsText(), "VF0998");
    for (int i = 0; i < 4; ++i) table->MoveNextRow();
    EXPECT_EQ(table->GetFieldValue("Doklad").AsText(), "VF1002");
    // A seek that finds nothing leaves nothing to walk on from.
    EXPECT_EQ(table->SeekOneValue(Variant("VF9")), bsNoRow);
    table->MoveNextRow();
    EXPECT_TRUE(table->GetPastEnd());
}

// A seek reads the rows of its key first and the rows from the key on only when there are
// none; the walk from the key's rows goes on past them into the next keys, in one index or a
// prefix of a longer one, with or without a yield as the key's rows end, and back again.
TEST_F(EngineTest, WalksFromASoughtKeyGoOnPastItsRows) {
    {
        TTableFileWriter writer(FFile);
        int cislo = 0;
        // K00..K39, K<n> held by n % 4 rows (none for every fourth key), half in series VF.
        for (int key = 0; key < 40; ++key)
            for (int copy = 0; copy < key % 4; ++copy) {
                char doklad[8];
                std::snprintf(doklad, sizeof doklad, "K%02d", key);
                writer.AddRow({Variant(doklad), Variant(++cislo), Variant(key < 20 ? "VF" : "ZF")});
            }
        writer.Commit();
    }
    // Each row as "Doklad/Cislo", so that rows of one key tell apart.
    const auto row = [](IBFTable7& table) {
        return table.GetFieldValue("Doklad").AsText() + "/" + table.GetFieldValue("Cislo").AsText();
    };
    const auto walkFrom = [&](IBFTable7& table, bool yieldAfterFirst) {
        Strings seen;
        while (!table.GetPastEnd()) {
            seen.push_back(row(table));
            if (yieldAfterFirst && seen.size() == 1) EndReadSnapshots();
            table.MoveNextRow();
        }
        return seen;
    };
    for (const char* index : {"Doklad", "Rada+Nenab+Cislo"}) {
        SCOPED_TRACE(index);
        auto table = Open(index);
        table->MoveFirstRow();
        const Strings all = walkFrom(*table, false);
        ASSERT_EQ(all.size(), 60u);
        const auto from = [&](const std::string& first) {
            return Strings(std::find(all.begin(), all.end(), first), all.end());
        };
        if (std::string(index) == "Doklad") {
            struct TCase {
                const char* Key;
                int Status;
                const char* First;  // the row the seek finds
                bool Yield;
            };
            for (const TCase& c :
                 {TCase{"K03", bsFound, "K03/4", false}, TCase{"K03", bsFound, "K03/4", true},
                  TCase{"K01", bsFound, "K01/1", false}, TCase{"K04", bsFollowing, "K05/7", false},
                  TCase{"K04", bsFollowing, "K05/7", true},
                  TCase{"K39", bsFound, "K39/58", false}}) {
                SCOPED_TRACE(c.Key);
                ASSERT_EQ(table->SeekOneValue(Variant(c.Key)), c.Status);
                EXPECT_EQ(walkFrom(*table, c.Yield), from(c.First));
            }
            EXPECT_EQ(table->SeekOneValue(Variant("K40")), bsNoRow);
            // The same key twice, the next key, and back over the key's rows.
            ASSERT_EQ(table->SeekOneValue(Variant("K07")), bsFound);
            ASSERT_EQ(table->SeekOneValue(Variant("K07")), bsFound);
            EXPECT_EQ(row(*table), "K07/10");
            ASSERT_EQ(table->SeekOneValue(Variant("K09")), bsFound);
            for (int i = 0; i < 3; ++i) table->MoveNextRow();
            EXPECT_EQ(row(*table), "K11/16");  // past K09's one row and K10's two
            for (int i = 0; i < 4; ++i) table->MovePriorRow();
            EXPECT_EQ(row(*table), "K07/12");
        } else {
            // A prefix of the index: series VF's rows, then series ZF's.
            ASSERT_EQ(table->SeekValueArray(Variant(std::vector<Variant>{Variant("VF")})), bsFound);
            EXPECT_EQ(walkFrom(*table, false), all);
            ASSERT_EQ(table->SeekValueArray(Variant(std::vector<Variant>{Variant("VG")})),
                      bsFollowing);
            EXPECT_EQ(walkFrom(*table, true), from("K21/31"));
        }
    }
}

TEST_F(EngineTest, SeekValueArrayConvertsKeysToFieldTypes) {
    auto table = Open("Rada+Nenab+Cislo");
    Insert(*table, "A", 3, "VF");
    Insert(*table, "B", 1, "VF");
    Insert(*table, "C", 2, "DV");
    EXPECT_EQ(table->SeekValueArray(Variant(std::vector<Variant>{Variant("VF"), Variant(false)})),
              bsFound);
    EXPECT_EQ(table->GetFieldValue("Doklad").AsText(), "B");
    EXPECT_EQ(table->SeekValueArray(
                  Variant(std::vector<Variant>{Variant("VF"), Variant(0), Variant("2")})),
              bsFollowing);  // text "2" becomes the integer 2
    EXPECT_EQ(table->GetFieldValue("Doklad").AsText(), "A");
    EXPECT_EQ(table->SeekValueArray(Variant(
                  std::vector<Variant>{Variant("VF"), Variant(false), Variant(1), Variant(9)})),
              bsInvalidIndex);
    EXPECT_THROW(table->SeekValueArray(Variant(std::vector<Variant>{Variant("VF"), Variant("x")})),
                 EOleException);
}

TEST_F(EngineTest, GuidKeysAreSoughtInSearchForm) {
    auto table = Open("GUID");
    table->NewBlankRow();
    table->SetGuidText("GUID", "{0a1b2c3d-0000-4000-8000-00000000abcd}");
    ASSERT_EQ(table->WriteRow(), bsOk);
    EXPECT_EQ(table->GetGuidText("GUID"), "{0A1B2C3D-0000-4000-8000-00000000ABCD}");
    std::string key = table->GuidSearchText("0a1b2c3d-0000-4000-8000-00000000ABCD");
    EXPECT_EQ(table->SeekOneValue(Variant(key)), bsFound);
    EXPECT_THROW(table->SetGuidText("GUID", "not a guid"), EOleException);
    EXPECT_EQ(table->GuidSearchText(""), "");
}

TEST_F(EngineTest, FilterBoundsLimitMovesSeeksAndCounts) {
    auto table = Open("Rada+Nenab+Cislo");
    Insert(*table, "D1", 1, "DV");
    Insert(*table, "V2", 2, "VF");
    Insert(*table, "V1", 1, "VF");
    Insert(*table, "Z1", 1, "ZF");
    auto filter = NewMoneyFilter();
    filter->SetBound(fbLower, Variant(std::vector<Variant>{Variant("VF")}));
    filter->SetBound(fbUpper, Variant(std::vector<Variant>{Variant("VF")}));
    table->SetFilter(filter);
    EXPECT_EQ(table->GetFilter(), filter);
    EXPECT_EQ(table->GetRowCount(), 2);
    EXPECT_EQ(Walk(*table), (Strings{"V1", "V2"}));
    EXPECT_EQ(WalkBack(*table), (Strings{"V2", "V1"}));
    EXPECT_EQ(table->SeekValueArray(Variant(std::vector<Variant>{Variant("DV")})), bsFollowing);
    EXPECT_EQ(table->GetFieldValue("Doklad").AsText(), "V1");
    EXPECT_EQ(table->SeekValueArray(Variant(std::vector<Variant>{Variant("ZF")})), bsNoRow);
    // Inserting inside and outside the bounds keeps the count right without a rescan.
    Insert(*table, "V3", 3, "VF");
    Insert(*table, "X1", 1, "XX");
    EXPECT_EQ(table->GetRowCount(), 3);
    // Lifting the filter shows every row again.
    table->SetFilter(nullptr);
    EXPECT_EQ(table->GetRowCount(), 6);
    EXPECT_EQ(Walk(*table).size(), 6u);
}

TEST_F(EngineTest, FilterExpressionsAndBadBoundsAreRefused) {
    auto table = Open("Doklad");
    auto filter = NewMoneyFilter();
    filter->SetExpression("Doklad = 'x'");
    EXPECT_THROW(table->SetFilter(filter), EOleException);
    filter->SetExpression("");
    filter->SetOptions(foCaseInsensitive);
    EXPECT_THROW(table->SetFilter(filter), EOleException);
    filter->SetOptions(foNoPartialCompare);
    filter->SetBound(fbLower, Variant(std::vector<Variant>{Variant("a"), Variant("b")}));
    EXPECT_THROW(table->SetFilter(filter), EOleException);
    filter->SetBound(fbLower, Variant());
    table->SetFilter(filter);  // no bounds, no expression: every row
    EXPECT_EQ(table->GetRowCount(), 0);
}

TEST_F(EngineTest, RowCountFollowsOtherWritersAndOwnWrites) {
    auto table = Open("Doklad");
    auto other = Open("Doklad");
    EXPECT_EQ(table->GetRowCount(), 0);
    Insert(*table, "A", 1);
    EXPECT_EQ(table->GetRowCount(), 1);
    Insert(*other, "B", 2);
    table->MoveFirstRow();  // any read notices the other writer
    EXPECT_EQ(table->GetRowCount(), 2);
    table->MoveFirstRow();
    ASSERT_EQ(table->DeleteCurrentRow(), bsOk);
    EXPECT_EQ(table->GetRowCount(), 1);
    other->MoveFirstRow();
    EXPECT_EQ(other->GetRowCount(), 1);
}

// Two table objects of the program on one file take each other's commits into their counts
// without counting again; a commit of another program (here a connection of its own) is never
// taken for one of theirs: the count is taken again.
TEST_F(EngineTest, RowCountTakesTheProgramsOwnCommitsOnly) {
    auto table = Open("Doklad");
    auto other = Open("Doklad");
    Insert(*table, "A", 1);
    EXPECT_EQ(table->GetRowCount(), 1);
    EXPECT_EQ(other->GetRowCount(), 1);
    const std::uint64_t counted = SqliteRowRecounts();
    for (int i = 0; i < 5; ++i) Insert(*other, "B" + std::to_string(i), i);
    table->MoveFirstRow();  // a read notices the other table's commits
    EXPECT_EQ(table->GetRowCount(), 6);
    other->MoveFirstRow();
    ASSERT_EQ(other->DeleteCurrentRow(), bsOk);
    table->MoveFirstRow();
    EXPECT_EQ(table->GetRowCount(), 5);
    EXPECT_EQ(other->GetRowCount(), 5);
    EXPECT_EQ(SqliteRowRecounts(), counted);

    sqlite3* foreign = nullptr;
    ASSERT_EQ(sqlite3_open(FFile.c_str(), &foreign), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(foreign, "INSERT INTO data DEFAULT VALUES", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(foreign);
    Insert(*other, "C", 9);
    // Past the age for which a count stands beside another program's writes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    table->MoveFirstRow();
    EXPECT_EQ(table->GetRowCount(), 7);
    EXPECT_EQ(other->GetRowCount(), 7);
    EXPECT_GT(SqliteRowRecounts(), counted);
}
