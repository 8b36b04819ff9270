// The order of the calls TMoneyTable makes to the engine, and failures a real engine cannot be
// made to produce, against the recording fake engine.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/ApplicationError.h"
#include "money/DBMoney.h"
#include "money/MoneyBlobStream.h"
#include "tests/money/DBMoneyFakeEngine.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::StartsWith;

namespace {

// Each test gets a fresh fake engine with three rows that already stand in the order of the key
// Rada;Nenab;Cislo: A/1/1, A/1/2 and B/1/1. A test that needs other fields or rows changes them
// before it opens the table.
class DBMoneyCallOrder : public ::testing::Test {
protected:
    void SetUp() override {
        engine.Fields = {{"Rada", 'C', 5}, {"Nenab", 'L'},   {"Cislo", 'L'}, {"Popis", 'C', 6},
                         {"Guid", 'G'},    {"Wide", 'U', 8}, {"Memo", 'M'}};
        engine.AddRow({{"Rada", "A"}, {"Nenab", 1}, {"Cislo", 1}, {"Popis", "first"}});
        engine.AddRow({{"Rada", "A"}, {"Nenab", 1}, {"Cislo", 2}, {"Popis", "second"}});
        engine.AddRow({{"Rada", "B"}, {"Nenab", 1}, {"Cislo", 1}, {"Popis", "third"}});
    }
    // Opens the table on its first row and then empties the log, so a test sees only the calls it
    // causes itself. Tests about opening build their own table instead.
    std::unique_ptr<TMoneyTable> Open(const std::string& index = "Rada;Nenab;Cislo") {
        auto table = std::make_unique<TMoneyTable>();
        table->SetFileName("/data/Faktury.DAT");
        table->SetIndexFieldNames(index);
        table->Open();
        engine.ClearLog();
        return table;
    }

    // Must stay declared before the reference below, because members are initialised in the order
    // of declaration and the reference is taken from this object.
    TFakeEngineScope scope;
    TFakeEngine& engine = *scope.Engine;
};

// The extension is replaced by a lower-case one before the engine sees the path, and the
// semicolons of the index list become plus signs. The index is selected before the move, since it
// decides which row is the first.
TEST_F(DBMoneyCallOrder, OpenActivatesTheDatFileSelectsTheIndexAndStandsOnTheFirstRow) {
    TMoneyTable table;
    table.SetFileName("/data/Faktury.DAT");
    table.SetIndexFieldNames("Rada;Nenab;Cislo");
    table.Open();
    EXPECT_THAT(engine.Calls(),
                ElementsAre("SetTablePath(/data/Faktury.dat)", "ActivateTable('/data/Faktury.dat')",
                            "SelectIndex(Rada+Nenab+Cislo)", "MoveFirstRow"));
    EXPECT_EQ(table.FieldNamed("Popis").GetText(), "first");
    EXPECT_FALSE(table.Eof());
    EXPECT_TRUE(table.Bof());
}

TEST_F(DBMoneyCallOrder, FileNameWithoutExtensionGetsDat) {
    TMoneyTable table;
    table.SetFileName("/data/Faktury");
    table.Open();
    // Reads the raw log, whose first entry is the path set before anything else.
    EXPECT_EQ(engine.Log.front(), "SetTablePath(/data/Faktury.dat)");
}

// Post does not skip the write when no field was set: the row is still prepared, written and
// unlocked. Compare a move away from an unchanged edit, which only unlocks.
TEST_F(DBMoneyCallOrder, EditThenPostWithNoChangeStillWritesAndUnlocks) {
    auto table = Open();
    table->Edit();
    table->Post();
    EXPECT_THAT(engine.Calls(), ElementsAre("LockRow", "PrepareUpdate", "WriteRow", "UnlockRow"));
    EXPECT_EQ(table->State(), stBrowse);
}

// The table still holds the values it fetched on opening. Without a second read under the lock,
// the edit would start from "first" and hide what the other program has written.
TEST_F(DBMoneyCallOrder, EditReadsTheRowAgainOnceItIsLocked) {
    auto table = Open();
    engine.Rows[0].Values["Popis"] = "other";  // written by another program meanwhile
    table->Edit();
    // With the argument true the list includes the field reads, which the plain form leaves out.
    const std::vector<std::string> calls = engine.Calls(true);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "LockRow");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "GetFieldValue(Popis)"), calls.end());
    EXPECT_EQ(table->FieldNamed("Popis").GetText(), "other");
    EXPECT_EQ(table->RowNumber(), 1);

    // A refused lock reads nothing and leaves the table browsing.
    table->Cancel();
    engine.ClearLog();
    // A status set here stays in force for every later call of that name until it is erased.
    engine.Status["LockRow"] = -1;
    EXPECT_THROW(table->Edit(), EBFError);
    EXPECT_THAT(engine.Calls(true), ElementsAre("LockRow"));
    EXPECT_EQ(table->State(), stBrowse);
}

