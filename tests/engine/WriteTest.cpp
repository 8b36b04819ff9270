// Field values by type, writing rows, identifiers and the bulk writer.

#include "EngineFixture.h"

// Nothing is set between NewBlankRow and WriteRow, so each value compared is one the engine
// supplied. Numbers come back as 0 and texts as "", while dates and times come back empty.
TEST_F(EngineTest, BlankRowHoldsBlankValues) {
    auto table = Open();
    ASSERT_EQ(table->NewBlankRow(), bsOk);
    ASSERT_EQ(table->WriteRow(), bsOk);
    EXPECT_EQ(table->GetRowNumber(), 1);
    struct Case {
        const char* field;
        Variant blank;
    };
    for (const Case& c :
         {Case{"Doklad", Variant("")}, Case{"Cislo", Variant(0)}, Case{"Nenab", Variant(false)},
          Case{"Castka", Variant(0.0)}, Case{"Datum", Variant()}, Case{"Cas", Variant()},
          Case{"Poznamka", Variant("")}, Case{"GUID", Variant("")}, Case{"Nazev", Variant("")},
          Case{"Pocet", Variant(0)}, Case{"Stav", Variant(0)}, Case{"Typ       ", Variant("")},
          Case{"Zmena", Variant()}, Case{"ZmenaCas", Variant()}})
        EXPECT_EQ(table->GetFieldValue(c.field), c.blank) << c.field;
}

// Each value is read straight after the write and again after moving to the row by its number, so
// the result may not depend on how the row was reached.
TEST_F(EngineTest, ValuesRoundTripByType) {
    auto table = Open();
    TDateTime day = EncodeDate(2026, 3, 31);
    TDateTime noon = EncodeTime(12, 30, 15, 250);
    struct Case {
        const char* field;
        Variant in;
        Variant out;
    };
    // Input and output differ where the field converts: the text "42" becomes the integer 42, and
    // 25 becomes 25.0. The cut counts characters, not bytes: "Žluťoučký " is 10 characters but 14
    // bytes in UTF-8. -32768 and 65535 are the ends of the signed and the unsigned 16-bit range.
    std::vector<Case> cases = {
        {"Doklad", Variant("Žluťoučký kůň"), Variant("Žluťoučký ")},  // cut to 10 characters
        {"Cislo", Variant("42"), Variant(42)},
        {"Nenab", Variant(true), Variant(true)},
        {"Castka", Variant(1234.5), Variant(1234.5)},
        {"Datum", Variant::FromDate(day + noon), Variant::FromDate(day)},  // time dropped
        {"Cas", Variant::FromDate(day + noon), Variant::FromDate(noon)},   // date dropped
        {"Poznamka", Variant(std::string(5000, 'm')), Variant(std::string(5000, 'm'))},
        {"Nazev", Variant("Wide ☃"), Variant("Wide ☃")},
        {"Pocet", Variant(-32768), Variant(-32768)},
        {"Stav", Variant(65535), Variant(65535)},
        {"Kurz", Variant(25), Variant(25.0)},
        {"Zmena", Variant("2026-01-02"), Variant::FromDate(EncodeDate(2026, 1, 2))},
        {"Datum", Variant::FromDate(0), Variant()},  // day 0 is the empty date
    };
    for (const Case& c : cases) {
        table->NewBlankRow();
        table->SetFieldValue(c.field, c.in);
        ASSERT_EQ(table->WriteRow(), bsOk) << c.field;
        EXPECT_EQ(table->GetFieldValue(c.field), c.out) << c.field;
        table->MoveToRow(table->GetRowNumber());
        EXPECT_EQ(table->GetFieldValue(c.field), c.out) << c.field;
    }
    table->NewBlankRow();
    table->SetWideText("Nazev", "Ř");
    ASSERT_EQ(table->WriteRow(), bsOk);
    EXPECT_EQ(table->GetWideText("Nazev"), "Ř");
}

