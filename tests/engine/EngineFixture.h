#pragma once
// A temporary folder with real table files for the engine tests, and helpers that keep the
// tests short.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/SqliteTable.h"
#include "engine/TableFile.h"
#include "engine/TableFileWriter.h"

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "engine-XXXXXX").string();
        FPath = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    const std::filesystem::path& Path() const { return FPath; }

private:
    std::filesystem::path FPath;
};

// An invoice-like table: every type letter, a field padded with blanks, and indexes on one
// field, on a prefix-friendly pair and on a Guid.
inline TTableDef InvoiceDef() {
    TTableDef def;
    def.Fields = {{"Doklad", 'C', 10},    {"Cislo", 'L', 4},    {"Rada", 'C', 5},
                  {"Nenab", 'B', 2},      {"Castka", 'E', 8},   {"Datum", 'D', 4},
                  {"Cas", 'T', 4},        {"Poznamka", 'M', 0}, {"GUID", 'G', 38},
                  {"Nazev", 'U', 20},     {"Pocet", 'I', 2},    {"Stav", 'W', 2},
                  {"Typ       ", 'C', 3}, {"Kurz", 'R', 8},     {"Zmena", 'Z', 4},
                  {"ZmenaCas", 'Y', 4},   {"Flag", 'V', 2}};
    def.Indexes = {{{"Doklad"}}, {{"Cislo"}}, {{"Rada", "Nenab", "Cislo"}}, {{"GUID"}}};
    return def;
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        FFile = (FFolder.Path() / "VFaktury.dat").string();
        CreateTableFile(FFile, InvoiceDef());
    }

    std::shared_ptr<IBFTable7> Open(const std::string& index = "") {
        auto table = NewSqliteTable();
        table->SetTablePath(FFile);
        EXPECT_EQ(table->ActivateTable(Variant(table->GetTablePath())), bsOk);
        EXPECT_EQ(table->SelectIndex(index), bsOk);
        return table;
    }

    // Inserts rows (Doklad, Cislo, Rada) through the contract.
    void Insert(IBFTable7& table, const std::string& doklad, int cislo,
                const std::string& rada = "VF") {
        ASSERT_EQ(table.NewBlankRow(), bsOk);
        table.SetFieldValue("Doklad", Variant(doklad));
        table.SetFieldValue("Cislo", Variant(cislo));
        table.SetFieldValue("Rada", Variant(rada));
        ASSERT_EQ(table.WriteRow(), bsOk);
    }

    // The Doklad values of the rows in view, walking forward from the first.
    static std::vector<std::string> Walk(IBFTable7& table) {
        std::vector<std::string> seen;
        table.MoveFirstRow();
        while (!table.GetPastEnd()) {
            seen.push_back(table.GetFieldValue("Doklad").AsText());
            table.MoveNextRow();
        }
        return seen;
    }
    static std::vector<std::string> WalkBack(IBFTable7& table) {
        std::vector<std::string> seen;
        table.MoveLastRow();
        while (!table.GetBeforeStart()) {
            seen.push_back(table.GetFieldValue("Doklad").AsText());
            table.MovePriorRow();
        }
        return seen;
    }

    TempFolder FFolder;
    std::string FFile;
};