// The table does not compare a new value with the old one; setting a field is enough to have it
// sent.
TEST_F(DBMoneyCallOrder, AFieldSetToItsOwnValueIsStillSent) {
    auto table = Open();
    table->Edit();
    table->FieldNamed("Popis").SetText("first");
    table->Post();
    EXPECT_THAT(engine.Calls(),
                ElementsAre("LockRow", "PrepareUpdate", "SetFieldValue(Popis,'first')", "WriteRow",
                            "UnlockRow"));
}

// Popis is set before Rada, yet Rada is sent first because the order of the fields decides. Fields
// that were not set, such as Cislo, are not sent, and a new row needs no lock. The blank row is
// requested only by Post.
TEST_F(DBMoneyCallOrder, InsertSendsOnlyTheSetFieldsInFieldOrder) {
    auto table = Open();
    table->Insert();
    table->FieldNamed("Popis").SetText("new one");  // cut to 6 characters
    table->FieldNamed("Rada").SetText("C");
    table->Post();
    EXPECT_THAT(engine.Calls(), ElementsAre("NewBlankRow", "SetFieldValue(Rada,'C')",
                                            "SetFieldValue(Popis,'new on')", "WriteRow"));
    EXPECT_EQ(table->FieldNamed("Popis").GetText(), "new on");
}

// Values set during an edit stay in the table's buffer until Post, so cancelling has only the lock
// to give back. An insert has not reached the engine at all by then, which is why its cancel makes
// no call. Both times the field shows the current row's value again.
TEST_F(DBMoneyCallOrder, CancelUnlocksAnEditAndCallsNothingForAnInsert) {
    auto table = Open();
    table->Edit();
    table->FieldNamed("Popis").SetText("changed");
    table->Cancel();
    EXPECT_THAT(engine.Calls(), ElementsAre("LockRow", "UnlockRow"));
    EXPECT_EQ(table->FieldNamed("Popis").GetText(), "first");
    engine.ClearLog();
    table->Insert();
    table->FieldNamed("Popis").SetText("x");
    table->Cancel();
    EXPECT_THAT(engine.Calls(), ElementsAre());
    EXPECT_EQ(table->FieldNamed("Popis").GetText(), "first");
}

// The first Next finds nothing changed and gives up the edit; the second finds Cislo set and posts
// it. In both cases the row is unlocked before the engine moves, since the lock belongs to the row
// being left.
TEST_F(DBMoneyCallOrder, AMoveEndsAnEditByPostingChangesOrCancellingOtherwise) {
    auto table = Open();
    table->Edit();
    table->Next();
    EXPECT_THAT(engine.Calls(), ElementsAre("LockRow", "UnlockRow", "MoveNextRow"));
    engine.ClearLog();
    table->Edit();
    table->FieldNamed("Cislo").SetInt(5);
    table->Next();
    EXPECT_THAT(engine.Calls(), ElementsAre("LockRow", "PrepareUpdate", "SetFieldValue(Cislo,5)",
                                            "WriteRow", "UnlockRow", "MoveNextRow"));
}

// After a failed write there is no UnlockRow and the state stays stEdit, so the user's changes are
// kept and no other program can take the row. The same Post succeeds once the cause is gone,
// without a new Edit.
TEST_F(DBMoneyCallOrder, AFailedPostKeepsTheEditAndItsRowLock) {
    auto table = Open();
    table->Edit();
    table->FieldNamed("Popis").SetText("x");
    engine.Status["WriteRow"] = -1;
    EXPECT_THROW(
        {
            try {
                table->Post();
            } catch (const EBFError& e) {
                EXPECT_THAT(std::string(e.what()),
                            StartsWith("Tabulku nebo řádek právě používá jiný program, nebo byl "
                                       "řádek mezitím smazán"));
                // Passed on so that the surrounding EXPECT_THROW sees it; the inner block exists
                // only to look at the message.
                throw;
            }
        },
        EBFError);
    EXPECT_EQ(table->State(), stEdit);
    EXPECT_THAT(engine.Calls(),
                ElementsAre("LockRow", "PrepareUpdate", "SetFieldValue(Popis,'x')", "WriteRow"));
    engine.Status.erase("WriteRow");
    table->Post();
    EXPECT_EQ(table->State(), stBrowse);
}

