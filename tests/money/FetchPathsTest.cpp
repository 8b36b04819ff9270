// A fetch reads each value either through the engine's by-number view or through its Variant;
// both ways must give every field kind the same value, also for what only another program
// would store.

#include <sqlite3.h>

#include "contract/mon2kdbe_TLB.h"
#include "engine/SqliteTable.h"
#include "tests/money/DBMoneyTableFixture.h"

namespace {

// Our engine without its by-number reads: every fetch then takes the Variant path.
class TVariantOnlyEngine final : public IBFTable7 {
public:
    TVariantOnlyEngine() : FInner(NewSqliteTable()) {}
    std::string GetTablePath() override { return FInner->GetTablePath(); }
    void SetTablePath(const std::string& path) override { FInner->SetTablePath(path); }
    int ActivateTable(const Variant& path) override { return FInner->ActivateTable(path); }
    void DeactivateTable() override { FInner->DeactivateTable(); }
    int GetRowCount() override { return FInner->GetRowCount(); }
    bool GetPastEnd() override { return FInner->GetPastEnd(); }
    bool GetBeforeStart() override { return FInner->GetBeforeStart(); }
    int MoveFirstRow() override { return FInner->MoveFirstRow(); }
    int MoveLastRow() override { return FInner->MoveLastRow(); }
    int MovePriorRow() override { return FInner->MovePriorRow(); }
    int MoveNextRow() override { return FInner->MoveNextRow(); }
    int MoveToRow(int row) override { return FInner->MoveToRow(row); }
    int GetRowNumber() override { return FInner->GetRowNumber(); }
    int WriteRow() override { return FInner->WriteRow(); }
    int PrepareUpdate() override { return FInner->PrepareUpdate(); }
    Variant GetFieldValue(const std::string& name) override { return FInner->GetFieldValue(name); }
    void SetFieldValue(const std::string& name, const Variant& value) override {
        FInner->SetFieldValue(name, value);
    }
    int SeekOneValue(const Variant& value) override { return FInner->SeekOneValue(value); }
    int SeekValueArray(const Variant& values) override { return FInner->SeekValueArray(values); }
    void PrepareDeactivate(int flags) override { FInner->PrepareDeactivate(flags); }
    int NewBlankRow() override { return FInner->NewBlankRow(); }
    int GetLastStatus() override { return FInner->GetLastStatus(); }
    int LockTable() override { return FInner->LockTable(); }
    int UnlockTable() override { return FInner->UnlockTable(); }
    int LockRow() override { return FInner->LockRow(); }
    int UnlockRow() override { return FInner->UnlockRow(); }
    std::shared_ptr<IMoneyFilter> GetFilter() override { return FInner->GetFilter(); }
    void SetFilter(std::shared_ptr<IMoneyFilter> filter) override {
        FInner->SetFilter(std::move(filter));
    }
    int DeleteCurrentRow() override { return FInner->DeleteCurrentRow(); }
    int SelectIndex(const std::string& fieldNames) override {
        return FInner->SelectIndex(fieldNames);
    }
    int NextFreeValue(const std::string& name) override { return FInner->NextFreeValue(name); }
    int GetFieldCount() override { return FInner->GetFieldCount(); }
    std::string GetFieldName(int i) override { return FInner->GetFieldName(i); }
    std::string GetFieldType(int i) override { return FInner->GetFieldType(i); }
    int GetFieldSize(int i) override { return FInner->GetFieldSize(i); }
    int GetIndexCount() override { return FInner->GetIndexCount(); }
    std::string GetIndexFields(int i) override { return FInner->GetIndexFields(i); }
    std::string GetGuidText(const std::string& name) override { return FInner->GetGuidText(name); }
    void SetGuidText(const std::string& name, const std::string& text) override {
        FInner->SetGuidText(name, text);
    }
    std::string GuidSearchText(const std::string& text) override {
        return FInner->GuidSearchText(text);
    }
    std::string GetWideText(const std::string& name) override { return FInner->GetWideText(name); }
    void SetWideText(const std::string& name, const std::string& text) override {
        FInner->SetWideText(name, text);
    }

private:
    std::shared_ptr<IBFTable7> FInner;
};

// Every field of every row, as the dataset shows it.
std::vector<std::vector<Variant>> ReadAll(TMoneyTable& table) {
    std::vector<std::vector<Variant>> rows;
    for (table.First(); !table.Eof(); table.Next()) {
        std::vector<Variant> row;
        for (int i = 0; i < table.FieldTotal(); ++i) row.push_back(table.FieldAt(i).GetValue());
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

TEST_F(DBMoneyTableTest, TheViewAndTheVariantPathsReadEveryKindAlike) {
    {
        auto table = OpenTable("Faktury", "Doklad");
        table->Insert();
        table->FieldNamed("Doklad").SetText("VF0001");
        table->FieldNamed("Rada").SetText("VF");
        table->FieldNamed("Cislo").SetInt(-70000);
        table->FieldNamed("Popis").SetText("Žluťoučký");
        table->FieldNamed("Castka").SetFloat(-1234.5678);
        table->FieldNamed("Datum").SetDate(EncodeDate(2026, 2, 28));
        table->FieldNamed("Cas").SetDate(EncodeTime(13, 45, 7, 250));
        table->FieldNamed("Uhrazeno").SetBool(true);
        table->FieldNamed("Poznamka").SetText("dva\nřádky");
        table->FieldNamed("Nazev").SetText("Kůň");
        table->FieldNamed("Typ       ").SetText("X");
        table->FieldNamed("Pocet").SetInt(-3);
        table->FieldNamed("Slovo").SetInt(65535);
        table->Post();
        table->Insert();  // a row of blanks
        table->FieldNamed("Doklad").SetText("VF0002");
        table->Post();
        AddInvoice(*table, "VF0003", "VF", 3, "", 0);
    }
    // Values only another program would store: longer texts, numbers outside the narrow kinds.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((FDir.Path() / "Faktury.dat").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "UPDATE data SET Popis = 'Žluťoučký kůň úpěl', Pocet = 70000, "
                           "Slovo = -1, Cislo = 4294967297 WHERE Doklad = 'VF0003'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    const auto byView = ReadAll(*OpenTable("Faktury", "Doklad"));
    CoBFTable::TOverride variantOnly([] { return std::make_shared<TVariantOnlyEngine>(); });
    const auto byVariant = ReadAll(*OpenTable("Faktury", "Doklad"));
    ASSERT_EQ(byView.size(), 3u);
    ASSERT_EQ(byVariant.size(), byView.size());
    for (size_t row = 0; row < byView.size(); ++row)
        for (size_t field = 0; field < byView[row].size(); ++field)
            EXPECT_EQ(byView[row][field], byVariant[row][field])
                << "row " << row << " field " << field;
}
