// Commands on one table file: its fields and indexes, and its rows as CSV text (base/Csv.h) in
// the forms that the record change reads back (ops/FieldCsv.h).

#include <filesystem>
#include <memory>
#include <ostream>

#include "base/AuxProj.h"
#include "base/Csv.h"
#include "base/Paths.h"
#include "base/Text.h"
#include "cli/Cli.h"
#include "cli/Location.h"
#include "contract/mon2kdbe_TLB.h"
#include "money/Catalog.h"
#include "money/DBMoney.h"
#include "money/MoneyS3Helper.h"
#include "ops/FieldCsv.h"

namespace fs = std::filesystem;

namespace {

// Compares names without regard to case, and the first match decides. A name missing from the
// catalog gives false, so TableFile then treats it like a table of the year.
bool IsAgendaTable(const std::string& name) {
    for (const TCatalogTable& table : CatalogTables())
        if (SameText(table.Name, name)) return table.Level == TTableLevel::tlAgenda;
    return false;
}

// A table file as given, found without regard to case; or, for a bare table name such as
// VFaktury, that table of the configured agenda and year (agenda tables of the agenda folder).
std::string TableFile(const TCliContext& context, const std::string& argument) {
    // With the error code passed in, is_regular_file returns false on a failure instead of
    // throwing, and the search goes on to the table name.
    std::error_code ec;
    fs::path given = ResolvePathCase(argument);
    // An existing file wins over a table name: a file called VFaktury in the current folder is
    // used before the configured table of that name.
    if (fs::is_regular_file(given, ec)) return given.string();
    // A slash marks the argument as a path, so a mistyped path ends in the error below and is
    // never looked up in the agenda.
    if (argument.find('/') == std::string::npos) {
        // The empty year stands for the agenda level twice: in the location that is required and
        // in the folder asked of the helper.
        std::string year = IsAgendaTable(argument) ? "" : context.Year;
        RequireLocation(context, year.empty() ? TLocationNeed::lnAgenda : TLocationNeed::lnYear);
        TMoneyS3Helper helper(context.RootDirectory);
        // VFaktury becomes VFaktury.dat, while a name that already has a dot keeps its own
        // extension.
        std::string name = argument.find('.') == std::string::npos ? argument + ".dat" : argument;
        fs::path file = ResolvePathCase(helper.FolderPath(context.Agenda, year) + name);
        if (fs::is_regular_file(file, ec)) return file.string();
        ProjError("Tabulka \"" + file.string() + "\" neexistuje");
    }
    ProjError("Soubor \"" + argument + "\" neexistuje");
}

void Info(TCliContext& context) {
    TCliArgs args(context.Args, {});
    args.RequirePositional(1);
    std::string file = TableFile(context, args.Positional()[0]);
    std::shared_ptr<IBFTable7> table = CoBFTable::Create();
    table->SetTablePath(file);
    // Activation comes before the guard below, so a throw here skips the deactivation. The guard
    // is declared after the shared pointer and goes first, while the table object still exists.
    table->ActivateTable(Variant(file));
    // Deactivated on every path, also when a metadata call fails.
    std::unique_ptr<IBFTable7, void (*)(IBFTable7*)> active(table.get(), [](IBFTable7* t) {
        // The deleter only closes the table; the memory stays with the shared pointer, so nothing
        // is deleted here.
        t->PrepareDeactivate(0);
        t->DeactivateTable();
    });
    std::ostream& out = context.Out;
    out << "Tabulka: " << file << "\n";
    out << "Řádků: " << table->GetRowCount() << "\n";
    int fields = table->GetFieldCount();
    out << "Pole (" << fields << "):\n";
    // Kept for the index list below, which refers to fields by their position in this order.
    std::vector<std::string> names;
    for (int i = 0; i < fields; ++i) {
        names.push_back(table->GetFieldName(i));
        out << names.back() << ";" << table->GetFieldType(i) << ";" << table->GetFieldSize(i)
            << "\n";
    }
    int indexes = table->GetIndexCount();
    out << "Indexy (" << indexes << "):\n";
    for (int i = 0; i < indexes; ++i) {
        std::string line;
        // Each byte of the returned string is a field position counted from 0: bytes 0 and 2 over
        // fields A, B, C print A;C. Read as unsigned, a byte above 127 does not turn negative.
        for (unsigned char field : table->GetIndexFields(i)) {
            if (!line.empty()) line += ';';
            // A position beyond the field list prints a question mark instead of reading past the
            // end of names.
            line += field < names.size() ? names[field] : "?";
        }
        out << line << "\n";
    }
}

void Dump(TCliContext& context) {
    TCliArgs args(context.Args, {"--index", "--range"});
    args.RequirePositional(1);
    std::optional<std::string> index = args.Value("--index");
    std::optional<std::string> range = args.Value("--range");
    // The range gives values for the leading fields of an index, so without one there is nothing
    // to match them to. Refused before the table is opened.
    if (range && !index) throw ECliUsage("Volba --range potřebuje --index");
    TMoneyTable table;
    table.SetFileName(TableFile(context, args.Positional()[0]));
    table.SetReadOnly(true);
    if (index) table.SetIndexFieldNames(*index);
    table.Open();
    if (range) {
        TKeyValues values;
        // The option is parsed as one CSV record, so a quoted value may itself contain the
        // separator.
        for (const std::string& value : ReadCsvRecord(*range)) values.emplace_back(value);
        // The same values serve as lower and upper bound, which leaves the rows equal to them:
        // with an index on A;B, the range 5 keeps the rows where A is 5, whatever B holds.
        table.SetKeyRange(values, values);
        // Puts the cursor on the first row of the range, since the loop below starts from wherever
        // the cursor stands.
        table.First();
    }
    // Field 0 is the row number the dataset adds; the table's own fields follow.
    TCsvWriter writer(context.Out);
    std::vector<std::string> cells;
    // The header row also gives cells its size. With a FieldTotal of 4 it holds three names, and
    // the loop below overwrites them in place, field 1 into cells[0]. An empty table still gets
    // its header.
    for (int i = 1; i < table.FieldTotal(); ++i) cells.push_back(table.FieldAt(i).Name());
    writer.WriteRow(cells);
    for (; !table.Eof(); table.Next()) {
        for (int i = 1; i < table.FieldTotal(); ++i)
            cells[static_cast<size_t>(i - 1)] = FieldCsvText(table.FieldAt(i));
        writer.WriteRow(cells);
    }
}

}  // namespace

void RegisterTableCommands(TCliDispatcher& dispatcher) {
    dispatcher.Add({"table info", "SOUBOR",
                    "vypíše pole (název;typ;velikost) a indexy tabulky; SOUBOR je cesta k "
                    "souboru nebo název tabulky nastavené agendy a roku",
                    Info});
    // SOUBOR takes the same forms here as in table info, because both commands resolve it through
    // TableFile.
    dispatcher.Add(
        {"table dump", "SOUBOR [--index POLE;...] [--range HODNOTY;...]",
         "vypíše řádky tabulky jako CSV (RFC 4180, oddělovač ';'): hodnota se středníkem, "
         "uvozovkami, koncem řádku nebo mezerou na kraji je v uvozovkách, uvozovky "
         "zdvojené; první řádek názvy polí; zmena-zaznamu výpis načte zpět beze změny (s "
         "--range jen řádky, jejichž první pole indexu mají tyto hodnoty)",
         Dump});
}