// The seek first has the key turned into its search form, which the fake marks with a leading S,
// while Post sends the plain text through a call of its own. The wide text is cut to 8 characters,
// so "široký text" becomes "široký t". The MoveToRow(1) before the lock undoes the move of the
// failed seek; without it the wrong row would be locked.
TEST_F(DBMoneyCallOrder, GuidKeysAreSoughtInSearchFormButPostedAsPlainText) {
    engine.Rows[0].Values["Guid"] = Variant("{G1}");
    engine.Rows[1].Values["Guid"] = Variant("{G5}");
    engine.Rows[2].Values["Guid"] = Variant("{G7}");
    auto table = Open("Guid");
    EXPECT_EQ(table->FieldNamed("Guid").GetText(), "{G1}");
    EXPECT_FALSE(table->SeekKey({"{G2}"}));
    EXPECT_THAT(engine.Calls(), ElementsAre("GuidSearchText('{G2}')", "SeekOneValue('S{G2}')"));
    engine.ClearLog();
    table->Edit();
    table->FieldNamed("Guid").SetText("{G3}");
    table->FieldNamed("Wide").SetText("široký text");
    table->Post();
    EXPECT_THAT(engine.Calls(),
                ElementsAre("MoveToRow(1)", "LockRow", "PrepareUpdate", "SetGuidText(Guid,'{G3}')",
                            "SetWideText(Wide,'široký t')", "WriteRow", "UnlockRow"));
}

// Each field read is followed by a query of its status, so a failure can be tied to its field.
// Guid and wide fields have reading calls of their own; the memo uses the ordinary one.
TEST_F(DBMoneyCallOrder, FetchReadsGuidAndWideFieldsThroughTheirOwnCalls) {
    engine.Rows[0].Values["Wide"] = Variant("žluťoučký kůň");
    auto table = Open();
    // Opening has already emptied the log, so the first row is fetched once more to record the
    // reads.
    table->First();
    std::vector<std::string> reads;
    // Keeps the reading calls but leaves out the row count and the two position queries, which are
    // not part of reading a row.
    for (const std::string& c : engine.Log)
        if (c.rfind("Get", 0) == 0 && c != "GetRowCount" && c != "GetPastEnd" &&
            c != "GetBeforeStart")
            reads.push_back(c);
    EXPECT_THAT(reads, ElementsAre("GetRowNumber", "GetFieldValue(Rada)", "GetLastStatus",
                                   "GetFieldValue(Nenab)", "GetLastStatus", "GetFieldValue(Cislo)",
                                   "GetLastStatus", "GetFieldValue(Popis)", "GetLastStatus",
                                   "GetGuidText(Guid)", "GetLastStatus", "GetWideText(Wide)",
                                   "GetLastStatus", "GetFieldValue(Memo)", "GetLastStatus",
                                   "GetRowNumber"));
    EXPECT_EQ(table->FieldNamed("Wide").GetText(), "žluťoučk");
}

// Three values for an index of two fields raise an error, and an empty key simply finds nothing;
// neither reaches the engine. Several values go over as an array, while a single one uses
// SeekOneValue, as other tests show.
TEST_F(DBMoneyCallOrder, SeekKeyChecksTheNumberOfValues) {
    auto table = Open("Rada;Nenab");
    try {
        table->SeekKey({"A", 1, 1});
        FAIL();
    } catch (const EBFError& e) {
        EXPECT_THAT(std::string(e.what()), StartsWith("Není vybrán žádný index"));
    }
    EXPECT_FALSE(table->SeekKey({}));
    EXPECT_THAT(engine.Calls(), ElementsAre());
    EXPECT_TRUE(table->SeekKey({"B", 1}));
    EXPECT_THAT(engine.Calls(), ElementsAre("SeekValueArray(['B',1])"));
    EXPECT_EQ(table->FieldNamed("Popis").GetText(), "third");
}

