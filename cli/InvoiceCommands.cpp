// Commands of the export and the deletion of issued invoices. Each fills the operation's
// parameter record from its options, runs the operation's check, then the operation.

#include <unistd.h>

#include <iostream>

#include "base/AuxProj.h"
#include "base/Regional.h"
#include "cli/ChangesOutput.h"
#include "cli/Cli.h"
#include "cli/ExportOutput.h"
#include "cli/InvoiceOptions.h"
#include "ops/ExportFaktur.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/VymazaniFaktur.h"

namespace {

// The regional settings for the run, the decimal separator taken from --decimal when given;
// the previous settings come back afterwards.
class TDecimalScope {
public:
    // FSaved is filled before the option is checked, so a refused separator throws with the
    // regional settings still untouched; the destructor does not run then and has nothing to undo.
    // Without --decimal nothing is set.
    explicit TDecimalScope(const std::optional<std::string>& decimal) : FSaved(Regional()) {
        if (!decimal) return;
        if (*decimal != "," && *decimal != ".")
            throw ECliUsage("Volba --decimal čeká \",\" nebo \".\", ne \"" + *decimal + "\"");
        TRegionalSettings settings = FSaved;
        settings.DecimalSeparator = (*decimal)[0];
        SetRegional(settings);
    }
    // Runs on an exception too, so a failed export does not leave its separator behind for later
    // code in the process.
    ~TDecimalScope() { SetRegional(FSaved); }
    TDecimalScope(const TDecimalScope&) = delete;
    TDecimalScope& operator=(const TDecimalScope&) = delete;

private:
    TRegionalSettings FSaved;
};

std::vector<std::string> ExportOptions() {
    std::vector<std::string> options = kInvoiceOptions;
    options.insert(options.end(), {"--output", "--decimal"});
    return options;
}

std::vector<std::string> ExportFlags() {
    std::vector<std::string> flags = kInvoiceFlags;
    flags.insert(flags.end(), {"--bom", "--crlf"});
    return flags;
}

void ExportFaktur(TCliContext& context) {
    TCliArgs args(context.Args, ExportOptions(), ExportFlags());
    args.RequirePositional(0);
    // Lives to the end of the function, so the chosen separator holds through the run and
    // output.Finish().
    TDecimalScope decimal(args.Value("--decimal"));
    TExportFakturData data{FilterFromArgs(args)};
    CheckExportFaktur(data);
    const std::optional<std::string> file = args.Value("--output");
    // An option given as an empty string is present but names nothing, so it is refused before any
    // output is set up.
    if (file && file->empty()) throw ECliUsage("Volbě --output chybí název souboru");
    // Nothing is created before the data location is known to exist.
    RequireLocation(context, TLocationNeed::lnYear);
    TCsvWriteOptions csv;
    csv.Bom = args.Flag("--bom");
    csv.LineEnd = args.Flag("--crlf") ? "\r\n" : "\n";
    TExportOutput output(context.Out, context.Err, file, csv);
    // The same context with only the report stream exchanged: RunOnAgenda writes its report to the
    // context's Out, which here has to be the stream the output chose.
    TCliContext exportContext{output.Report(),       context.Err,          context.Args,
                              context.RootDirectory, context.Agenda,       context.Year,
                              context.RootOption,    context.AgendaOption, context.YearOption,
                              context.Progress};
    const TExportRows rows = output.Rows();
    RunOnAgenda(exportContext, args.Flag("--test"), TReportMode::rmBlocks,
                [&](TMoneyS3Agenda& agenda) { agenda.ExportFaktur(data.Filter, rows); });
    // Reached only when the run completes: an error or a cancelled run leaves RunOnAgenda by an
    // exception and skips it.
    output.Finish();
}

// A real deletion needs the confirmation word: from --confirm, else typed on the terminal.
void RequireConfirmation(TCliContext& context, const TCliArgs& args, bool listFromStdin) {
    std::string typed;
    // --confirm is taken even on a terminal, and a wrong word there is refused without asking
    // again.
    if (auto confirm = args.Value("--confirm")) {
        typed = *confirm;
    } else if (!listFromStdin && isatty(STDIN_FILENO)) {
        // The prompt goes to the error stream to keep it out of the report, and is flushed because
        // no line end follows it.
        context.Err << "Napište \"" << kVymazaniConfirmWord << "\": " << std::flush;
        std::getline(std::cin, typed);
    } else {
        // With the list on standard input a typed answer would be taken from the list's own lines,
        // and without a terminal nobody can be asked, so only --confirm remains.
        ProjError(std::string("Skutečné vymazání vyžaduje potvrzení: --confirm ") +
                  kVymazaniConfirmWord);
    }
    // Compared byte for byte: another letter case or a trailing space refuses.
    if (typed != kVymazaniConfirmWord) ProjError("Vymazání nepotvrzeno");
}

void VymazaniFaktur(TCliContext& context) {
    std::vector<std::string> options = kInvoiceOptions;
    options.push_back("--confirm");
    TCliArgs args(context.Args, WithChanges(options), kInvoiceFlags);
    args.RequirePositional(0);
    const bool test = args.Flag("--test");
    // Comes before FilterFromArgs, which reads the list and with "--list -" uses up standard
    // input. A missing --list compares unequal to "-".
    if (!test) RequireConfirmation(context, args, args.Value("--list") == "-");
    TVymazaniFakturData data{FilterFromArgs(args)};
    CheckVymazaniFaktur(data);
    // lnYear is the default, spelled out only because the --changes value comes after it.
    RunOnAgenda(
        context, test, TReportMode::rmLines,
        [&](TMoneyS3Agenda& agenda) { agenda.VymazaniFaktur(data.Filter); }, TLocationNeed::lnYear,
        args.Value(kChangesOption));
}

}  // namespace

void RegisterInvoiceCommands(TCliDispatcher& dispatcher) {
    dispatcher.Add(
        {"export-faktur",
         std::string(kInvoiceSynopsis) + " [--output SOUBOR|-] [--decimal ,|.] [--bom] [--crlf]",
         "vypíše vybrané vydané faktury jako řádky oddělené středníkem; --output "
         "SOUBOR zapíše do souboru (- na standardní výstup) jen data jako CSV (RFC "
         "4180, oddělovač ';', text se středníkem, uvozovkami nebo koncem řádku v "
         "uvozovkách; hlášení a souhrn jdou na standardní chybový výstup), --decimal "
         "určí desetinný oddělovač místo národního nastavení, --bom zapíše na "
         "začátek značku BOM (UTF-8) pro tabulkové kalkulátory, --crlf ukončí "
         "řádky souboru CR LF",
         ExportFaktur});
    dispatcher.Add({"vymazani-faktur",
                    std::string(kInvoiceSynopsis) + " [--confirm VYMAZAT]" + kChangesSynopsis,
                    "označí vybrané vydané faktury a jejich řádky účetního deníku jako vymazané",
                    VymazaniFaktur});
}
