// Writes the seed table files of the table-file fuzzer: small valid tables with every field type,
// a few rows and several indexes, as the engine creates and writes them. Run it once when the
// file format changes: fuzz_table_seeds <folder>.

#include <filesystem>
#include <iostream>
#include <string>

#include "contract/mon2kdbe_TLB.h"
#include "engine/TableFile.h"

namespace {

TTableDef InvoiceLike() {
    TTableDef def;
    // Fifteen type letters over sixteen fields: only 'C' comes twice, in Doklad and in "Typ  ",
    // whose name ends in two blanks.
    def.Fields = {{"Doklad", 'C', 10}, {"Cislo", 'L', 4},    {"Nenab", 'B', 2}, {"Castka", 'E', 8},
                  {"Datum", 'D', 4},   {"Cas", 'T', 4},      {"Pozn", 'M', 0},  {"GUID", 'G', 38},
                  {"Nazev", 'U', 20},  {"Pocet", 'I', 2},    {"Typ  ", 'C', 3}, {"Kurz", 'R', 8},
                  {"Zmena", 'Z', 4},   {"ZmenaCas", 'Y', 4}, {"Flag", 'V', 2},  {"Stav", 'W', 2}};
    // The third index spans two fields; its "Typ  " keeps the same two blanks as the field's name
    // above and the name AddRows sets.
    def.Indexes = {{{"Doklad"}}, {{"Cislo"}}, {{"Typ  ", "Cislo"}}, {{"GUID"}}};
    return def;
}

// The table file must already exist at `path`. Fields not set here, such as Datum or GUID, stay as
// NewBlankRow leaves them.
void AddRows(const std::string& path, int rows) {
    std::shared_ptr<IBFTable7> table = CoBFTable::Create();
    table->SetTablePath(path);
    table->ActivateTable(Variant(path));
    // Counting from 1, row 1 gets FV1, 100.5, "A" and false, row 2 FV2, 201, "B" and true; row 3
    // repeats "A", so only Cislo tells it from row 1 in the two-field index.
    for (int i = 1; i <= rows; ++i) {
        table->NewBlankRow();
        table->SetFieldValue("Doklad", Variant("FV" + std::to_string(i)));
        table->SetFieldValue("Cislo", Variant(i));
        table->SetFieldValue("Castka", Variant(i * 100.5));
        table->SetFieldValue("Pozn", Variant("poznámka č. " + std::to_string(i)));
        table->SetWideText("Nazev", "Žluťoučký kůň");
        table->SetFieldValue("Typ  ", Variant(i % 2 ? "A" : "B"));
        table->SetFieldValue("Nenab", Variant(i % 2 == 0));
        table->WriteRow();
    }
    table->DeactivateTable();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "fuzz_table_seeds <folder>\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // An existing folder is no error, so the seeds can be made again in place.
    std::filesystem::create_directories(folder);
    TTableDef single;
    single.Fields = {{"Kod", 'C', 5}};
    single.Indexes = {{{"Kod"}}};
    CreateTableFile(folder / "empty-one-field.dat", single);
    CreateTableFile(folder / "empty-invoices.dat", InvoiceLike());
    CreateTableFile(folder / "three-invoices.dat", InvoiceLike());
    AddRows((folder / "three-invoices.dat").string(), 3);
    return 0;
}