// The failed seek leaves the engine on B/1/1, the next greater key, while the table still shows
// A/1/1. The engine is moved back only when the next call needs it. Without that step Next would
// go on from the third row and skip "second".
TEST_F(DBMoneyCallOrder, AfterAFailedSeekNextContinuesFromTheRowBeforeTheSeek) {
    auto table = Open();
    EXPECT_FALSE(table->SeekKey({"A", 1, 9}));  // the engine now stands on B/1/1
    EXPECT_EQ(table->FieldNamed("Popis").GetText(), "first");
    table->Next();
    EXPECT_THAT(engine.Calls(),
                ElementsAre("SeekValueArray(['A',1,9])", "MoveToRow(1)", "MoveNextRow"));
    EXPECT_EQ(table->FieldNamed("Popis").GetText(), "second");
}

// During key entry the fields hold the key and not the row, so the typed B disappears when the
// seek ends and A is shown again. Without a field count the seek returns false and makes no engine
// call; with a count of 1 only Rada is used.
TEST_F(DBMoneyCallOrder, KeyEntryWithoutAFieldCountSeeksNothing) {
    auto table = Open();
    table->StartKeyEntry();
    EXPECT_EQ(table->State(), stKeyEntry);
    table->FieldNamed("Rada").SetText("B");
    EXPECT_EQ(table->FieldNamed("Rada").GetText(), "B");
    EXPECT_FALSE(table->SeekKeyEntry());
    EXPECT_EQ(table->State(), stBrowse);
    EXPECT_EQ(table->FieldNamed("Rada").GetText(), "A");
    table->StartKeyEntry();
    table->FieldNamed("Rada").SetText("B");
    table->SetKeyEntryFieldCount(1);
    EXPECT_TRUE(table->SeekKeyEntry());
    EXPECT_THAT(engine.Calls(), ElementsAre("SeekOneValue('B')"));
    EXPECT_EQ(table->FieldNamed("Popis").GetText(), "third");
    // The successful seek has ended the key entry, so setting the count is now refused.
    try {
        table->SetKeyEntryFieldCount(1);
        FAIL();
    } catch (const EBFError& e) {
        EXPECT_THAT(std::string(e.what()), StartsWith("Tabulka není v režimu úprav ani vkládání"));
    }
}

// The first seek leaves its key B behind. The cancelled entry had replaced it with A, and
// SeekKeyEntry, called here in the browse state, must seek B again and not the discarded A.
TEST_F(DBMoneyCallOrder, CancellingAKeyEntryRestoresThePreviousKey) {
    auto table = Open();
    EXPECT_TRUE(table->SeekKey({"B"}));
    table->StartKeyEntry();
    table->FieldNamed("Rada").SetText("A");
    table->SetKeyEntryFieldCount(1);
    table->Cancel();
    EXPECT_EQ(table->State(), stBrowse);
    EXPECT_TRUE(table->SeekKeyEntry());
    EXPECT_THAT(engine.Calls(), ElementsAre("SeekOneValue('B')", "SeekOneValue('B')"));
}

// The handler decides what follows a failed write: daRetry makes Post try again, and daAbort ends
// it with EAbort in place of the engine's error. After an abort the table is still in the edit.
TEST_F(DBMoneyCallOrder, APostErrorHandlerMayRetryOrAbort) {
    auto table = Open();
    int calls = 0;
    table->OnPostError = [&](TMoneyTable&, const std::exception& error, TDataAction& action) {
        EXPECT_THAT(
            std::string(error.what()),
            StartsWith(
                "Tabulku nebo řádek právě používá jiný program, nebo byl řádek mezitím smazán"));
        // The cause has to be removed before the retry, otherwise the second write would fail as
        // well. The count in the next line then makes the handler abort, so a broken Post cannot
        // loop forever.
        engine.Status.erase("WriteRow");
        action = ++calls == 1 ? daRetry : daAbort;
    };
    table->Edit();
    engine.Status["WriteRow"] = -1;
    table->Post();  // retried once, then written
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(table->State(), stBrowse);
    table->Edit();
    engine.Status["WriteRow"] = -1;
    table->OnPostError = [&](TMoneyTable&, const std::exception&, TDataAction& action) {
        action = daAbort;
    };
    EXPECT_THROW(table->Post(), EAbort);
    EXPECT_EQ(table->State(), stEdit);
}

