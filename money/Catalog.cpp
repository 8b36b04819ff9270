/*
 * Spells out the layout of fifteen database tables as data and serves it through three lookup
 * functions. Small helpers turn a name and size into a field with its type letter, one function
 * per layout assembles fields and indexes, and BuildCatalog puts the results in order.
 * CatalogTables builds that list on its first call and keeps it, and CatalogTable searches it by
 * table name. CatalogFieldIndex then works on a definition the caller already holds. Field order
 * is part of the data: inserting a field in the middle shifts the position of those behind it.
 */
#include "money/Catalog.h"

#include "base/Exception.h"
#include "base/Text.h"

namespace {

// Byte widths of the fixed-size letters; text letters take their size in characters.
constexpr int kBool = 2, kDate = 4, kFloat = 8, kSmall = 2, kLong = 4, kTime = 4, kMemo = 4;

// The size is in characters and must stay within 255: TMoneyTable keeps only the low byte of the
// size the engine reports, so 256 would read as 0 and cut texts to nothing. Names are limited too,
// as the dataset keeps their first ten characters.
TFieldDef Text(const char* name, int size) {
    return {name, 'C', size};
}
TFieldDef Bool(const char* name) {
    return {name, 'B', kBool};
}
TFieldDef Date(const char* name) {
    return {name, 'D', kDate};
}
TFieldDef Time(const char* name) {
    return {name, 'T', kTime};
}
TFieldDef Long(const char* name) {
    return {name, 'L', kLong};
}
// The dataset wraps values of this type to 16 bits, so 40000 would read back as -25536. Numbers
// that can grow past 32767 belong in Long.
TFieldDef Small(const char* name) {
    return {name, 'I', kSmall};
}
// Money and rates are the engine's floating-point fields; the dataset reads money from them
// into the fixed-point type.
TFieldDef Float(const char* name) {
    return {name, 'E', kFloat};
}
// The size is the fixed width of the field within the row, not a limit on the text: the dataset
// keeps a memo whole and treats an empty one as null.
TFieldDef Memo(const char* name) {
    return {name, 'M', kMemo};
}

// The order of the names is the order of the key. Each name must match a field of the same table
// exactly, padding included; nothing here checks it.
TIndexDef Index(std::vector<std::string> fields) {
    return TIndexDef{std::move(fields)};
}

// A setting is found by section and variable together, and its value is held as text of up to 255
// characters whatever it means to the caller.
TCatalogTable ConfigTable(const char* name, TTableLevel level) {
    return {name,
            level,
            {{Text("Section1", 60), Text("Variable", 60), Text("Value", 255)},
             {Index({"Section1", "Variable"})}}};
}

// Agenda-wide relations between documents (credit note of an invoice, and so on).
TCatalogTable RelLinks() {
    return {
        "RelLinks",
        TTableLevel::tlAgenda,
        {{Long("ID"), Text("RelType", 4), Text("SubRelType", 4), Text("SrcYear", 10),
          Text("SrcType", 4), Long("SrcID"), Text("DstYear", 10), Text("DstType", 4),
          Long("DstID")},
         {Index({"SrcYear", "SrcType", "SrcID", "RelType", "SubRelType", "ID"}), Index({"ID"})}}};
}

// Warehouses; the settings dialog looks them up by "Číslo".
TCatalogTable SkSezSkl() {
    return {"SkSezSkl",
            TTableLevel::tlAgenda,
            {{Long("Číslo"), Text("Název", 50), Text("Zkratka", 10), Text("Ulice", 50),
              Text("Obec", 40), Text("PSČ", 10), Bool("Výchozí"), Text("Poznámka", 100)},
             {Index({"Číslo"})}}};
}

// Order and inquiry types (TYP R: orders, T: inquiries).
TCatalogTable ObjTypy() {
    // These names are padded to ten characters, so "TYP" carries seven blanks. The index has to
    // repeat the padding, as "TYP" and the padded name are different names to CatalogFieldIndex.
    return {"ObjTypy",
            TTableLevel::tlAgenda,
            {{Text("TYP       ", 1), Text("Zkratka   ", 10), Text("Popis     ", 50),
              Text("CisRada   ", 10), Text("Stredisko ", 10)},
             {Index({"TYP       ", "Zkratka   "})}}};
}

// Issued invoices and credit notes.
TCatalogTable VFaktury() {
    std::vector<TFieldDef> f = {
        Long("Cislo"),         Text("Doklad", 20),     Text("Rada", 10),      Long("CisRada"),
        Text("Popis", 100),    Text("VarSymbol", 20),  Text("ParSymbol", 20), Text("KonstSym", 4),
        Text("SpecSym", 10),   Text("CObjednavk", 30), Date("Vystaveno"),     Date("DatUcPr"),
        Date("PlnenoDPH"),     Date("Splatno"),        Date("Doruceno"),      Date("Uhrazeno"),
        Date("DatVyst"),       Time("CasVyst"),        Text("O_NazevOb", 80), Text("O_Jmeno", 40),
        Text("O_Ulice", 50),   Text("O_PSC", 10),      Text("O_Misto", 40),   Text("O_Stat", 40),
        Text("O_ICO", 15),     Text("O_DIC", 20),      Text("O_Tel", 30),     Text("O_Email", 50),
        Text("ZpusobUhr", 20), Text("PredKontac", 10), Text("Cleneni", 10),   Text("Stredisko", 10),
        Text("Zakazka", 10),   Text("Cinnost", 10),    Text("Mena", 3),       Float("Kurs"),
        Long("MnozKurs"),      Text("SazbaDPH1", 6),   Text("SazbaDPH2", 6)};
    // Numbered fields continue the 39 listed above: Zaklad_0 to Zaklad_6 take positions 39 to 45.
    // This run starts at 0 and the next at 1, so Zaklad_n and DPH_n are 6 positions apart, as with
    // Zaklad_1 at 40 and DPH_1 at 46.
    for (int n = 0; n <= 6; ++n) f.push_back(Float(("Zaklad_" + std::to_string(n)).c_str()));
    for (int n = 1; n <= 6; ++n) f.push_back(Float(("DPH_" + std::to_string(n)).c_str()));
    // The closing group must follow the loops, which puts Zaokrouhl at position 52 and Poznamka
    // last at 65.
    for (TFieldDef d :
         {Float("Zaokrouhl"), Float("CelkemCM"), Float("KUhradeSDP"), Float("SumZaloha"),
          Float("SumZalohaC"), Float("Proplatit"), Float("PriUhrZbyv"), Text("UDoklad", 20),
          Bool("Dobropis"), Bool("KorekceCen"), Small("Storno"), Bool("FlagDel"),
          Text("Vystavil", 30), Memo("Poznamka")})
        f.push_back(d);
    // Two separate one-field indexes, not one combined key, so a row can be sought by Cislo alone
    // or by Doklad alone.
    return {"VFaktury", TTableLevel::tlYear, {f, {Index({"Cislo"}), Index({"Doklad"})}}};
}

// Item rows of issued invoices; Cislo is the invoice's internal number.
TCatalogTable VFaktPol() {
    // With Cislo leading the index, the rows of one invoice lie together, ordered by CisloPoloz.
    return {"VFaktPol",
            TTableLevel::tlYear,
            {{Long("Cislo"), Long("CisloPoloz"), Text("Popis", 100), Text("Zkratka", 20),
              Float("Mnozstvi"), Text("MJ", 10), Float("Cena"), Float("Sleva"), Float("SlevaZakl"),
              Float("SazbaDPH"), Small("TypCeny"), Text("PredKontac", 10), Text("Stredisko", 10),
              Text("Zakazka", 10), Long("Sklad")},
             {Index({"Cislo", "CisloPoloz"})}}};
}

// Payment rows: which document (H) is paid by which (U).
TCatalogTable Uhrady() {
    // The key starts with the paid document's type, number and year, so its payments lie together
    // in Poradi order. No index leads with the paying document.
    return {
        "Uhrady",
        TTableLevel::tlYear,
        {{Text("TypeHDokl", 2), Long("CisloHDokl"), Text("HRok", 10), Long("Poradi"),
          Bool("Prijem"), Text("TypeUDokl", 2), Long("CisloUDokl"), Text("URok", 10),
          Text("MenaVystav", 3), Text("MenaUhrady", 3), Float("KursDV"), Long("PocetDV"),
          Float("KursDU"), Long("PocetDU"), Float("Castka"), Float("CastkaVMU"), Float("Valuty")},
         {Index({"TypeHDokl", "CisloHDokl", "HRok", "Poradi"})}}};
}

// Bank and cash books share their layout but for the book's own account field.
TCatalogTable Book(const char* name, TFieldDef account) {
    // The account field goes in at position 11 in both books, so the shared fields have equal
    // positions in BankKnih and PoklKnih.
    return {name,
            TTableLevel::tlYear,
            {{Long("Cislo"), Text("Doklad", 20), Date("DatUcPr"), Date("Vystaveno"), Bool("Vydej"),
              Float("Celkem"), Text("Mena", 3), Text("Popis", 100), Text("VarSymbol", 20),
              Text("KonstSym", 4), Text("SpecSym", 10), account, Text("NazevOb", 80),
              Text("PredKontac", 10), Text("Stredisko", 10)},
             {Index({"Cislo"}), Index({"Doklad"})}}};
}

// Internal documents (the mutual offsets create them).
TCatalogTable IntDokl() {
    return {
        "IntDokl",
        TTableLevel::tlYear,
        {{Long("Cislo"), Text("Doklad", 20), Text("DRada", 10), Long("DCislo"), Text("TypDokl", 10),
          Text("Popis", 100), Text("PrKont", 10), Text("Cleneni", 10), Text("Stred", 10),
          Text("Zakazka", 10), Text("Cinnost", 10), Date("DatUcPr"), Date("DatPln"), Date("DatPor"),
          Time("TimPor"), Text("ZSazba", 6), Text("SSazba", 6), Float("Celkem"), Bool("FlagDel")},
         {Index({"Cislo"}), Index({"Doklad"})}}};
}

// Accounting document types; type 7 is the internal document.
TCatalogTable UcDokTyp() {
    return {"UcDokTyp",
            TTableLevel::tlYear,
            {{Small("Typ       "), Text("Zkratka   ", 10), Text("Nazev     ", 50),
              Text("Popis     ", 100), Text("CisRada   ", 10), Text("Predkontac", 10),
              Text("Cleneni   ", 10), Text("Stredisko ", 10), Text("Zakazka   ", 10),
              Text("Cinnost   ", 10)},
             {Index({"Typ       ", "Zkratka   "})}}};
}

// Accounting journal: several rows per document, found by the document number.
TCatalogTable UcDenik() {
    // The only index is on Doklad, whose value repeats across a document's rows, so a seek finds a
    // group rather than a single row.
    return {"UcDenik",
            TTableLevel::tlYear,
            {{Long("Cislo"), Text("Doklad", 20), Date("Datum"), Text("TypDokl", 2),
              Text("Popis", 100), Text("UcetMD", 10), Text("UcetD", 10), Float("Castka"),
              Text("Stredisko", 10), Text("Zakazka", 10), Bool("Del")},
             {Index({"Doklad"})}}};
}

// Number series; Rada is both the code and the number prefix (with year placeholders).
TCatalogTable CisRady() {
    return {"CisRady",
            TTableLevel::tlYear,
            {{Text("Rada", 10), Text("Nazev", 50), Long("Cislo"), Bool("Nuly"), Small("PocetMist"),
              Bool("VF"), Bool("PF"), Bool("ID"), Bool("BV"), Bool("PD")},
             {Index({"Rada"})}}};
}

// Numbers outside a series' sequence: freed (Nenab false) or barred (Nenab true).
TCatalogTable VolneCis() {
    // Nenab stands before Cislo in the key, which keeps the freed and the barred numbers of a
    // series apart, each group in number order.
    return {
        "VolneCis",
        TTableLevel::tlYear,
        {{Text("Rada", 10), Bool("Nenab"), Long("Cislo")}, {Index({"Rada", "Nenab", "Cislo"})}}};
}

// The four agenda tables come first, as CatalogTables promises; a new one belongs above Rok.
std::vector<TCatalogTable> BuildCatalog() {
    return {ConfigTable("Agenda", TTableLevel::tlAgenda),
            RelLinks(),
            SkSezSkl(),
            ObjTypy(),
            ConfigTable("Rok", TTableLevel::tlYear),
            VFaktury(),
            VFaktPol(),
            Uhrady(),
            Book("BankKnih", Text("BankUcet", 10)),
            Book("PoklKnih", Text("Pokladna", 10)),
            IntDokl(),
            UcDokTyp(),
            UcDenik(),
            CisRady(),
            VolneCis()};
}

}  // namespace

const std::vector<TCatalogTable>& CatalogTables() {
    // Initialising a local static is thread-safe in C++, so simultaneous first callers wait for
    // one build. References to the tables stay valid until the program's statics are destroyed.
    static const std::vector<TCatalogTable> catalog = BuildCatalog();
    return catalog;
}

const TCatalogTable& CatalogTable(std::string_view name) {
    // Names are compared without extension, so "vfaktury" is found and "VFaktury.dat" is not. The
    // first match wins, so two tables must not differ in ASCII case alone.
    for (const TCatalogTable& table : CatalogTables())
        if (UpperAscii(table.Name) == UpperAscii(name)) return table;
    throw Exception("Tabulka '" + std::string(name) + "' není v katalogu");
}

// In ObjTypy "Zkratka" gives -1 and the name padded to ten characters gives 1. TMoneyTable puts
// _RECNO_ ahead of the engine's fields, so position i here is definition i + 1 there.
int CatalogFieldIndex(const TTableDef& def, std::string_view field) {
    for (size_t i = 0; i < def.Fields.size(); ++i)
        if (def.Fields[i].Name == field) return static_cast<int>(i);
    return -1;
}
