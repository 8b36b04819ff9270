// The record change from CSV data on the command line: the text that a user pastes into the
// window's grid comes from a file or standard input, and the same check and operation run on it.

#include <sys/stat.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "base/AuxProj.h"
#include "cli/ChangesOutput.h"
#include "cli/Cli.h"
#include "cli/InvoiceOptions.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/ZmenaZaznamu.h"

namespace {

// The whole content of a data file, as bytes: the CSV reader decides its encoding.
std::string ReadDataText(std::istream& in, const std::string& name) {
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) ProjError("Data " + name + " nelze dočíst do konce");
    return text.str();
}

// The data from the file `path` (a file or a pipe; a folder or a device is refused), or from
// standard input for "-".
std::string ReadDataFile(const std::string& path) {
    if (path == "-") return ReadDataText(std::cin, "ze standardního vstupu");
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) ProjError("Soubor s daty nelze číst: " + path);
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode))
        ProjError("Soubor s daty není soubor: " + path);
    std::ifstream in(path, std::ios::binary);
    if (!in) ProjError("Soubor s daty nelze číst: " + path);
    return ReadDataText(in, "ze souboru " + path);
}

void ZmenaZaznamu(TCliContext& context) {
    TCliArgs args(context.Args, {"--klicu", kChangesOption}, {"--test", "--rok"});
    if (args.Positional().empty()) throw ECliUsage("Chybí název tabulky");
    if (args.Positional().size() > 2)
        throw ECliUsage("Nadbytečný argument " + args.Positional()[2]);
    const std::optional<long long> keys = args.Number("--klicu", 1, 10);
    if (!keys) throw ECliUsage("Chybí volba --klicu (počet polí primárního klíče)");

    TZmenaZaznamuData data;
    data.Tabulka = args.Positional()[0];
    data.Rok = args.Flag("--rok");
    data.PocetPK = static_cast<int>(*keys);
    const std::string file = args.Positional().size() > 1 ? args.Positional()[1] : "-";
    const TCsvTable table = ReadCsvTable(ReadDataFile(file));
    data.Columns = CsvColumns(table);
    data.Lines = table.Lines;
    CheckZmenaZaznamu(data);
    RunOnAgenda(
        context, args.Flag("--test"), TReportMode::rmLines,
        [&](TMoneyS3Agenda& agenda) {
            agenda.ZmenaZaznamu(data.Tabulka, data.Rok, data.KeyColumns, data.ValueColumns,
                                data.Lines);
        },
        data.Rok ? TLocationNeed::lnYear : TLocationNeed::lnAgenda, args.Value(kChangesOption));
}

}  // namespace

void RegisterRecordCommands(TCliDispatcher& dispatcher) {
    dispatcher.Add(
        {"zmena-zaznamu",
         std::string("TABULKA --klicu N [--rok] [--test]") + kChangesSynopsis + " [SOUBOR|-]",
         "změní záznamy tabulky podle dat CSV (první řádek názvy polí, prvních N "
         "sloupců klíč; oddělovač ';' nebo tabulátor podle prvního řádku, hodnoty "
         "v uvozovkách dle RFC 4180; --rok: tabulka pracovního roku, jinak tabulka "
         "agendy)",
         ZmenaZaznamu});
}