// BeforeScroll is sent before it is known whether the move succeeds, so the last Next still
// reports "before". AfterScroll comes once the new row has been fetched, which is why the handler
// can already read its Popis.
TEST_F(DBMoneyCallOrder, ScrollNotificationsSurroundMoves) {
    auto table = Open();
    std::vector<std::string> events;
    table->BeforeScroll = [&](TMoneyTable&) { events.push_back("before"); };
    table->AfterScroll = [&](TMoneyTable& t) {
        events.push_back("after " + t.FieldNamed("Popis").GetText());
    };
    table->Next();
    table->Last();
    table->Next();  // at the end already: nothing moves, nothing after
    EXPECT_EQ(events, (std::vector<std::string>{"before", "after second", "before", "after third",
                                                "before"}));
    EXPECT_TRUE(table->Eof());
}

// Expression, options and both bounds are reset first, so nothing of an earlier filter survives.
// The filter is attached only once it is complete, and the move to the first row comes last
// because the old position may lie outside the range. The rows A/1/1 and A/1/2 remain.
TEST_F(DBMoneyCallOrder, KeyRangeHandsBoundsToTheEngineAndMovesToTheFirstRow) {
    auto table = Open();
    table->SetKeyRange({"A", 1}, {"A", 1});
    EXPECT_THAT(engine.Calls(),
                ElementsAre("SetExpression('')", "SetOptions(0)", "SetBound(0,<empty>)",
                            "SetBound(-1,<empty>)", "SetBound(0,['A',1])", "SetBound(-1,['A',1])",
                            "SetFilter(filter)", "MoveFirstRow"));
    EXPECT_EQ(table->RowCount(), 2);
}

// A range is tied to the fields of its index. The new index shares only Rada with the old one, so
// the bounds A,1 shrink to A. Popis shares no field, so the range disappears altogether and all
// three rows are visible again. The engine is put on the current row before each index change.
TEST_F(DBMoneyCallOrder, AnIndexChangeCutsTheRangeToTheSharedLeadingFields) {
    auto table = Open();
    table->SetKeyRange({"A", 1}, {"A", 1});
    table->Next();
    engine.ClearLog();
    table->SetIndexFieldNames("Rada");
    EXPECT_THAT(engine.Calls(),
                ElementsAre("GetFilter", "MoveToRow(2)", "SelectIndex(Rada)", "GetFilter",
                            "SetExpression('')", "SetOptions(0)", "SetBound(0,<empty>)",
                            "SetBound(-1,<empty>)", "SetBound(0,['A'])", "SetBound(-1,['A'])",
                            "SetFilter(filter)", "MoveFirstRow"));
    // Applying the filter again moves to the first row of the range, so the position on the second
    // row is lost.
    EXPECT_EQ(table->FieldNamed("Cislo").GetInt(), 1);
    engine.ClearLog();
    table->SetIndexFieldNames("Popis");
    EXPECT_THAT(engine.Calls(),
                ElementsAre("GetFilter", "MoveToRow(1)", "SelectIndex(Popis)", "GetFilter",
                            "SetExpression('')", "SetOptions(0)", "SetBound(0,<empty>)",
                            "SetBound(-1,<empty>)", "SetFilter(none)", "MoveFirstRow"));
    EXPECT_EQ(table->RowCount(), 3);
}

// With no filter to apply again there is no move to the first row, and the engine, placed on row 2
// before the index change, stays there.
TEST_F(DBMoneyCallOrder, AnIndexChangeWithoutFilterKeepsTheCurrentRow) {
    auto table = Open();
    table->Next();
    engine.ClearLog();
    table->SetIndexFieldNames("Popis");
    EXPECT_THAT(engine.Calls(),
                ElementsAre("GetFilter", "MoveToRow(2)", "SelectIndex(Popis)", "GetFilter"));
    EXPECT_EQ(table->FieldNamed("Popis").GetText(), "second");
}

