// By-number reads (IBFFieldPeek) give what GetFieldValue gives, or leave the value to it.

#include <sqlite3.h>

#include "tests/engine/EngineFixture.h"

namespace {

Variant FromView(const TFieldValueView& view) {
    switch (view.Kind) {
        case TFieldValueView::fvBoolean:
            return Variant(view.Boolean);
        case TFieldValueView::fvInteger:
            return Variant(static_cast<long long>(view.Integer));
        case TFieldValueView::fvDouble:
            return Variant(view.Double);
        case TFieldValueView::fvText:
            return Variant(std::string(view.Text));
        case TFieldValueView::fvDate:
            return Variant::FromDate(view.Date);
        default:
            return Variant();
    }
}

// Every field of the current row: a peek that answers equals GetFieldValue; returns the names
// of the fields it left to GetFieldValue.
std::vector<std::string> CompareRow(IBFTable7& table) {
    auto& peek = dynamic_cast<IBFFieldPeek&>(table);
    std::vector<std::string> declined;
    for (int i = 0; i < table.GetFieldCount(); ++i) {
        const std::string name = table.GetFieldName(i);
        TFieldValueView view;
        if (!peek.PeekFieldValue(i, view)) {
            declined.push_back(name);
            continue;
        }
        EXPECT_EQ(FromView(view), table.GetFieldValue(name)) << name;
    }
    return declined;
}

}  // namespace

TEST_F(EngineTest, PeekAgreesWithGetFieldValueOnStoredBlankAndPendingValues) {
    auto table = Open();
    auto& peek = dynamic_cast<IBFFieldPeek&>(*table);
    TFieldValueView view;
    EXPECT_FALSE(peek.PeekFieldValue(0, view));  // no current row

    ASSERT_EQ(table->NewBlankRow(), bsOk);
    EXPECT_TRUE(CompareRow(*table).empty());  // the blank row being inserted
    table->SetFieldValue("Doklad", Variant("FV001"));
    table->SetFieldValue("Cislo", Variant(-70000));
    table->SetFieldValue("Nenab", Variant(true));
    table->SetFieldValue("Castka", Variant(1234.5678));
    table->SetFieldValue("Datum", Variant::FromDate(EncodeDate(2026, 2, 28)));
    table->SetFieldValue("Cas", Variant::FromDate(EncodeTime(13, 45, 7, 250)));
    table->SetFieldValue("Poznamka", Variant("řádek\npoznámky"));
    table->SetGuidText("GUID", "{0a1b2c3d-0000-4000-8000-00000000abcd}");
    table->SetWideText("Nazev", "Žluťoučký kůň");
    table->SetFieldValue("Pocet", Variant(-3));
    table->SetFieldValue("Stav", Variant(65535));
    table->SetFieldValue("Kurz", Variant(25.125));
    ASSERT_EQ(table->WriteRow(), bsOk);
    ASSERT_EQ(table->NewBlankRow(), bsOk);
    ASSERT_EQ(table->WriteRow(), bsOk);

    table->MoveFirstRow();
    EXPECT_TRUE(CompareRow(*table).empty());  // every stored kind
    ASSERT_EQ(table->PrepareUpdate(), bsOk);
    table->SetFieldValue("Castka", Variant(-0.5));
    EXPECT_TRUE(CompareRow(*table).empty());  // a pending value is what both read
    table->MoveNextRow();
    EXPECT_TRUE(CompareRow(*table).empty());  // the blank row
    table->MoveNextRow();
    EXPECT_FALSE(peek.PeekFieldValue(0, view));  // past the end
    EXPECT_FALSE(peek.PeekFieldValue(-1, view));
    EXPECT_FALSE(peek.PeekFieldValue(table->GetFieldCount(), view));
}

TEST_F(EngineTest, PeekLeavesValuesThatNeedConversionToGetFieldValue) {
    {
        auto table = Open();
        Insert(*table, "A", 1);
    }
    // Values another program could have stored: a date that is no date, a number as text.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(FFile.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE data SET Datum = 'zítra', Cas = '25:00'", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    auto table = Open();
    table->MoveFirstRow();
    EXPECT_EQ(CompareRow(*table), (std::vector<std::string>{"Datum", "Cas"}));
    EXPECT_THROW(table->GetFieldValue("Datum"), EOleException);
}
