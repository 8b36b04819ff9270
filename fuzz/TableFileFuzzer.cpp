// A table file made of the fuzzed bytes, opened through the engine contract and walked: every
// field of every row (up to a limit) in row-number order and in the order of each index, with a
// seek and a row lock on the way. Table files may come from anywhere (a copied data folder, a
// damaged disk): the engine refuses a file it cannot use with EOleException naming it, and
// nothing in a file may crash the program.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "contract/mon2kdbe_TLB.h"
#include "fuzz/FuzzInput.h"

namespace {

constexpr int kRowLimit = 64;

// A folder of this process's own, made for each input and removed after it (a file in
// write-ahead-log mode leaves its side files there; libFuzzer ends without running exit
// handlers).
std::filesystem::path Folder() {
    return std::filesystem::temp_directory_path() /
           ("davkovna-fuzz-table-" + std::to_string(getpid()));
}

void ReadRow(IBFTable7& table) {
    const int fields = table.GetFieldCount();
    for (int i = 0; i < fields; ++i) {
        const std::string name = table.GetFieldName(i);
        const std::string type = table.GetFieldType(i);
        const Variant value = table.GetFieldValue(name);
        value.AsText();
        if (type == "G") table.GetGuidText(name);
        if (type == "U") table.GetWideText(name);
    }
    table.GetRowNumber();
}

void Walk(IBFTable7& table) {
    table.GetRowCount();
    int rows = 0;
    for (table.MoveFirstRow(); !table.GetPastEnd() && rows < kRowLimit; table.MoveNextRow()) {
        ReadRow(table);
        ++rows;
    }
    table.MoveLastRow();
    if (!table.GetPastEnd()) {
        table.MovePriorRow();
        if (!table.GetBeforeStart() && table.LockRow() == bsOk) {
            ReadRow(table);
            table.UnlockRow();
        }
    }
}

void WalkEveryIndex(IBFTable7& table) {
    for (int i = 0; i < table.GetFieldCount(); ++i) {
        table.GetFieldSize(i);
        const std::string type = table.GetFieldType(i);
        if (type == "I" || type == "L" || type == "V" || type == "W")
            table.NextFreeValue(table.GetFieldName(i));
    }
    Walk(table);
    for (int i = 0; i < table.GetIndexCount(); ++i) {
        std::string names;
        for (unsigned char field : table.GetIndexFields(i)) {
            if (field >= table.GetFieldCount()) continue;
            names += (names.empty() ? "" : "+") + table.GetFieldName(field);
        }
        if (table.SelectIndex(names) != bsOk) continue;
        Walk(table);
        if (table.SeekOneValue(Variant("1")) == bsFound) ReadRow(table);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::filesystem::create_directories(Folder());
    const std::string path = (Folder() / "Fuzz.dat").string();
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::shared_ptr<IBFTable7> table = CoBFTable::Create();
    table->SetTablePath(path);
    try {
        FUZZ_CHECK(table->ActivateTable(Variant(path)) == bsOk);
        WalkEveryIndex(*table);
    } catch (const EOleException& e) {
        // The refusal names the file, so that the user knows which one is damaged.
        FUZZ_CHECK(std::string(e.what()).find(path) != std::string::npos);
    }
    table->PrepareDeactivate(0);
    table->DeactivateTable();
    table.reset();
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
    return 0;
}