// Flags and expression are only remembered until the filter is switched on. The options are then
// cleared and each flag is added to the value read back from the engine, so they go from 0 to 1
// and then to 3.
TEST_F(DBMoneyCallOrder, FilterFlagsBecomeEngineOptions) {
    auto table = Open();
    table->SetFilterFlags(foCaseInsensitive | foNoPartialCompare);
    table->SetFilterExpression("Rada = 'A'");
    EXPECT_THAT(engine.Calls(), ElementsAre());  // nothing while the filter is off
    table->SetFilterOn(true);
    EXPECT_THAT(engine.Calls(),
                ElementsAre("SetExpression('Rada = 'A'')", "SetOptions(0)", "GetOptions",
                            "SetOptions(1)", "GetOptions", "SetOptions(3)", "SetBound(0,<empty>)",
                            "SetBound(-1,<empty>)", "SetFilter(filter)", "MoveFirstRow"));
}

// The exclusive lock is given back while the table is still active, and the filter is dropped
// last. Closing a table that was not opened exclusively has no UnlockTable to make.
TEST_F(DBMoneyCallOrder, ExclusiveLocksTheTableAndCloseUndoesEverything) {
    TMoneyTable table;
    table.SetFileName("/data/X.DAT");
    table.SetExclusive(true);
    table.Open();
    engine.ClearLog();
    table.Close();
    EXPECT_THAT(engine.Calls(), ElementsAre("UnlockTable", "PrepareDeactivate(0)",
                                            "DeactivateTable", "SetFilter(none)"));
    EXPECT_FALSE(table.IsOpen());
}

// The status -11 becomes the message that the table is already open. The half-finished opening is
// undone with the same calls as an ordinary close, and since no index was selected and no row
// read, nothing else needs undoing. The same object can then be opened normally.
TEST_F(DBMoneyCallOrder, AlreadyOpenedLeavesTheTableClosedAndReopenable) {
    engine.Status["ActivateTable"] = -11;
    TMoneyTable table;
    table.SetFileName("/data/X.DAT");
    try {
        table.Open();
        FAIL();
    } catch (const EBFError& e) {
        EXPECT_THAT(std::string(e.what()), StartsWith("Tabulka je už otevřena"));
    }
    EXPECT_FALSE(table.IsOpen());
    EXPECT_EQ(table.State(), stClosed);
    EXPECT_THAT(engine.Calls(),
                ElementsAre("SetTablePath(/data/X.dat)", "ActivateTable('/data/X.dat')",
                            "PrepareDeactivate(0)", "DeactivateTable", "SetFilter(none)"));
    engine.Status.erase("ActivateTable");
    table.Open();
    EXPECT_TRUE(table.IsOpen());
}

// Here the engine raises an exception instead of returning a status. It reaches the caller with
// its own type, not turned into EBFError, but the cleanup is the same as after a bad status. Any
// later move is refused because the table is closed.
TEST_F(DBMoneyCallOrder, AnEngineFailureDuringOpenPassesOnAndReleasesTheEngine) {
    engine.FailActivate = true;
    TMoneyTable table;
    table.SetFileName("/data/X.DAT");
    EXPECT_THROW(table.Open(), EOleException);
    EXPECT_FALSE(table.IsOpen());
    EXPECT_THAT(engine.Calls(),
                ElementsAre("SetTablePath(/data/X.dat)", "ActivateTable('/data/X.dat')",
                            "PrepareDeactivate(0)", "DeactivateTable", "SetFilter(none)"));
    EXPECT_THROW(table.First(), EBFError);
}

// With one row, Next runs off the end: Eof is set while the table goes on showing the row. The
// engine now stands behind that row, so Prior first puts it back with MoveToRow(1) and only then
// tries to move up, which sets Bof.
TEST_F(DBMoneyCallOrder, OneRowTableNextAndPrior) {
    engine.Rows.resize(1);
    auto table = Open();
    EXPECT_FALSE(table->Eof());
    table->Next();
    EXPECT_TRUE(table->Eof());
    EXPECT_EQ(table->FieldNamed("Popis").GetText(), "first");
    table->Prior();
    EXPECT_TRUE(table->Bof());
    EXPECT_EQ(table->FieldNamed("Popis").GetText(), "first");
    EXPECT_THAT(engine.Calls(), ElementsAre("MoveNextRow", "MoveToRow(1)", "MovePriorRow"));
}