TEST_F(EngineTest, ValuesThatDoNotFitAreRefusedNamingTheField) {
    auto table = Open();
    table->NewBlankRow();
    struct Case {
        const char* field;
        Variant value;
    };
    // 40000 is above the signed 16-bit limit of 32767 and -1 is below the unsigned range; the
    // others have the wrong form or kind. The message must contain the field name, since the
    // caller may set many fields in a row.
    for (const Case& c :
         {Case{"Pocet", Variant(40000)}, Case{"Stav", Variant(-1)}, Case{"Cislo", Variant("dvě")},
          Case{"Castka", Variant("1,5")}, Case{"Datum", Variant("31.3.2026")},
          Case{"GUID", Variant("x")}, Case{"Cislo", Variant(std::vector<Variant>{Variant(1)})}}) {
        try {
            table->SetFieldValue(c.field, c.value);
            // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the
            // test.
            ADD_FAILURE() << c.field;
        } catch (const EOleException& error) {
            EXPECT_NE(std::string(error.what()).find(c.field), std::string::npos) << error.what();
        }
    }
    EXPECT_THROW(table->SetFieldValue("Neni", Variant(1)), EOleException);
}

TEST_F(EngineTest, SettingTheEmptyValueStoresTheBlank) {
    auto table = Open();
    table->NewBlankRow();
    table->SetFieldValue("Cislo", Variant(5));
    table->SetFieldValue("Datum", Variant::FromDate(EncodeDate(2026, 1, 1)));
    ASSERT_EQ(table->WriteRow(), bsOk);
    ASSERT_EQ(table->PrepareUpdate(), bsOk);
    // An empty Variant overwrites the stored value; it does not mean "leave unchanged". The
    // integer then reads as 0, because its blank is a number, while the date reads as empty.
    table->SetFieldValue("Cislo", Variant());
    table->SetFieldValue("Datum", Variant());
    ASSERT_EQ(table->WriteRow(), bsOk);
    EXPECT_EQ(table->GetFieldValue("Cislo"), Variant(0));
    EXPECT_TRUE(table->GetFieldValue("Datum").IsEmpty());
}

// The rows get the numbers 1 to 4, so Cislo becomes 10 to 40. The walk follows Doklad, which these
// updates leave alone, so no row may be skipped or met twice.
TEST_F(EngineTest, UpdateKeepsTheCursorOnTheRowAndTheWalkGoesOn) {
    auto table = Open("Doklad");
    for (const char* doklad : {"A", "B", "C", "D"}) Insert(*table, doklad, 0);
    table->MoveFirstRow();
    std::vector<std::string> seen;
    while (!table->GetPastEnd()) {
        ASSERT_EQ(table->LockRow(), bsOk);
        ASSERT_EQ(table->PrepareUpdate(), bsOk);
        table->SetFieldValue("Cislo", Variant(table->GetRowNumber() * 10));
        ASSERT_EQ(table->WriteRow(), bsOk);
        ASSERT_EQ(table->UnlockRow(), bsOk);
        seen.push_back(table->GetFieldValue("Doklad").AsText());
        EXPECT_EQ(table->GetFieldValue("Cislo").AsInteger(), table->GetRowNumber() * 10);
        table->MoveNextRow();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "B", "C", "D"}));
    // Changing the key moves the row in the order; the cursor stays on it.
    table->SeekOneValue(Variant("A"));
    // Renaming A to E changes the order from A, B, C, D to B, C, D, E. The cursor follows the row
    // to the end, so one step on passes the end, and that step still returns bsOk.
    table->PrepareUpdate();
    table->SetFieldValue("Doklad", Variant("E"));
    ASSERT_EQ(table->WriteRow(), bsOk);
    EXPECT_EQ(table->GetFieldValue("Doklad").AsText(), "E");
    EXPECT_EQ(table->MoveNextRow(), bsOk);
    EXPECT_TRUE(table->GetPastEnd());
    EXPECT_EQ(Walk(*table), (std::vector<std::string>{"B", "C", "D", "E"}));
}

// Calls that return a status answer bsUserError, while SetFieldValue reports the same misuse by an
// exception. A caller has to handle both ways.
TEST_F(EngineTest, WriteWithoutPreparationIsAUserError) {
    auto table = Open();
    EXPECT_EQ(table->WriteRow(), bsUserError);
    EXPECT_EQ(table->PrepareUpdate(), bsUserError);  // no current row
    EXPECT_THROW(table->SetFieldValue("Cislo", Variant(1)), EOleException);
    EXPECT_EQ(table->DeleteCurrentRow(), bsUserError);
}

