#pragma once
// A temporary folder with real table files for the engine tests, and helpers that keep the
// tests short.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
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

// Runs one disabled test of this test binary as another program (a forked child would share
// SQLite's bookkeeping of this process's locks), with `file` in the environment variable
// DAVKOVNA_TEST_FILE. True when it passed.
inline bool RunAsAnotherProgram(const std::string& test, const std::string& file) {
    setenv("DAVKOVNA_TEST_FILE", file.c_str(), 1);
    std::string filter = "--gtest_filter=" + test;
    char* argv[] = {const_cast<char*>("test_engine"), filter.data(),
                    const_cast<char*>("--gtest_also_run_disabled_tests"), nullptr};
    pid_t pid = -1;
    int status = -1;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environ) == 0)
        waitpid(pid, &status, 0);
    unsetenv("DAVKOVNA_TEST_FILE");
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The file that RunAsAnotherProgram passes.
inline std::string FileOfTheStartingTest() {
    const char* file = getenv("DAVKOVNA_TEST_FILE");
    return file ? file : "";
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
