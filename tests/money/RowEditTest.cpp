// The row-edit scope against the recording fake engine: what reaches the engine when a change
// is finished, and when an error leaves it pending.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/ApplicationError.h"
#include "money/RowEdit.h"
#include "tests/base/TempDir.h"
#include "tests/money/DBMoneyFakeEngine.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::StartsWith;

namespace {

class RowEdit : public ::testing::Test {
protected:
    void SetUp() override {
        engine.Fields = {{"Rada", 'C', 5}, {"Cislo", 'L'}, {"Popis", 'C', 6}};
        engine.AddRow({{"Rada", "A"}, {"Cislo", 1}, {"Popis", "first"}});
        engine.AddRow({{"Rada", "B"}, {"Cislo", 2}, {"Popis", "second"}});
        table.SetFileName("/data/Faktury.DAT");
        table.SetIndexFieldNames("Rada;Cislo");
        table.Open();
        engine.ClearLog();
    }
    // Changes Popis in a scope; `fail` raises after the change, before Finish.
    void Change(TRowEdit::TMode mode, bool test, bool fail) {
        TRowEdit edit(table, test, mode);
        table.FieldNamed("Popis").SetText("new");
        if (fail) throw Exception("stop");
        edit.Finish();
    }

    TFakeEngineScope scope;
    TFakeEngine& engine = *scope.Engine;
    TMoneyTable table;
};

TEST_F(RowEdit, FinishPostsARealRunAndCancelsATestRun) {
    struct Case {
        TRowEdit::TMode mode;
        bool test;
        std::vector<std::string> calls;
        std::string popis;  // of the current row afterwards
    };
    const Case cases[] = {
        {TRowEdit::rmEdit,
         false,
         {"LockRow", "PrepareUpdate", "SetFieldValue(Popis,'new')", "WriteRow", "UnlockRow"},
         "new"},
        // A test run's edit is cancelled in the end: it neither locks the row nor reads it
        // again.
        {TRowEdit::rmEdit, true, {}, "first"},
        {TRowEdit::rmInsert, true, {}, "first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.test ? "test run" : "real run");
        engine.Rows[0].Values["Popis"] = Variant("first");
        table.First();
        engine.ClearLog();
        Change(c.mode, c.test, false);
        EXPECT_THAT(engine.Calls(), ElementsAreArray(c.calls));
        EXPECT_EQ(table.State(), stBrowse);
        EXPECT_EQ(table.FieldNamed("Popis").GetText(), c.popis);
    }
}

TEST_F(RowEdit, AnErrorBeforeFinishCancelsTheChangeAndPassesOn) {
    for (TRowEdit::TMode mode : {TRowEdit::rmEdit, TRowEdit::rmInsert}) {
        SCOPED_TRACE(mode == TRowEdit::rmEdit ? "edit" : "insert");
        table.First();
        engine.ClearLog();
        EXPECT_THROW(Change(mode, false, true), Exception);
        // An edit gives its row lock back; an insert has not reached the engine at all.
        if (mode == TRowEdit::rmEdit)
            EXPECT_THAT(engine.Calls(), ElementsAre("LockRow", "UnlockRow"));
        else
            EXPECT_THAT(engine.Calls(), ElementsAre());
        EXPECT_EQ(table.State(), stBrowse);
        EXPECT_EQ(table.FieldNamed("Popis").GetText(), "first");
        EXPECT_EQ(engine.Rows.size(), 2u);
    }
}

TEST_F(RowEdit, AFailedPostIsCancelledAndPassesOn) {
    engine.Status["WriteRow"] = bsError;
    EXPECT_THROW(Change(TRowEdit::rmEdit, false, false), EBFError);
    EXPECT_THAT(engine.Calls(), ElementsAre("LockRow", "PrepareUpdate",
                                            "SetFieldValue(Popis,'new')", "WriteRow", "UnlockRow"));
    EXPECT_EQ(table.State(), stBrowse);
    EXPECT_EQ(table.FieldNamed("Popis").GetText(), "first");
}

TEST_F(RowEdit, AFailingCancelDuringUnwindingGoesToTheApplicationHandler) {
    std::vector<std::string> handled;
    SetApplicationExceptionHandler(
        [&handled](const std::exception& error) { handled.push_back(error.what()); });
    engine.Status["UnlockRow"] = bsError;
    try {
        Change(TRowEdit::rmEdit, false, true);
        ADD_FAILURE() << "the first error must pass on";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "stop");
    }
    SetApplicationExceptionHandler(nullptr);
    EXPECT_THAT(
        handled,
        ElementsAre(StartsWith(
            "Tabulku nebo řádek právě používá jiný program, nebo byl řádek mezitím smazán")));
}

// A row another program holds: the refusal names the document and the table file as it lies on
// disk (the caller spelt it VFaktury.DAT).
TEST(RowEditHeldRow, NamesTheDocumentAndTheFileOnDisk) {
    TTempDir dir;
    WriteText(dir.File("VFaktury.dat"), "");
    TFakeEngineScope scope;
    TFakeEngine& engine = *scope.Engine;
    engine.Fields = {{"Doklad", 'C', 10}, {"Popis", 'C', 6}};
    engine.AddRow({{"Doklad", "FV2026001"}, {"Popis", "x"}});
    TMoneyTable table;
    table.SetFileName(dir.File("VFaktury.DAT"));
    table.SetIndexFieldNames("Doklad");
    table.Open();
    engine.Status["LockRow"] = bsError;
    try {
        TRowEdit edit(table, false);
        ADD_FAILURE() << "the held row must be refused";
    } catch (const EBFError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Doklad FV2026001: Tabulku nebo řádek právě používá jiný program, nebo byl "
                  "řádek mezitím smazán (tabulkový soubor " +
                      dir.File("VFaktury.dat") + ")");
    }
}

}  // namespace