TEST_F(EngineTest, DeleteStandsOnTheFollowingRow) {
    auto table = Open("Doklad");
    for (const char* doklad : {"A", "B", "C"}) Insert(*table, doklad, 0);
    table->SeekOneValue(Variant("B"));
    ASSERT_EQ(table->DeleteCurrentRow(), bsOk);
    EXPECT_EQ(table->GetFieldValue("Doklad").AsText(), "C");
    ASSERT_EQ(table->DeleteCurrentRow(), bsOk);  // the last row: the preceding one
    EXPECT_EQ(table->GetFieldValue("Doklad").AsText(), "A");
    EXPECT_FALSE(table->GetPastEnd());
    ASSERT_EQ(table->DeleteCurrentRow(), bsOk);  // the only row: nothing in view
    // With no rows left both end flags are set at once, so a loop that tests either of them stops.
    EXPECT_TRUE(table->GetPastEnd() && table->GetBeforeStart());
    EXPECT_EQ(table->GetRowCount(), 0);
}

// Row 2 is the highest when it is deleted, so numbering by highest plus one would give 2 again.
// Getting 3 means a number kept from before cannot come to stand for another row.
TEST_F(EngineTest, RowNumbersAreNeverReused) {
    auto table = Open();
    Insert(*table, "A", 0);
    Insert(*table, "B", 0);
    EXPECT_EQ(table->GetRowNumber(), 2);
    ASSERT_EQ(table->DeleteCurrentRow(), bsOk);
    Insert(*table, "C", 0);
    EXPECT_EQ(table->GetRowNumber(), 3);
}

TEST_F(EngineTest, WriteOfARowDeletedMeanwhileFails) {
    auto table = Open("Doklad");
    auto other = Open("Doklad");
    Insert(*table, "A", 0);
    other->MoveFirstRow();
    ASSERT_EQ(other->DeleteCurrentRow(), bsOk);
    // Preparing still succeeds although the other cursor has deleted the row; the loss shows only
    // at WriteRow. It is bsError, not the bsUserError of a wrong call order, so callers must check
    // the result of the write itself.
    ASSERT_EQ(table->PrepareUpdate(), bsOk);
    table->SetFieldValue("Cislo", Variant(1));
    EXPECT_EQ(table->WriteRow(), bsError);
}

// With 41 and 7 stored the answer is 42, and an empty table gives 1. The order of insertion does
// not matter, nor does the later -20.
TEST_F(EngineTest, NextFreeValueIsOneAboveTheHighest) {
    auto table = Open();
    EXPECT_EQ(table->NextFreeValue("Cislo"), 1);
    Insert(*table, "A", 41);
    Insert(*table, "B", 7);
    EXPECT_EQ(table->NextFreeValue("Cislo"), 42);
    EXPECT_EQ(table->NextFreeValue("Stav"), 1);
    // Values and status codes share one return value: a text field yields a code instead of a
    // number, whereas an unknown field throws.
    EXPECT_EQ(table->NextFreeValue("Doklad"), bsUnsupportedType);
    EXPECT_THROW(table->NextFreeValue("Neni"), EOleException);
    Insert(*table, "C", -20);
    table->SelectIndex("Doklad");
    EXPECT_EQ(table->NextFreeValue("Cislo"), 42);  // the whole table, whatever the view
}

// Values go to the fields by position, counted from 0, and a short row leaves the remaining fields
// blank, as Castka shows. The refused VF2 row leaves nothing behind and does not spoil the commit.
// The row added after Commit is dropped when the writer goes out of scope, so one row remains.
TEST_F(EngineTest, BulkWriterAddsRowsInFieldOrderAndRollsBackUncommitted) {
    {
        TTableFileWriter writer(FFile);
        EXPECT_EQ(writer.FieldIndex("Cislo"), 1);
        EXPECT_EQ(writer.FieldIndex("Typ"), -1);
        EXPECT_EQ(writer.AddRow({Variant("VF1"), Variant(1), Variant("VF"), Variant(true)}), 1);
        EXPECT_THROW(writer.AddRow({Variant("VF2"), Variant("x")}), EOleException);
        writer.Commit();
        writer.AddRow({Variant("lost")});
    }
    auto table = Open();
    EXPECT_EQ(table->GetRowCount(), 1);
    table->MoveFirstRow();
    EXPECT_EQ(table->GetFieldValue("Nenab"), Variant(true));
    EXPECT_EQ(table->GetFieldValue("Castka"), Variant(0.0));
}
