/*
 * Gives each dataset test its own table files to change freely. The first test to ask for the
 * template folder creates the two empty tables there; SetUp copies them into the test's folder and
 * switches the regional settings, and TearDown puts the earlier settings back. The helpers open a
 * copy and append rows through the dataset's own Insert and Post, so a test that uses them also
 * exercises those calls.
 */
#pragma once
// Table files for the dataset tests on the real engine: one template folder built once per test
// binary, copied into a fresh temporary folder for each test.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/Regional.h"
#include "engine/TableFile.h"
#include "money/DBMoney.h"
#include "tests/base/TempDir.h"

// Faktury: every field kind, blank-padded and duplicate-free names, three indexes.
// Sekce: Section1/Variable/Value rows for ranges.
class TDataSetTemplate {
public:
    static const std::filesystem::path& Folder() {
        // A function-local static, so the tables are built on the first call and the folder lasts
        // until the program ends.
        static TDataSetTemplate instance;
        return instance.FDir.Path();
    }

private:
    TDataSetTemplate() {
        TTableDef faktury;
        faktury.Fields = {{"Doklad", 'C', 10}, {"Rada", 'C', 5},     {"Cislo", 'L', 4},
                          {"Popis", 'C', 12},  {"Castka", 'E', 8},   {"Datum", 'D', 4},
                          {"Cas", 'T', 4},     {"Uhrazeno", 'B', 2}, {"Poznamka", 'M', 0},
                          {"Guid", 'G', 16},   {"Nazev", 'U', 8},    {"Typ       ", 'C', 2},
                          {"Pocet", 'I', 2},   {"Slovo", 'W', 2},    {"Zmeneno", 'Z', 4},
                          {"Zapsano", 'Y', 4}, {"ID", 'L', 4}};
        faktury.Indexes = {{{"Doklad"}}, {{"Rada", "Cislo"}}, {{"Guid"}}, {{"ID"}}};
        CreateTableFile(FDir.Path() / "Faktury.dat", faktury);

        TTableDef sekce;
        sekce.Fields = {{"Section1", 'C', 20}, {"Variable", 'C', 20}, {"Value", 'C', 40}};
        sekce.Indexes = {{{"Section1", "Variable"}}};
        CreateTableFile(FDir.Path() / "Sekce.dat", sekce);
    }
    TTempDir FDir;
};

class DBMoneyTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& entry : std::filesystem::directory_iterator(TDataSetTemplate::Folder()))
            std::filesystem::copy(entry.path(), FDir.Path() / entry.path().filename());
        TRegionalSettings czech;
        czech.DecimalSeparator = ',';
        czech.ShortDateFormat = "dd.MM.yyyy";
        // Saved before the Czech settings replace it; the settings are global, and TearDown needs
        // the old ones so later tests are not affected.
        FSavedRegional = Regional();
        SetRegional(czech);
    }
    void TearDown() override { SetRegional(FSavedRegional); }

    // Spells the extension .DAT while the files on disk end in .dat, so opening relies on the
    // dataset matching names without regard to case.
    std::string Path(const std::string& table) const { return FDir.File(table + ".DAT"); }

    // Returns the table already open. An empty index name opens it without a selected index.
    std::unique_ptr<TMoneyTable> OpenTable(const std::string& table,
                                           const std::string& index = "") {
        auto result = std::make_unique<TMoneyTable>();
        result->SetFileName(Path(table));
        result->SetIndexFieldNames(index);
        result->Open();
        return result;
    }

    // Appends one Faktury row: document number, series, number, description, amount.
    void AddInvoice(TMoneyTable& table, const std::string& doklad, const std::string& rada,
                    int cislo, const std::string& popis, double castka) {
        // The table has to be open and writable; the new row is posted before the return, so the
        // table is back in browse state. Fields not named here are left unset.
        table.Insert();
        table.FieldNamed("Doklad").SetText(doklad);
        table.FieldNamed("Rada").SetText(rada);
        table.FieldNamed("Cislo").SetInt(cislo);
        table.FieldNamed("Popis").SetText(popis);
        table.FieldNamed("Castka").SetFloat(castka);
        table.Post();
    }

    void AddSection(TMoneyTable& table, const std::string& section, const std::string& variable,
                    const std::string& value) {
        table.Insert();
        table.FieldNamed("Section1").SetText(section);
        table.FieldNamed("Variable").SetText(variable);
        table.FieldNamed("Value").SetText(value);
        table.Post();
    }

    TTempDir FDir;
    TRegionalSettings FSavedRegional;
};
