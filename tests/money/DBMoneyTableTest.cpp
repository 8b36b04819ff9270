// TMoneyTable on the real engine: opening, fields, navigation, editing, seeks, ranges, memo
// streams, identifiers and the master link, with the errors that misuse raises.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "base/DateTime.h"
#include "engine/SqliteTable.h"
#include "money/DBMoney.h"
#include "money/MoneyBlobStream.h"
#include "tests/money/DBMoneyTableFixture.h"

namespace {

// Runs `action` and expects an exception of type E with exactly `message`.
template <class E, class F>
void ExpectError(F action, const std::string& message) {
    // Compares only the start of the text, as long as `message`, so an empty message would match
    // any error of type E. An exception of another type is not caught here and fails the test by
    // escaping it.
    try {
        action();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const E& error) {
        // The message goes on to name the table file.
        EXPECT_EQ(std::string(error.what()).substr(0, message.size()), message) << error.what();
    }
}

std::vector<std::string> Walk(TMoneyTable& table, const std::string& field) {
    // Starts from First and leaves the table at Eof, so a test that cares about the current row
    // has to move again afterwards.
    std::vector<std::string> out;
    for (table.First(); !table.Eof(); table.Next())
        out.push_back(table.FieldNamed(field).GetText());
    return out;
}

TEST(NextFieldName, YieldsEachNameThenEmptyText) {
    const std::string list = "Rada;Nenab;Cislo";
    int position = 1;
    EXPECT_EQ(NextFieldName(list, position), "Rada");
    EXPECT_EQ(NextFieldName(list, position), "Nenab");
    EXPECT_EQ(NextFieldName(list, position), "Cislo");
    EXPECT_EQ(NextFieldName(list, position), "");
    // The position counts from 1: the list has 16 characters, so 17 means that everything has been
    // read.
    EXPECT_EQ(position, 17);
    position = 1;
    EXPECT_EQ(NextFieldName("A;;B ", position), "A");
    // An empty name between two semicolons looks just like the end of the list, so a caller has to
    // tell them apart by the position. Blanks are kept, which padded field names depend on.
    EXPECT_EQ(NextFieldName("A;;B ", position), "");
    EXPECT_EQ(NextFieldName("A;;B ", position), "B ");
}

TEST_F(DBMoneyTableTest, AnEmptyTableIsAtEofAndEveryFieldIsNull) {
    auto table = OpenTable("Faktury", "Doklad");
    EXPECT_TRUE(table->Eof());
    EXPECT_TRUE(table->Bof());
    EXPECT_TRUE(table->IsEmpty());
    EXPECT_EQ(table->RowCount(), 0);
    // Includes _RECNO_ at index 0, which has no row to number here.
    for (int i = 0; i < table->FieldTotal(); ++i) EXPECT_TRUE(table->FieldAt(i).IsNull());
    EXPECT_EQ(table->FieldNamed("Popis").GetText(), "");
    EXPECT_EQ(table->FieldNamed("Cislo").GetInt(), 0);
    EXPECT_EQ(table->FieldNamed("Uhrazeno").GetBool(), false);
    EXPECT_EQ(table->FieldNamed("Datum").GetDate(), 0);
    // Moving on in an empty table is harmless, whereas Delete below needs a row and raises.
    table->Next();
    EXPECT_TRUE(table->Eof());
    ExpectError<EBFError>([&] { table->Delete(); }, "Operaci nelze provést na prázdné tabulce");
}

TEST_F(DBMoneyTableTest, FieldsFollowTheEngineOrderWithRecnoFirst) {
    auto table = OpenTable("Faktury");
    // The template defines 17 fields, and the dataset puts _RECNO_ in front of them. That also
    // shifts the numbers: Doklad is at index 1 and has field number 2.
    ASSERT_EQ(table->FieldTotal(), 18);
    EXPECT_EQ(table->FieldAt(0).Name(), "_RECNO_");
    EXPECT_EQ(table->FieldAt(0).FieldNo(), 1);
    EXPECT_TRUE(table->FieldAt(0).ReadOnly());
    EXPECT_EQ(table->FieldAt(1).Name(), "Doklad");
    EXPECT_EQ(table->FieldAt(1).FieldNo(), 2);
    const std::pair<const char*, TMoneyFieldKind> kinds[] = {
        {"Doklad", fkText}, {"Cislo", fkInteger},    {"Castka", fkFloat},  {"Datum", fkDate},
        {"Cas", fkTime},    {"Uhrazeno", fkBoolean}, {"Poznamka", fkMemo}, {"Guid", fkGuid},
        {"Nazev", fkText},  {"Pocet", fkSmallInt},   {"Slovo", fkWord},    {"Zmeneno", fkDate},
        {"Zapsano", fkTime}};
    for (const auto& [name, kind] : kinds) EXPECT_EQ(table->FieldNamed(name).Kind(), kind) << name;
    EXPECT_EQ(table->FieldNamed("Popis").Size(), 12);
    // The stored identifier takes 16 bytes, but the size is that of its text: 32 hex digits, 4
    // hyphens and 2 braces make 38.
    EXPECT_EQ(table->FieldNamed("Guid").Size(), 38);
    // The fields of type Z and Y cannot be written through the dataset, while the plain date of
    // type D can.
    EXPECT_TRUE(table->FieldNamed("Zmeneno").ReadOnly());
    EXPECT_TRUE(table->FieldNamed("Zapsano").ReadOnly());
    EXPECT_FALSE(table->FieldNamed("Datum").ReadOnly());
    // Compares addresses: both spellings have to lead to the same field object, not to two equal
    // ones.
    EXPECT_EQ(&table->FieldNamed("DOKLAD"), &table->FieldNamed("doklad"));
    EXPECT_EQ(table->IndexDefinitions(),
              (std::vector<std::string>{"Doklad", "Rada;Cislo", "Guid", "ID"}));
}

TEST_F(DBMoneyTableTest, BlankPaddedNamesMustBeGivenWithTheirBlanks) {
    auto table = OpenTable("Faktury");
    ExpectError<EBFError>(
        [&] { table->FieldNamed("Typ"); },
        // The file as it lies on disk, not as the caller spelt it (.DAT).
        "Pole 'Typ' neexistuje (tabulkový soubor " + FDir.File("Faktury.dat") + ")");
    // The name is Typ and seven blanks, ten characters in all. Case is ignored even here, but the
    // blanks count.
    EXPECT_EQ(table->FieldNamed("typ       ").Name(), "Typ       ");
    ExpectError<EBFError>([&] { table->FieldNamed("Neni"); }, "Pole 'Neni' neexistuje");
}

TEST_F(DBMoneyTableTest, ATableFileThatDoesNotOpenLeavesTheDatasetClosed) {
    TMoneyTable table;
    table.SetFileName(FDir.File("Chybi.DAT"));
    EXPECT_THROW(table.Open(), EOleException);
    EXPECT_FALSE(table.IsOpen());
    EXPECT_EQ(table.State(), stClosed);
    // A failed Open must leave the same state as no Open at all, so navigation and editing raise
    // the error for a closed table.
    ExpectError<EBFError>([&] { table.First(); }, "Operaci nelze provést na zavřené tabulce");
    ExpectError<EBFError>([&] { table.Edit(); }, "Operaci nelze provést na zavřené tabulce");
    // The same object is used again: after a failed open the file name may still be changed and
    // the next Open works.
    table.SetFileName(Path("Faktury"));
    table.Open();
    EXPECT_TRUE(table.IsOpen());
    ExpectError<EBFError>([&] { table.SetFileName("x"); },
                          "Operaci nelze provést na otevřené tabulce");
    ExpectError<EBFError>([&] { table.SetReadOnly(true); },
                          "Operaci nelze provést na otevřené tabulce");
    ExpectError<EBFError>([&] { table.SetExclusive(true); },
                          "Operaci nelze provést na otevřené tabulce");
    // The refused setters must not have changed anything, so the name is still the one the table
    // was opened with.
    EXPECT_EQ(table.FileName(), Path("Faktury"));
}

TEST_F(DBMoneyTableTest, FileNamesMatchTheFileWithoutRegardToCase) {
    TMoneyTable table;
    table.SetFileName(FDir.File("FAKTURY.DAT"));
    table.Open();
    EXPECT_TRUE(table.IsOpen());
    table.Close();
    // Given without an extension as well as in lower case; the table file is still found.
    table.SetFileName(FDir.File("sekce"));
    table.Open();
    EXPECT_NO_THROW(table.FieldNamed("section1"));
}

TEST_F(DBMoneyTableTest, AnUnknownIndexRaisesInvalidIndexAndLeavesTheDatasetClosed) {
    TMoneyTable table;
    table.SetFileName(Path("Faktury"));
    // Popis is a real field but no index is built on it, which gives a different message from the
    // second case, where the field itself is missing.
    table.SetIndexFieldNames("Popis");
    ExpectError<EBFError>([&] { table.Open(); },
                          "Neplatný index \"Popis\": tato pole netvoří index tabulky");
    EXPECT_FALSE(table.IsOpen());
    table.SetIndexFieldNames("Rada;NoField");
    ExpectError<EBFError>([&] { table.Open(); },
                          "Neplatný index \"Rada;NoField\": tabulka nemá pole \"NoField\"");
    // Only the index name is corrected; the failed opens leave nothing behind that would stop this
    // one.
    table.SetIndexFieldNames("Rada;Cislo");
    table.Open();
    EXPECT_TRUE(table.IsOpen());
}

TEST_F(DBMoneyTableTest, InsertedRowsWalkInIndexOrderAndSurviveReopening) {
    {
        auto table = OpenTable("Faktury", "Doklad");
        // The insert order differs from the index order on purpose, so a walk that merely followed
        // the file would fail the check below.
        AddInvoice(*table, "VF0003", "VF", 3, "třetí", 300);
        AddInvoice(*table, "VF0001", "VF", 1, "první", 100);
        AddInvoice(*table, "DO0002", "DO", 2, "dobropis", -50);
    }
    // The first table was destroyed with its block, so what is read here comes from the file.
    auto table = OpenTable("Faktury", "Doklad");
    EXPECT_EQ(table->RowCount(), 3);
    EXPECT_EQ(Walk(*table, "Doklad"), (std::vector<std::string>{"DO0002", "VF0001", "VF0003"}));
    EXPECT_TRUE(table->Eof());
    EXPECT_EQ(table->FieldNamed("Doklad").GetText(), "VF0003");  // the last row stays
    table->Last();
    EXPECT_EQ(table->FieldNamed("Popis").GetText(), "třetí");
    table->Prior();
    EXPECT_EQ(table->FieldNamed("Popis").GetText(), "první");
    EXPECT_EQ(table->FieldNamed("_RECNO_").GetInt(), table->RowNumber());
    // This is the row of VF0001, second in Doklad order, reached by Last and then Prior. The row
    // number has to lead back to it after First has moved away.
    const int firstRow = table->RowNumber();
    table->First();
    table->GoToRowNumber(firstRow);
    EXPECT_EQ(table->FieldNamed("Doklad").GetText(), "VF0001");
    table->SetIndexFieldNames("Rada;Cislo");
    EXPECT_EQ(table->FieldNamed("Doklad").GetText(), "VF0001");  // the row stays current
    // Ordered by Rada and then Cislo, DO/2 comes before VF/1 and VF/3, hence 2, 1, 3.
    EXPECT_EQ(Walk(*table, "Cislo"), (std::vector<std::string>{"2", "1", "3"}));
}

TEST_F(DBMoneyTableTest, EditPostStoresAndCancelDropsTheChange) {
    {
        auto table = OpenTable("Faktury", "Doklad");
        AddInvoice(*table, "VF0001", "VF", 1, "první", 100);
        table->Edit();
        EXPECT_EQ(table->State(), stEdit);
        table->FieldNamed("Popis").SetText("opraveno");
        table->Post();
        EXPECT_EQ(table->State(), stBrowse);
        table->Edit();
        // Raw money counts ten-thousandths, so this is 1234.5678. Cancel must bring back the
        // posted 100 and not this value.
        table->FieldNamed("Castka").SetMoney(Money::FromRaw(12345678));
        table->Cancel();
        EXPECT_EQ(table->FieldNamed("Castka").GetMoney(), Money::FromUnits(100));
    }
    // Opened again to check the stored row and not the first table's buffer.
    auto table = OpenTable("Faktury", "Doklad");
    EXPECT_EQ(table->FieldNamed("Popis").GetText(), "opraveno");
    EXPECT_EQ(table->FieldNamed("Castka").GetMoney(), Money::FromUnits(100));
}

TEST_F(DBMoneyTableTest, ValuesConvertByKindAndRegionalSettings) {
    auto table = OpenTable("Faktury", "Doklad");
    // Field values can be set only while inserting or editing. The whole test runs inside one
    // insert that is cancelled at the end, so it checks conversions alone, without the engine's
    // storage.
    table->Insert();
    TMoneyField& castka = table->FieldNamed("Castka");
    // The comma is the decimal separator of the Czech settings made in SetUp.
    castka.SetText("1234,5");
    EXPECT_EQ(castka.GetFloat(), 1234.5);
    EXPECT_EQ(castka.GetText(), "1234,5");
    EXPECT_EQ(castka.GetInt(), 1234);        // half to even
    castka.SetMoney(Money::FromRaw(10005));  // 1.0005
    EXPECT_EQ(castka.GetMoney(), Money::FromRaw(10005));
    // Half of the smallest money step, 0.0001, so it lies between raw 0 and raw 1 and goes to the
    // even 0.
    castka.SetFloat(0.00005);
    EXPECT_EQ(castka.GetMoney(), Money::FromRaw(0));  // half to even
    // This is -12345678901.2345: fifteen significant digits, which a double still carries, so the
    // money value must come back unchanged.
    castka.SetMoney(Money::FromRaw(-123456789012345));
    EXPECT_EQ(castka.GetMoney(), Money::FromRaw(-123456789012345));

    TMoneyField& cislo = table->FieldNamed("Cislo");
    cislo.SetText("42");
    EXPECT_EQ(cislo.GetInt(), 42);
    EXPECT_EQ(cislo.GetFloat(), 42.0);
    EXPECT_EQ(cislo.GetMoney(), Money::FromUnits(42));
    // Empty text clears a number field, in contrast to a text field, where it is stored as a
    // value.
    cislo.SetText("");
    EXPECT_TRUE(cislo.IsNull());
    // 2.5 lies halfway between 2 and 3 and goes to the even 2.
    cislo.SetFloat(2.5);
    EXPECT_EQ(cislo.GetInt(), 2);

    TMoneyField& uhrazeno = table->FieldNamed("Uhrazeno");
    // A leading part of True or False is enough, in either case; reading gives the full word back.
    uhrazeno.SetText("tr");
    EXPECT_TRUE(uhrazeno.GetBool());
    EXPECT_EQ(uhrazeno.GetText(), "True");
    uhrazeno.SetText("F");
    EXPECT_FALSE(uhrazeno.GetBool());

    TMoneyField& datum = table->FieldNamed("Datum");
    datum.SetText("24.12.2026");
    EXPECT_EQ(datum.GetDate(), EncodeDate(2026, 12, 24));
    EXPECT_EQ(datum.GetText(), "24.12.2026");

    TMoneyField& popis = table->FieldNamed("Popis");
    popis.SetInt(7);
    EXPECT_EQ(popis.GetText(), "7");
    popis.SetText("");
    EXPECT_FALSE(popis.IsNull());  // empty text is a value of a text field
    // Popis holds 12 characters, so the last three are cut without an error, unlike the numbers
    // below, which raise when they do not fit.
    popis.SetText("123456789012345");
    EXPECT_EQ(popis.GetText(), "123456789012");

    TMoneyField& pocet = table->FieldNamed("Pocet");
    pocet.SetInt(-32768);
    EXPECT_EQ(pocet.GetInt(), -32768);
    // 40000 would fit a 32-bit integer but not the signed 16 bits of Pocet; Slovo is unsigned, so
    // there -1 is out of range.
    ExpectError<EBFError>([&] { pocet.SetInt(40000); },
                          "40000 není platná hodnota pro pole 'Pocet'. Povolený rozsah je "
                          "-32768 až 32767");
    ExpectError<EBFError>([&] { table->FieldNamed("Slovo").SetInt(-1); },
                          "-1 není platná hodnota pro pole 'Slovo'. Povolený rozsah je 0 až "
                          "65535");
    table->Cancel();
}

TEST_F(DBMoneyTableTest, ConversionsThatAKindDoesNotAllowRaise) {
    auto table = OpenTable("Faktury", "Doklad");
    table->Insert();
    struct TCase {
        std::function<void()> Action;
        const char* Message;
    };
    TMoneyTable& t = *table;
    // Two sorts of refusal are mixed here: text that does not parse for its field, such as 1.5
    // where the separator is a comma, and access that the field's kind does not offer at all, such
    // as a date read as an integer.
    const TCase cases[] = {
        {[&] { t.FieldNamed("Cislo").SetText("12a"); },
         "'12a' není platné celé číslo pro pole 'Cislo'"},
        {[&] { t.FieldNamed("Castka").SetText("1.5"); },
         "'1.5' není platné desetinné číslo pro pole 'Castka'"},
        {[&] { t.FieldNamed("Uhrazeno").SetText("ano"); },
         "'ano' není platná logická hodnota pro pole 'Uhrazeno'"},
        {[&] { t.FieldNamed("Uhrazeno").GetInt(); },
         "Pole 'Uhrazeno' nelze použít jako celé číslo"},
        {[&] { t.FieldNamed("Datum").GetInt(); }, "Pole 'Datum' nelze použít jako celé číslo"},
        {[&] { t.FieldNamed("Cislo").GetBool(); },
         "Pole 'Cislo' nelze použít jako logickou hodnotu"},
        {[&] { t.FieldNamed("Popis").GetDate(); }, "Pole 'Popis' nelze použít jako datum a čas"},
        {[&] { t.FieldNamed("Uhrazeno").GetMoney(); },
         "Pole 'Uhrazeno' nelze použít jako desetinné číslo"},
        {[&] { t.FieldNamed("Poznamka").SetInt(1); }, ""},  // a memo takes the text "1"
        {[&] { t.FieldNamed("Castka").SetBool(true); },
         "Pole 'Castka' nelze použít jako logickou hodnotu"},
    };
    for (const TCase& c : cases) {
        // An empty message marks the case that has to succeed; it runs bare, because ExpectError
        // would report a missing exception.
        if (*c.Message == 0) {
            c.Action();
            continue;
        }
        ExpectError<EBFError>(c.Action, c.Message);
    }
    // The insert is still open after all the refused calls. A text field takes any text, so the
    // error comes only when it is read as a number.
    table->FieldNamed("Popis").SetText("abc");
    ExpectError<EBFError>([&] { t.FieldNamed("Popis").GetInt(); },
                          "'abc' není platné celé číslo pro pole 'Popis'");
    // A date that does not parse raises EConvertError, not the EBFError of the other conversions.
    EXPECT_THROW(t.FieldNamed("Datum").SetText("32.13.2026"), EConvertError);
    EXPECT_EQ(table->FieldNamed("Poznamka").GetText(), "1");
    table->Cancel();
    // Cancel has to drop the whole insert, including the memo text that was accepted.
    EXPECT_EQ(table->RowCount(), 0);  // nothing was written
}

TEST_F(DBMoneyTableTest, WritingOutsideEditOrReadOnlyChangesRaiseAndWriteNothing) {
    {
        auto table = OpenTable("Faktury", "Doklad");
        AddInvoice(*table, "VF0001", "VF", 1, "první", 100);
        // The row is in browse state after AddInvoice, so setting a field, posting and opening a
        // memo stream for writing must raise alike.
        ExpectError<EBFError>([&] { table->FieldNamed("Popis").SetText("x"); },
                              "Tabulka není v režimu úprav ani vkládání");
        ExpectError<EBFError>([&] { table->Post(); }, "Tabulka není v režimu úprav ani vkládání");
        ExpectError<EBFError>(
            [&] { table->OpenMemoStream(table->FieldNamed("Poznamka"), msWrite); },
            "Tabulka není v režimu úprav ani vkládání");
    }
    TMoneyTable table;
    table.SetFileName(Path("Faktury"));
    // Has to be set before Open, since an open table refuses the change.
    table.SetReadOnly(true);
    table.Open();
    ExpectError<EBFError>([&] { table.Edit(); }, "Tabulku otevřenou jen pro čtení nelze měnit");
    ExpectError<EBFError>([&] { table.Insert(); }, "Tabulku otevřenou jen pro čtení nelze měnit");
    // The refused Edit and Insert must not leave the table half way into another state.
    EXPECT_EQ(table.State(), stBrowse);
    EXPECT_EQ(table.FieldNamed("Popis").GetText(), "první");
    table.Delete();  // read-only does not prevent a delete
    EXPECT_TRUE(table.IsEmpty());
}

TEST_F(DBMoneyTableTest, AValueTheEngineRefusesFailsThePostAndWritesNothing) {
    auto table = OpenTable("Faktury", "Doklad");
    AddInvoice(*table, "VF0001", "VF", 1, "první", 100);
    table->Edit();
    table->FieldNamed("Popis").SetText("změna");
    // The field accepts the text as it is; the engine refuses it only when the row is posted.
    table->FieldNamed("Guid").SetText("not a guid");
    EXPECT_THROW(table->Post(), EOleException);
    // A failed Post stays in the edit, so the value could be corrected and posted again. Here
    // Cancel gives it up, and the failed insert is treated the same way.
    EXPECT_EQ(table->State(), stEdit);
    table->Cancel();
    table->Insert();
    table->FieldNamed("Guid").SetText("{bad}");
    EXPECT_THROW(table->Post(), EOleException);
    EXPECT_EQ(table->State(), stInsert);
    table->Cancel();
    table->Close();
    // Reopening reads the row afresh: neither the new Popis nor a second row may have reached the
    // file.
    table->Open();
    EXPECT_EQ(table->RowCount(), 1);
    EXPECT_EQ(table->FieldNamed("Popis").GetText(), "první");
    table->Edit();  // the row lock of the failed edit is gone
    table->Cancel();
}

TEST_F(DBMoneyTableTest, DatesLoseTheirTimeAndTimesTheirDate) {
    auto table = OpenTable("Faktury", "Doklad");
    table->Insert();
    table->FieldNamed("Doklad").SetText("VF0001");
    // Adds 0.75 of a day, that is 18:00, which the date field has to drop.
    table->FieldNamed("Datum").SetDate(EncodeDate(2026, 3, 1) + 0.75);
    table->FieldNamed("Cas").SetDate(EncodeDate(2026, 3, 1) + EncodeTime(13, 14, 15, 16));
    table->Post();
    table->First();
    EXPECT_EQ(table->FieldNamed("Datum").GetDate(), EncodeDate(2026, 3, 1));
    // Compared with a tolerance of 1e-9 day, under a tenth of a millisecond, so the 16
    // milliseconds must survive storage even though the text form below leaves them out.
    EXPECT_NEAR(table->FieldNamed("Cas").GetDate(), EncodeTime(13, 14, 15, 16), 1e-9);
    EXPECT_EQ(DateOf(table->FieldNamed("Cas").GetDate()), 0);  // lies on 1899-12-30
    EXPECT_EQ(table->FieldNamed("Cas").GetText(), "13:14:15");
}

TEST_F(DBMoneyTableTest, AFetchPutsStoredValuesIntoTheirSlotsByKind) {
    {
        // The block closes the dataset before the file is changed directly through SQLite.
        auto table = OpenTable("Faktury", "Doklad");
        table->Insert();
        table->FieldNamed("Doklad").SetText("VF0001");
        table->FieldNamed("Castka").SetFloat(-12.5);
        table->FieldNamed("Uhrazeno").SetBool(true);
        table->FieldNamed("Datum").SetDate(EncodeDate(2026, 12, 31));
        table->FieldNamed("Poznamka").SetText("dva\nřádky");
        table->Post();
    }
    // What only another program would store: text longer than the field, numbers outside the
    // 16-bit kinds, an empty memo, a date that is no date.
    sqlite3* db = nullptr;
    // Uses the name as it is on disk, since SQLite opens the path as given, without the dataset's
    // search for a matching file.
    ASSERT_EQ(sqlite3_open((FDir.Path() / "Faktury.dat").c_str(), &db), SQLITE_OK);
    // The file holds one row, so the UPDATE needs no condition.
    ASSERT_EQ(sqlite3_exec(db,
                           "UPDATE data SET Popis = 'Žluťoučký kůň úpěl', Pocet = 70000, "
                           "Slovo = -1, Cislo = 4294967297, Zmeneno = 'nikdy'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    auto table = OpenTable("Faktury", "Doklad");
    EXPECT_EQ(table->FieldNamed("Doklad").GetText(), "VF0001");
    // The limit counts characters and not bytes; several of the twelve kept here take two bytes in
    // UTF-8.
    EXPECT_EQ(table->FieldNamed("Popis").GetText(), "Žluťoučký ků");  // 12 characters
    // 70000 - 65536 = 4464. In the same way -1 read as unsigned 16 bits is 65535, and 4294967297
    // is 2^32 + 1, which leaves 1.
    EXPECT_EQ(table->FieldNamed("Pocet").GetInt(), 4464);             // the low 16 bits
    EXPECT_EQ(table->FieldNamed("Slovo").GetInt(), 65535);
    EXPECT_EQ(table->FieldNamed("Cislo").GetInt(), 1);  // the low 32 bits
    EXPECT_EQ(table->FieldNamed("Castka").GetFloat(), -12.5);
    EXPECT_TRUE(table->FieldNamed("Uhrazeno").GetBool());
    EXPECT_EQ(table->FieldNamed("Datum").GetDate(), EncodeDate(2026, 12, 31));
    EXPECT_EQ(table->FieldNamed("Poznamka").GetText(), "dva\nřádky");
    EXPECT_TRUE(table->FieldNamed("Zmeneno").IsNull());      // unreadable, so empty
    // Nothing was set for this field, yet as a text field it reads as empty text and not as null;
    // the time field below was left unset too and is null.
    EXPECT_FALSE(table->FieldNamed("Typ       ").IsNull());  // empty text is a value
    EXPECT_TRUE(table->FieldNamed("Cas").IsNull());          // a blank time is none
}

TEST_F(DBMoneyTableTest, SeeksFindRowsByKeyAndKeepTheRowWhenNothingIsFound) {
    auto table = OpenTable("Faktury", "Rada;Cislo");
    AddInvoice(*table, "VF0001", "VF", 1, "první", 100);
    AddInvoice(*table, "VF0005", "VF", 5, "pátá", 500);
    AddInvoice(*table, "DO0002", "DO", 2, "dobropis", -50);
    EXPECT_TRUE(table->SeekKey({"VF", 5}));
    EXPECT_EQ(table->FieldNamed("Doklad").GetText(), "VF0005");
    // No row has VF/3. The seek reports that, and the dataset must still show VF0005, where the
    // last successful seek left it.
    EXPECT_FALSE(table->SeekKey({"VF", 3}));
    EXPECT_EQ(table->FieldNamed("Doklad").GetText(), "VF0005");
    table->First();
    // The current row is DO0002 from First. The next key after DO/9 belongs to VF0001, so the
    // engine's place and the dataset's row may differ after this.
    EXPECT_FALSE(table->SeekKey({"DO", 9}));
    table->Next();  // continues from DO0002, not from where the seek left the engine
    EXPECT_EQ(table->FieldNamed("Doklad").GetText(), "VF0001");
    // Unlike SeekKey, this accepts the next greater key: VF/3 is missing, so it lands on VF/5.
    table->SeekNearest({"VF", 3});
    EXPECT_EQ(table->FieldNamed("Doklad").GetText(), "VF0005");
    // ZZ lies behind every key, so the table stays on its last row and does not go to Eof.
    table->SeekNearest({"ZZ"});
    EXPECT_EQ(table->FieldNamed("Doklad").GetText(), "VF0005");
    EXPECT_FALSE(table->Eof());

    // In key entry the field setters fill a search key and need no Edit; nothing is written to the
    // row. The count of 2 makes both Rada and Cislo part of the key.
    table->StartKeyEntry();
    table->FieldNamed("Rada").SetText("VF");
    table->FieldNamed("Cislo").SetInt(1);
    table->SetKeyEntryFieldCount(2);
    EXPECT_TRUE(table->SeekKeyEntry());
    EXPECT_EQ(table->FieldNamed("Doklad").GetText(), "VF0001");
    // Three values for an index of two fields: there is no index that such a key could use.
    ExpectError<EBFError>([&] { table->SeekKey({"VF", 1, 1}); }, "Není vybrán žádný index");
}

// A seek asks the engine for the key's own rows first; the dataset's Next after it goes on in
// index order past them, from a repeated key, a key sought twice and a missing key alike, and
// neither the open nor a seek that lands on a row counts the table's rows.
TEST_F(DBMoneyTableTest, NextAfterASeekGoesOnPastTheKeysRows) {
    {
        auto table = OpenTable("Faktury", "Rada;Cislo");
        for (const auto& [doklad, cislo] : std::vector<std::pair<const char*, int>>{
                 {"VF0001", 1}, {"VF0002a", 2}, {"VF0002b", 2}, {"VF0004", 4}, {"VF0005", 5}})
            AddInvoice(*table, doklad, "VF", cislo, "", cislo * 10.0);
    }
    // Taken before the open, so a count made by the open itself would show up in the comparison
    // below.
    const std::uint64_t counted = SqliteRowRecounts();
    auto table = OpenTable("Faktury", "Rada;Cislo");
    const auto following = [&] {
        std::vector<std::string> seen;
        // Unlike Walk, starts from the current row, since the row where the seek stopped is what
        // matters here.
        for (; !table->Eof(); table->Next()) seen.push_back(table->FieldNamed("Doklad").GetText());
        return seen;
    };
    EXPECT_TRUE(table->SeekKey({"VF", 2}));
    EXPECT_TRUE(table->SeekKey({"VF", 2}));  // the same key again
    // A repeated key stops on its first row, so both VF0002 rows have to appear, once each, even
    // though the key was sought twice.
    EXPECT_EQ(following(), (std::vector<std::string>{"VF0002a", "VF0002b", "VF0004", "VF0005"}));
    EXPECT_TRUE(table->SeekKey({"VF", 1}));
    // From VF0001 the two steps pass through VF0002a to VF0002b: Next must go through the
    // duplicates instead of jumping to the next key.
    table->Next();
    table->Next();
    EXPECT_EQ(table->FieldNamed("Doklad").GetText(), "VF0002b");
    // Checked before the missing key is sought, as only seeks that land on a row are held to
    // making no count.
    EXPECT_EQ(SqliteRowRecounts(), counted);
    // A missing key keeps the row, and Next goes on from it.
    EXPECT_FALSE(table->SeekKey({"VF", 3}));
    // The walk starts at VF0002b, where the two steps above left the table, and not at the place
    // VF/3 would have.
    EXPECT_EQ(following(), (std::vector<std::string>{"VF0002b", "VF0004", "VF0005"}));
    table->SeekNearest({"VF", 3});
    EXPECT_EQ(following(), (std::vector<std::string>{"VF0004", "VF0005"}));
}

TEST_F(DBMoneyTableTest, AGuidKeyIsSoughtThroughItsSearchForm) {
    auto table = OpenTable("Faktury", "Guid");
    const std::string guid = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
    table->Insert();
    table->FieldNamed("Doklad").SetText("VF0001");
    table->FieldNamed("Guid").SetText(guid);
    table->Post();
    // A second row without an identifier, so the seek has another row it could wrongly stop on.
    AddInvoice(*table, "VF0002", "VF", 2, "", 0);
    table->First();
    // The key is passed in its ordinary text form; turning it into the form the index uses is the
    // dataset's work.
    EXPECT_TRUE(table->SeekKey({guid}));
    EXPECT_EQ(table->FieldNamed("Doklad").GetText(), "VF0001");
    EXPECT_EQ(table->FieldNamed("Guid").GetText(), guid);
}

TEST_F(DBMoneyTableTest, AKeyRangeKeepsOneSectionAndAnIndexChangeCutsOrDropsIt) {
    auto table = OpenTable("Sekce", "Section1;Variable");
    AddSection(*table, "B", "x", "1");
    AddSection(*table, "A", "z", "2");
    AddSection(*table, "A", "y", "3");
    AddSection(*table, "C", "y", "4");
    table->Last();
    // Setting a range moves to its first row: the table stood on section C and must now show A/y.
    table->SetKeyRange({"A"}, {"A"});
    EXPECT_EQ(table->FieldNamed("Variable").GetText(), "y");
    EXPECT_EQ(Walk(*table, "Value"), (std::vector<std::string>{"3", "2"}));
    EXPECT_EQ(table->RowCount(), 2);
    EXPECT_TRUE(table->SeekKey({"A", "z"}));
    // B/x exists in the file, but a seek must not leave the range.
    EXPECT_FALSE(table->SeekKey({"B", "x"}));

    // The bounds span two index fields: A/y lies below the lower bound A/z and drops out, which
    // leaves the values 2, 1 and 4.
    table->SetKeyRange({"A", "z"}, {"C", "y"});
    EXPECT_EQ(Walk(*table, "Value"), (std::vector<std::string>{"2", "1", "4"}));
    // With only the first field left in the index, the bounds shrink to A and C. A/y is inside
    // again, so all four rows appear.
    table->SetIndexFieldNames("Section1");
    EXPECT_EQ(Walk(*table, "Value"), (std::vector<std::string>{"3", "2", "1", "4"}));
    // Without an index there is nothing to range over, so the range goes and the full count
    // returns.
    table->SetIndexFieldNames("");
    EXPECT_EQ(table->RowCount(), 4);
}

TEST_F(DBMoneyTableTest, AFilterTheEngineRefusesLeavesTheDatasetAsItWas) {
    auto table = OpenTable("Sekce", "Section1;Variable");
    AddSection(*table, "A", "x", "1");
    AddSection(*table, "B", "y", "2");
    table->SetKeyRange({"B"}, {"B"});
    // Setting the expression alone does not raise while the filter is off; the engine sees it when
    // the filter is switched on.
    table->SetFilterExpression("Value = '1'");
    EXPECT_THROW(table->SetFilterOn(true), EOleException);
    EXPECT_FALSE(table->FilterOn());
    EXPECT_EQ(table->State(), stBrowse);
    // The range on B has to survive the refused filter, so its row with value 2 is still current.
    EXPECT_EQ(table->FieldNamed("Value").GetText(), "2");
    // The expression is handed over with every range, so it has to go before the next one.
    table->SetFilterExpression("");
    table->SetKeyRange({"A"}, {"A"});
    EXPECT_EQ(Walk(*table, "Value"), (std::vector<std::string>{"1"}));
}

TEST_F(DBMoneyTableTest, MemoStreamsReadAndStoreTheText) {
    auto table = OpenTable("Faktury", "Doklad");
    table->Insert();
    table->FieldNamed("Doklad").SetText("VF0001");
    {
        // The block ends the stream's life before Post, so its text is in the field when the row
        // is written.
        auto stream = table->OpenMemoStream(table->FieldNamed("Poznamka"), msWrite);
        const std::string text = "dlouhá poznámka\r\ndruhý řádek";
        stream->Write(text.data(), text.size());
    }
    table->Post();
    // Closing and opening again makes the next read come from the file; the line break has to come
    // back as the same two bytes.
    table->Close();
    table->Open();
    EXPECT_EQ(table->FieldNamed("Poznamka").GetText(), "dlouhá poznámka\r\ndruhý řádek");
    {
        auto stream = table->OpenMemoStream(table->FieldNamed("Poznamka"), msRead);
        char head[7] = {};
        // Five letters and the first byte of á, which takes two bytes in UTF-8, make up the six.
        EXPECT_EQ(stream->Read(head, 6), 6u);
        EXPECT_EQ(std::string(head, 6), "dlouh\xC3");  // bytes: the read may stop inside 'á'
    }
    table->Edit();
    table->FieldNamed("Poznamka").SetText("");
    table->Post();
    table->Close();
    table->Open();
    // An empty memo reads as null, unlike an empty text field, which holds an empty value.
    EXPECT_TRUE(table->FieldNamed("Poznamka").IsNull());
}

TEST_F(DBMoneyTableTest, AssignNextIdGivesAnUnusedNumber) {
    auto table = OpenTable("Faktury", "ID");
    for (int i = 0; i < 3; ++i) {
        table->Insert();
        // The number is taken during the insert and the row posted before the next turn, so each
        // turn has to see the rows before it: 1, 2, 3.
        table->AssignNextId(table->FieldNamed("ID"));
        table->Post();
    }
    EXPECT_EQ(Walk(*table, "ID"), (std::vector<std::string>{"1", "2", "3"}));
    table->Insert();
    // A text field cannot take a generated number and is refused; the insert is still open
    // afterwards and has to be cancelled.
    ExpectError<EBFError>([&] { table->AssignNextId(table->FieldNamed("Popis")); },
                          "Nepodporovaný typ pole");
    table->Cancel();
}

TEST_F(DBMoneyTableTest, DeleteRemovesTheCurrentRowAndShowsItsNeighbour) {
    auto table = OpenTable("Faktury", "Doklad");
    AddInvoice(*table, "VF0001", "VF", 1, "", 0);
    AddInvoice(*table, "VF0002", "VF", 2, "", 0);
    AddInvoice(*table, "VF0003", "VF", 3, "", 0);
    table->SeekKey({"VF0002"});
    table->Delete();
    // After a delete the following row becomes current. VF0003 is then the last one, so deleting
    // it shows the row before, VF0001.
    EXPECT_EQ(table->FieldNamed("Doklad").GetText(), "VF0003");
    table->Delete();
    EXPECT_EQ(table->FieldNamed("Doklad").GetText(), "VF0001");
    table->Delete();
    EXPECT_TRUE(table->IsEmpty());
    EXPECT_TRUE(table->Eof());
}

TEST_F(DBMoneyTableTest, AnExclusiveTableKeepsOthersFromLockingIt) {
    auto first = std::make_unique<TMoneyTable>();
    first->SetFileName(Path("Faktury"));
    first->SetExclusive(true);
    first->Open();
    TMoneyTable second;
    second.SetFileName(Path("Faktury"));
    second.SetExclusive(true);
    ExpectError<EBFError>(
        [&] { second.Open(); },
        "Tabulku nebo řádek právě používá jiný program, nebo byl řádek mezitím smazán");
    EXPECT_FALSE(second.IsOpen());
    // Destroying the first table gives up its hold on the file. The second object failed once and
    // must open now without being set up again.
    first.reset();
    second.Open();
    EXPECT_TRUE(second.IsOpen());
}

TEST_F(DBMoneyTableTest, ARowInEditIsLockedAgainstOtherTables) {
    auto first = OpenTable("Faktury", "Doklad");
    AddInvoice(*first, "VF0001", "VF", 1, "první", 100);
    // Opened before the first table changes the row, so it holds the old Popis in its buffer.
    auto second = OpenTable("Faktury", "Doklad");
    first->Edit();
    ExpectError<EBFError>(
        [&] { second->Edit(); },
        "Tabulku nebo řádek právě používá jiný program, nebo byl řádek mezitím smazán");
    // The refused edit leaves the second table in browse state, so it can try again once the first
    // has posted.
    EXPECT_EQ(second->State(), stBrowse);
    first->FieldNamed("Popis").SetText("první!");
    first->Post();
    second->Edit();
    // Cislo is changed on purpose and not Popis: writing the whole row back could undo the first
    // table's change.
    second->FieldNamed("Cislo").SetInt(7);
    second->Post();  // sends Cislo only: the first table's change survives
    auto third = OpenTable("Faktury", "Doklad");
    EXPECT_EQ(third->FieldNamed("Popis").GetText(), "první!");
    EXPECT_EQ(third->FieldNamed("Cislo").GetInt(), 7);
}

// Another table object (another connection to the file, as another program has) changes the row
// after this one fetched it: the edit starts from the row as stored, and a post writes back
// nothing stale.
TEST_F(DBMoneyTableTest, AnEditStartsFromTheRowAsStored) {
    auto mine = OpenTable("Faktury", "Doklad");
    AddInvoice(*mine, "VF0001", "VF", 1, "první", 100);
    AddInvoice(*mine, "VF0002", "VF", 2, "druhá", 200);
    AddInvoice(*mine, "VF0003", "VF", 3, "třetí", 300);
    ASSERT_TRUE(mine->SeekKey({"VF0001"}));
    {
        auto other = OpenTable("Faktury", "Doklad");
        // Needs no seek: the table opens on its first row in Doklad order, which is VF0001.
        other->Edit();
        other->FieldNamed("Popis").SetText("změněná");
        other->FieldNamed("Cislo").SetInt(20);
        other->Post();
    }
    mine->Edit();
    // Edit has to read the row again, as the buffer still held the values from before the other
    // table's post.
    EXPECT_EQ(mine->FieldNamed("Popis").GetText(), "změněná");
    EXPECT_EQ(mine->FieldNamed("Cislo").GetInt(), 20);
    // Adds to the fresh 20 and gives 21; counting from the stale 1 would store 2 and lose the
    // other change.
    mine->FieldNamed("Cislo").SetInt(mine->FieldNamed("Cislo").GetInt() + 1);
    mine->Post();
    auto check = OpenTable("Faktury", "Doklad");
    EXPECT_EQ(check->FieldNamed("Popis").GetText(), "změněná");
    EXPECT_EQ(check->FieldNamed("Cislo").GetInt(), 21);
    EXPECT_EQ(check->FieldNamed("Castka").GetFloat(), 100);

    // A key changed elsewhere moves the row in the order; the walk goes on from its new place.
    ASSERT_TRUE(mine->SeekKey({"VF0002"}));
    {
        auto other = OpenTable("Faktury", "Doklad");
        other->SeekKey({"VF0002"});
        other->Edit();
        other->FieldNamed("Doklad").SetText("VF0009");
        other->Post();
    }
    // The order is now VF0001, VF0003, VF0009, and Edit finds the row under its new key. Next from
    // there reaches the end, whereas from the old key it would stop on VF0003.
    mine->Edit();
    EXPECT_EQ(mine->FieldNamed("Doklad").GetText(), "VF0009");
    mine->Cancel();
    mine->Next();
    EXPECT_TRUE(mine->Eof());

    // A row deleted elsewhere cannot be edited.
    ASSERT_TRUE(mine->SeekKey({"VF0003"}));
    {
        auto other = OpenTable("Faktury", "Doklad");
        other->SeekKey({"VF0003"});
        other->Delete();
    }
    // A deleted row gives the same message as a locked one, so a caller cannot tell the two apart
    // from it.
    ExpectError<EBFError>(
        [&] { mine->Edit(); },
        "Tabulku nebo řádek právě používá jiný program, nebo byl řádek mezitím smazán");
    EXPECT_EQ(mine->State(), stBrowse);
}

TEST_F(DBMoneyTableTest, ADetailKeepsToTheRowsOfItsMaster) {
    {
        auto sekce = OpenTable("Sekce", "Section1;Variable");
        AddSection(*sekce, "VF", "a", "1");
        AddSection(*sekce, "VF", "b", "2");
        AddSection(*sekce, "DO", "a", "3");
        auto faktury = OpenTable("Faktury", "Rada;Cislo");
        AddInvoice(*faktury, "VF0001", "VF", 1, "", 0);
        AddInvoice(*faktury, "DO0001", "DO", 1, "", 0);
    }
    auto master = OpenTable("Faktury", "Rada;Cislo");
    auto detail = std::make_unique<TMoneyTable>();
    detail->SetFileName(Path("Sekce"));
    detail->SetIndexFieldNames("Section1;Variable");
    // Rada of the master is matched with the detail's leading index field, Section1, so the
    // detail's index has to start with the linked field.
    detail->SetMasterFields("Rada");
    detail->SetMasterSource(master.get());
    // The detail already depends on the master; the reverse link would make each wait for the
    // other, so it is refused.
    ExpectError<EBFError>([&] { master->SetMasterSource(detail.get()); },
                          "Kruhové propojení tabulek není dovoleno");
    detail->Open();
    EXPECT_EQ(Walk(*detail, "Value"), (std::vector<std::string>{"3"}));  // master on DO0001
    // Moves the master from DO0001 to VF0001. The detail is not touched by the test and has to
    // change its range by itself.
    master->Next();
    EXPECT_EQ(Walk(*detail, "Value"), (std::vector<std::string>{"1", "2"}));
    detail->Insert();
    // A new detail row gets the linked value from the master, so it belongs to the shown group as
    // soon as it is posted.
    EXPECT_EQ(detail->FieldNamed("Section1").GetText(), "VF");
    detail->FieldNamed("Variable").SetText("c");
    detail->Post();
    EXPECT_EQ(detail->RowCount(), 3);
    // Variable alone does not begin with the linked field, so the range could not be kept under
    // that index.
    ExpectError<EBFError>([&] { detail->SetIndexFieldNames("Variable"); },
                          "Pro pole 'Rada' neexistuje index");
    // A closed master no longer limits the detail, which then shows all four rows: the three
    // stored at the start and the one inserted above.
    master->Close();
    EXPECT_EQ(detail->RowCount(), 4);
}

TEST_F(DBMoneyTableTest, NotificationsSurroundTheOperations) {
    auto table = OpenTable("Faktury", "Doklad");
    std::vector<std::string> events;
    auto record = [&](const char* name) {
        // The name is captured by value because the parameter is gone when the event fires; the
        // list is captured by reference so all handlers append to the same one.
        return [&events, name](TMoneyTable&) { events.push_back(name); };
    };
    table->BeforeInsert = record("BeforeInsert");
    table->AfterInsert = record("AfterInsert");
    table->OnNewRecord = record("OnNewRecord");
    table->BeforePost = record("BeforePost");
    table->AfterPost = record("AfterPost");
    table->BeforeClose = record("BeforeClose");
    table->AfterClose = record("AfterClose");
    // A full insert and post. OnNewRecord fires between the two insert events, when the new row
    // exists but the insert is not yet reported as done.
    AddInvoice(*table, "VF0001", "VF", 1, "", 0);
    table->Close();
    EXPECT_EQ(events,
              (std::vector<std::string>{"BeforeInsert", "OnNewRecord", "AfterInsert", "BeforePost",
                                        "AfterPost", "BeforeClose", "AfterClose"}));
}

}  // namespace

TEST_F(DBMoneyTableTest, AWalkTestIsCertainWhereTheDatasetReadsWhatTheEngineJudged) {
    auto table = OpenTable("Faktury", "Doklad");
    struct TCase {
        TWalkTest Test;
        bool Certain;
    };
    // The limits decide these cases: 2^40 is far beyond the 32 bits that an integer field returns,
    // and the prefix VF000000001 has 11 characters where Doklad holds 10. The comparison is by
    // position, so the order here is that of the condition.
    const std::vector<TCase> cases = {
        {{"Uhrazeno", TWalkTest::wtFalse, 0, 0, {}}, true},
        {{"Cislo", TWalkTest::wtIntegerIn, 1, 5, {}}, true},
        // A stored number past 32 bits reads wrapped in an Integer field, in a SmallInt past 16.
        {{"Cislo", TWalkTest::wtIntegerIn, 0, std::int64_t{1} << 40, {}}, false},
        {{"Pocet", TWalkTest::wtIntegerIn, 1, 2, {}}, false},
        {{"Doklad", TWalkTest::wtPrefix, 0, 0, "VF"}, true},
        // Longer than the field: the dataset cuts every text shorter than the prefix.
        {{"Doklad", TWalkTest::wtPrefix, 0, 0, "VF000000001"}, false},
        // A wide text takes the engine's text road, not the value the engine judged.
        {{"Nazev", TWalkTest::wtPrefix, 0, 0, "A"}, false},
    };
    std::vector<TWalkTest> tests;
    for (const TCase& c : cases) tests.push_back(c.Test);
    table->SetWalkCondition(tests);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(table->CertainWalkTest(i), cases[i].Certain) << i;
    // An index one past the last test answers false and does not raise.
    EXPECT_FALSE(table->CertainWalkTest(cases.size()));
    // Closed, nothing is certain; the condition stays for the next opening.
    table->Close();
    EXPECT_FALSE(table->CertainWalkTest(0));
    // The condition is not set again: opening has to judge the kept tests anew against the fields.
    table->Open();
    EXPECT_TRUE(table->CertainWalkTest(0));
}