// The engine's position may differ from the row the table shows, and deletion cannot be undone, so
// the engine is moved to the shown row explicitly. Afterwards the table shows the row that
// followed the deleted one.
TEST_F(DBMoneyCallOrder, DeletePutsTheEngineBackOnTheRowFirst) {
    auto table = Open();
    table->Delete();
    EXPECT_THAT(engine.Calls(), ElementsAre("MoveToRow(1)", "DeleteCurrentRow"));
    EXPECT_EQ(table->FieldNamed("Popis").GetText(), "second");
    engine.ClearLog();
    table->Insert();
    // The insert exists only in the table's buffer, so there is nothing to delete in the engine.
    // Two of the three rows are left, both from the first half of the test.
    table->Delete();  // cancels the insert, deletes nothing
    EXPECT_THAT(engine.Calls(), ElementsAre());
    EXPECT_EQ(engine.Rows.size(), 2u);
}

// A failing status must not leave a half-valid number in the field, so the field stays null. Once
// the status is cleared, the highest Cislo of the rows 1, 2 and 1 is 2, and the next free number
// is therefore 3.
TEST_F(DBMoneyCallOrder, AssignNextIdRaisesEngineStatusesAndSetsNothing) {
    auto table = Open();
    table->Insert();
    engine.Status["NextFreeValue"] = -10;
    try {
        table->AssignNextId(table->FieldNamed("Cislo"));
        FAIL();
    } catch (const EBFError& e) {
        EXPECT_THAT(std::string(e.what()), StartsWith("Chybné použití tabulky"));
    }
    EXPECT_TRUE(table->FieldNamed("Cislo").IsNull());
    engine.Status.erase("NextFreeValue");
    table->AssignNextId(table->FieldNamed("Cislo"));
    EXPECT_EQ(table->FieldNamed("Cislo").GetInt(), 3);
}

TEST_F(DBMoneyCallOrder, AnEmptyWriteStreamMakesTheMemoNullAndSendsTheEmptyValue) {
    engine.Rows[0].Values["Memo"] = Variant("old text");
    auto table = Open();
    EXPECT_EQ(table->FieldNamed("Memo").GetText(), "old text");
    {
        // Closed at the end of this block, before the edit begins.
        auto read = table->OpenMemoStream(table->FieldNamed("Memo"), msRead);
        EXPECT_EQ(read->Content(), "old text");
    }
    table->Edit();
    // A write stream hands its content to the field when it is destroyed. Destroying it at once,
    // with nothing written, makes the memo null and marks it as changed, so Post sends the empty
    // value.
    table->OpenMemoStream(table->FieldNamed("Memo"), msWrite).reset();
    EXPECT_TRUE(table->FieldNamed("Memo").IsNull());
    table->Post();
    EXPECT_THAT(engine.Calls(),
                ElementsAre("LockRow", "PrepareUpdate", "SetFieldValue(Memo,<empty>)", "WriteRow",
                            "UnlockRow"));
}

// The record change clears fields by an empty cell: the null must reach the stored row.
TEST_F(DBMoneyCallOrder, ClearingAFieldDuringAnEditSendsItsNull) {
    auto table = Open();
    table->Edit();
    table->FieldNamed("Popis").SetNull();
    // Setting null counts as a change like any other value; otherwise Post would write the row
    // without sending this field and the old text would stay.
    EXPECT_TRUE(table->Modified());
    table->Post();
    EXPECT_THAT(engine.Calls(),
                ElementsAre("LockRow", "PrepareUpdate", "SetFieldValue(Popis,<empty>)", "WriteRow",
                            "UnlockRow"));
}

// No key reaches Z, so the seek finds nothing at or after it and the table falls back to the last
// row. This counts as standing on a row, so Eof is false, unlike after a Next beyond the end.
TEST_F(DBMoneyCallOrder, SeekNearestBeyondTheLastRowStandsOnTheLastRow) {
    auto table = Open();
    table->SeekNearest({"Z"});
    EXPECT_THAT(engine.Calls(), ElementsAre("SeekOneValue('Z')", "MoveLastRow"));
    EXPECT_EQ(table->FieldNamed("Popis").GetText(), "third");
    EXPECT_FALSE(table->Eof());
}

