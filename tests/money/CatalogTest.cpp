/*
 * Checks the table catalogue against what its callers need and what the engine accepts. Two
 * hand-written lists, one of fields with their type letters and one of index field lists, are
 * looked up through CatalogTable and CatalogFieldIndex, so a renamed field, a changed type or a
 * dropped index fails here. Other tests walk through CatalogTables to check the form of every
 * definition, and look at folder levels and at the lookup itself. The tests share no changing
 * state and can run in any order. A caller that begins to use another field or index needs a new
 * entry in the matching list.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "base/Exception.h"
#include "base/Text.h"
#include "money/Catalog.h"

namespace {

struct TUse {
    const char* Table;
    // Written exactly as in the catalogue, with any trailing blanks: "TYP       " is padded to ten
    // characters, and without the padding it would not be found.
    const char* Field;
    char Type;  // the letter the callers' typed access needs (C text, E money, L/I integer...)
};

// Fields that the operations, the settings dialog and the lookups read or write.
const TUse kUses[] = {
    {"Agenda", "Section1", 'C'},     {"Agenda", "Variable", 'C'},
    {"Agenda", "Value", 'C'},        {"Rok", "Section1", 'C'},
    {"Rok", "Variable", 'C'},        {"Rok", "Value", 'C'},
    {"RelLinks", "ID", 'L'},         {"RelLinks", "RelType", 'C'},
    {"RelLinks", "SubRelType", 'C'}, {"RelLinks", "SrcYear", 'C'},
    {"RelLinks", "SrcType", 'C'},    {"RelLinks", "SrcID", 'L'},
    {"RelLinks", "DstYear", 'C'},    {"RelLinks", "DstType", 'C'},
    {"RelLinks", "DstID", 'L'},      {"SkSezSkl", "Číslo", 'L'},
    {"SkSezSkl", "Název", 'C'},      {"ObjTypy", "TYP       ", 'C'},
    {"ObjTypy", "Zkratka   ", 'C'},  {"ObjTypy", "Popis     ", 'C'},
    {"VFaktury", "Cislo", 'L'},      {"VFaktury", "Doklad", 'C'},
    {"VFaktury", "PredKontac", 'C'}, {"VFaktury", "FlagDel", 'B'},
    {"VFaktury", "Dobropis", 'B'},   {"VFaktury", "Proplatit", 'E'},
    {"VFaktury", "VarSymbol", 'C'},  {"VFaktury", "KorekceCen", 'B'},
    {"VFaktury", "KUhradeSDP", 'E'}, {"VFaktury", "PriUhrZbyv", 'E'},
    {"VFaktury", "CObjednavk", 'C'}, {"VFaktury", "Uhrazeno", 'D'},
    {"VFaktury", "Storno", 'I'},     {"VFaktury", "Popis", 'C'},
    {"VFaktury", "ParSymbol", 'C'},  {"VFaktury", "Vystaveno", 'D'},
    {"VFaktury", "DatUcPr", 'D'},    {"VFaktury", "PlnenoDPH", 'D'},
    {"VFaktury", "Splatno", 'D'},    {"VFaktury", "Doruceno", 'D'},
    {"VFaktury", "UDoklad", 'C'},    {"VFaktury", "DatVyst", 'D'},
    {"VFaktury", "CasVyst", 'T'},    {"VFaktury", "Zaklad_0", 'E'},
    {"VFaktury", "Zaklad_6", 'E'},   {"VFaktury", "DPH_1", 'E'},
    {"VFaktury", "DPH_6", 'E'},      {"VFaktury", "SumZaloha", 'E'},
    {"VFaktury", "SumZalohaC", 'E'}, {"VFaktury", "CisRada", 'L'},
    {"VFaktury", "Rada", 'C'},       {"VFaktury", "Mena", 'C'},
    {"VFaktury", "SazbaDPH1", 'C'},  {"VFaktury", "SazbaDPH2", 'C'},
    {"VFaktury", "O_NazevOb", 'C'},  {"VFaktPol", "Cislo", 'L'},
    {"VFaktPol", "CisloPoloz", 'L'}, {"VFaktPol", "Cena", 'E'},
    {"VFaktPol", "SlevaZakl", 'E'},  {"Uhrady", "TypeHDokl", 'C'},
    {"Uhrady", "CisloHDokl", 'L'},   {"Uhrady", "HRok", 'C'},
    {"Uhrady", "Poradi", 'L'},       {"Uhrady", "Prijem", 'B'},
    {"Uhrady", "TypeUDokl", 'C'},    {"Uhrady", "CisloUDokl", 'L'},
    {"Uhrady", "MenaVystav", 'C'},   {"Uhrady", "MenaUhrady", 'C'},
    {"Uhrady", "KursDV", 'E'},       {"Uhrady", "PocetDV", 'L'},
    {"Uhrady", "KursDU", 'E'},       {"Uhrady", "PocetDU", 'L'},
    {"Uhrady", "Castka", 'E'},       {"Uhrady", "CastkaVMU", 'E'},
    {"Uhrady", "Valuty", 'E'},       {"BankKnih", "Cislo", 'L'},
    {"BankKnih", "DatUcPr", 'D'},    {"BankKnih", "Vydej", 'B'},
    {"BankKnih", "Celkem", 'E'},     {"PoklKnih", "Cislo", 'L'},
    {"PoklKnih", "DatUcPr", 'D'},    {"PoklKnih", "Vydej", 'B'},
    {"PoklKnih", "Celkem", 'E'},     {"IntDokl", "Cislo", 'L'},
    {"IntDokl", "Doklad", 'C'},      {"IntDokl", "Popis", 'C'},
    {"IntDokl", "PrKont", 'C'},      {"IntDokl", "Cleneni", 'C'},
    {"IntDokl", "Stred", 'C'},       {"IntDokl", "Zakazka", 'C'},
    {"IntDokl", "Cinnost", 'C'},     {"IntDokl", "DatUcPr", 'D'},
    {"IntDokl", "DatPln", 'D'},      {"IntDokl", "DatPor", 'D'},
    {"IntDokl", "TimPor", 'T'},      {"IntDokl", "ZSazba", 'C'},
    {"IntDokl", "SSazba", 'C'},      {"IntDokl", "DCislo", 'L'},
    {"IntDokl", "DRada", 'C'},       {"IntDokl", "TypDokl", 'C'},
    {"UcDokTyp", "Typ       ", 'I'}, {"UcDokTyp", "Zkratka   ", 'C'},
    {"UcDokTyp", "CisRada   ", 'C'}, {"UcDokTyp", "Popis     ", 'C'},
    {"UcDokTyp", "Predkontac", 'C'}, {"UcDokTyp", "Cleneni   ", 'C'},
    {"UcDokTyp", "Stredisko ", 'C'}, {"UcDokTyp", "Zakazka   ", 'C'},
    {"UcDokTyp", "Cinnost   ", 'C'}, {"UcDokTyp", "Nazev     ", 'C'},
    {"UcDenik", "Doklad", 'C'},      {"UcDenik", "Del", 'B'},
    {"CisRady", "Rada", 'C'},        {"CisRady", "Cislo", 'L'},
    {"CisRady", "Nuly", 'B'},        {"CisRady", "PocetMist", 'I'},
    {"CisRady", "VF", 'B'},          {"CisRady", "Nazev", 'C'},
    {"VolneCis", "Rada", 'C'},       {"VolneCis", "Nenab", 'B'},
    {"VolneCis", "Cislo", 'L'},
};

// A negative index means that the field is missing. That check has to be an ASSERT, since the next
// line uses the index to reach into Fields; it ends the test at the first missing field, while
// wrong types are all reported in one run.
TEST(Catalog, HoldsEveryFieldTheCallersUseWithItsType) {
    for (const TUse& use : kUses) {
        const TTableDef& def = CatalogTable(use.Table).Def;
        int i = CatalogFieldIndex(def, use.Field);
        ASSERT_GE(i, 0) << use.Table << "." << '"' << use.Field << '"';
        EXPECT_EQ(def.Fields[i].Type, use.Type) << use.Table << "." << use.Field;
    }
}

// Index field lists that callers select or seek on; each must be the leading fields of an index.
const std::pair<const char*, const char*> kIndexUses[] = {
    {"Agenda", "Section1;Variable"},
    {"Rok", "Section1;Variable"},
    {"RelLinks", "SrcYear;SrcType;SrcID;RelType;SubRelType;ID"},
    {"SkSezSkl", "Číslo"},
    {"ObjTypy", "TYP       ;Zkratka   "},
    {"VFaktury", "Doklad"},
    {"VFaktury", "Cislo"},
    {"VFaktPol", "Cislo;CisloPoloz"},
    {"Uhrady", "TypeHDokl;CisloHDokl;HRok;Poradi"},
    {"BankKnih", "Cislo"},
    {"PoklKnih", "Cislo"},
    {"UcDokTyp", "Typ       ;Zkratka   "},
    {"UcDokTyp", "Typ       "},
    {"UcDenik", "Doklad"},
    {"CisRady", "Rada"},
    {"VolneCis", "Rada;Nenab;Cislo"},
};

// Splits at semicolons only and keeps blanks, so "TYP       ;Zkratka   " gives two names that
// still carry their padding. An empty list gives no names at all.
std::vector<std::string> SplitFields(const std::string& list) {
    std::vector<std::string> out;
    std::stringstream in(list);
    for (std::string name; std::getline(in, name, ';');) out.push_back(name);
    return out;
}

// An index serves a list when its first fields are the wanted ones in the same order; further
// fields do not matter. So an index on "Typ       ;Zkratka   " also satisfies the entry "Typ
// ". The size is compared first because std::equal reads as many names from the index as are
// wanted and would run past the end of a shorter one.
TEST(Catalog, OffersAnIndexForEverySelectedFieldList) {
    for (const auto& [table, list] : kIndexUses) {
        std::vector<std::string> wanted = SplitFields(list);
        bool found = false;
        for (const TIndexDef& index : CatalogTable(table).Def.Indexes)
            found |= index.Fields.size() >= wanted.size() &&
                     std::equal(wanted.begin(), wanted.end(), index.Fields.begin());
        EXPECT_TRUE(found) << table << ": " << list;
    }
}

// Goes through every table, including those that no list above mentions, so a newly added table is
// checked without any change here.
TEST(Catalog, DefinitionsAreValidForTheEngine) {
    const std::string letters = "BCDEGILMRTUVWYZ";
    for (const TCatalogTable& table : CatalogTables()) {
        // Created anew for each table, because a name may well occur in several tables and only a
        // repetition within one is wrong.
        std::set<std::string> names;
        for (const TFieldDef& field : table.Def.Fields) {
            EXPECT_FALSE(field.Name.empty()) << table.Name;
            // The limit is ten characters, not bytes: "Číslo" counts as 5 although it takes 7
            // bytes in UTF-8.
            EXPECT_LE(Utf8Length(field.Name), 10u) << table.Name << "." << field.Name;
            // The dataset renames a repeated name (case-insensitively), so none may repeat.
            EXPECT_TRUE(names.insert(FoldCase(field.Name)).second)
                << table.Name << "." << field.Name;
            // An unknown letter must be caught here. The table class creates no field object for a
            // field of a kind it does not know, so callers would later fail to find it by name.
            EXPECT_NE(letters.find(field.Type), std::string::npos) << field.Name;
            EXPECT_GT(field.Size, 0) << field.Name;
            EXPECT_LE(field.Size, 255) << field.Name;
        }
        // The loop below would pass without checking anything for a table that has no index, so
        // that case is refused separately. Each field an index names must exist in the same table,
        // spelled exactly the same.
        EXPECT_FALSE(table.Def.Indexes.empty()) << table.Name;
        for (const TIndexDef& index : table.Def.Indexes)
            for (const std::string& name : index.Fields)
                EXPECT_GE(CatalogFieldIndex(table.Def, name), 0) << table.Name << ": " << name;
    }
}

// The count is a lower bound, so fields can be added freely. The names listed are ones the use
// list above does not all cover, such as the address fields, and their types are not checked here.
TEST(Catalog, InvoiceTableCarriesAWholeRealRow) {
    const TCatalogTable& faktury = CatalogTable("VFaktury");
    EXPECT_EQ(faktury.Level, TTableLevel::tlYear);
    EXPECT_GE(faktury.Def.Fields.size(), 60u);
    for (const char* field :
         {"O_Ulice", "O_Misto", "O_PSC", "O_ICO", "O_DIC", "Kurs", "Mena", "Splatno", "Poznamka"})
        EXPECT_GE(CatalogFieldIndex(faktury.Def, field), 0) << field;
}

// The level decides in which folder a table's file is expected. Together the two lists name every
// table that appears in the use list; a new table belongs in one of them as well.
TEST(Catalog, PlacesTablesInTheirFolders) {
    for (const char* name : {"Agenda", "RelLinks", "SkSezSkl", "ObjTypy"})
        EXPECT_EQ(CatalogTable(name).Level, TTableLevel::tlAgenda) << name;
    for (const char* name : {"Rok", "VFaktury", "VFaktPol", "Uhrady", "BankKnih", "PoklKnih",
                             "IntDokl", "UcDokTyp", "UcDenik", "CisRady", "VolneCis"})
        EXPECT_EQ(CatalogTable(name).Level, TTableLevel::tlYear) << name;
}

TEST(Catalog, FindsTablesWithoutRegardToCaseAndRefusesUnknownOnes) {
    // The result carries the catalogue's own spelling, not the one asked for.
    EXPECT_EQ(CatalogTable("vfaktury").Name, "VFaktury");
    // Only the whole name matches: being the end of "VFaktury" is not enough. An unknown table
    // raises an exception, whereas an unknown field merely gives a negative index.
    EXPECT_THROW(CatalogTable("Faktury"), Exception);
    // Padded names are exact: the bare name is another field.
    EXPECT_LT(CatalogFieldIndex(CatalogTable("UcDokTyp").Def, "Typ"), 0);
}

}  // namespace
