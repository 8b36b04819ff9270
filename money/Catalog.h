#pragma once
// The table catalogue: the field and index definitions of every Money S3 table that the bulk
// operations, the settings dialog and the lookups read or write, in engine field order, with
// the further fields that a real agenda carries (customer name and address, dates, currency,
// rates), so that a generated or imported table looks like the real thing and the credit
// notes' copy-by-position has whole rows to copy.
//
// Field names are spelt exactly as the engine reports them: several tables pad their names with
// blanks to ten characters ("Typ       ", "Zkratka   ") and callers pass them so. Every index
// is one that some caller selects or seeks on; docs/catalogue.md explains the choices of types
// and sizes.
//
// Thread contract: the catalogue is built once, on first use, and is read-only afterwards; any
// thread may read it.

#include <string>
#include <string_view>
#include <vector>

#include "contract/TableDef.h"

// Where a table lives in the data tree.
enum class TTableLevel { tlAgenda, tlYear };

struct TCatalogTable {
    std::string Name;  // table name; the file is Name + ".dat" in the folder of Level
    TTableLevel Level = TTableLevel::tlYear;
    TTableDef Def;
};

// Every table of the catalogue, agenda tables first, in a fixed order.
const std::vector<TCatalogTable>& CatalogTables();

// The table of that name (compared without regard to ASCII case). Throws Exception naming the
// table when the catalogue has none.
const TCatalogTable& CatalogTable(std::string_view name);

// Position of the field in the definition's field order, or -1. Names compare exactly,
// trailing blanks included.
int CatalogFieldIndex(const TTableDef& def, std::string_view field);

// The configuration tables Agenda.DAT and Rok.DAT share this layout: Section1, Variable, Value
// with the index "Section1;Variable".
inline constexpr std::string_view kAgendaConfigTable = "Agenda";
inline constexpr std::string_view kYearConfigTable = "Rok";