// Names are compared without regard to case, and the counter goes up with each repetition: Popis,
// POPIS[1], Popis[2]. The number of a field is its place in the engine's list plus one, because
// _RECNO_ comes first. Since the engine does not know the made-up names, such fields read as null
// and a value set in them is left out of Post.
TEST_F(DBMoneyCallOrder, DuplicateNamesGetACounterAndAreNeverSentToTheEngine) {
    engine.Fields = {{"Rada", 'C', 5}, {"Popis", 'C', 6}, {"POPIS", 'C', 6}, {"Popis", 'L'}};
    auto table = Open("Rada");
    ASSERT_EQ(table->FieldTotal(), 5);
    EXPECT_EQ(table->FieldAt(0).Name(), "_RECNO_");
    EXPECT_EQ(table->FieldAt(3).Name(), "POPIS[1]");
    EXPECT_EQ(table->FieldAt(4).Name(), "Popis[2]");
    EXPECT_EQ(table->FieldAt(4).FieldNo(), 5);
    EXPECT_TRUE(table->FieldNamed("popis[1]").IsNull());
    table->First();
    for (const std::string& c : engine.Log) EXPECT_EQ(c.find('['), std::string::npos) << c;
    table->Edit();
    table->FieldNamed("Popis[2]").SetInt(4);
    table->Post();
    EXPECT_THAT(engine.Calls(),
                ElementsAre("MoveFirstRow", "LockRow", "PrepareUpdate", "WriteRow", "UnlockRow"));
}

// The kinds Q and blank are unknown, so only three of the five fields get an object, plus _RECNO_.
// FieldAt counts the objects, while FieldNo keeps the place in the engine's list: Cislo is third
// there and has number 4. Confusing the two would read or write the neighbouring field.
TEST_F(DBMoneyCallOrder, AFieldOfUnknownKindGetsNoFieldObjectAndShiftsNothingElse) {
    engine.Fields = {
        {"Rada", 'C', 5}, {"Divny", 'Q', 4}, {"Cislo", 'L'}, {"Nic", ' '}, {"Popis", 'C', 6}};
    auto table = Open("Rada");
    ASSERT_EQ(table->FieldTotal(), 4);
    EXPECT_EQ(table->FieldAt(2).Name(), "Cislo");
    EXPECT_EQ(table->FieldAt(2).FieldNo(), 4);
    EXPECT_EQ(table->FieldAt(3).FieldNo(), 6);
    EXPECT_THROW(table->FieldNamed("Divny"), EBFError);
    EXPECT_EQ(table->FieldNamed("Cislo").GetInt(), 1);
    EXPECT_EQ(table->FieldNamed("Popis").GetText(), "first");
    table->Edit();
    table->FieldNamed("Popis").SetText("x");
    table->Post();
    EXPECT_THAT(engine.Calls(), ElementsAre("LockRow", "PrepareUpdate", "SetFieldValue(Popis,'x')",
                                            "WriteRow", "UnlockRow"));
}

// The failing read concerns the second field. The fields after it must still be read, and opening
// the table must not fail because of it.
TEST_F(DBMoneyCallOrder, AnEngineReadThatRaisesLeavesOnlyThatFieldNull) {
    engine.FailingFields = {"Nenab"};
    auto table = Open();
    EXPECT_TRUE(table->FieldNamed("Nenab").IsNull());
    EXPECT_EQ(table->FieldNamed("Cislo").GetInt(), 1);
    EXPECT_EQ(table->FieldNamed("Popis").GetText(), "first");
}

// Setting such a field raises no error and the value can be read back, but Post leaves it out. The
// same holds for _RECNO_, which is the table's own field. The row itself is still written and
// unlocked.
TEST_F(DBMoneyCallOrder, ReadOnlyFieldsAreSetInTheBufferButNeverWritten) {
    engine.Fields = {{"Rada", 'C', 5}, {"Zmena", 'Z'}, {"Cas", 'Y'}};
    auto table = Open("Rada");
    table->Edit();
    table->FieldNamed("Zmena").SetDate(40000);
    table->FieldNamed("_RECNO_").SetInt(77);
    EXPECT_EQ(table->FieldNamed("Zmena").GetDate(), 40000);
    table->Post();
    EXPECT_THAT(engine.Calls(), ElementsAre("LockRow", "PrepareUpdate", "WriteRow", "UnlockRow"));
    EXPECT_TRUE(table->FieldNamed("Zmena").ReadOnly());
    EXPECT_TRUE(table->FieldNamed("Cas").ReadOnly());
}

}  // namespace
