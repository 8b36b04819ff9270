// Commands of the export and the deletion of issued invoices. Each fills the operation's
// parameter record from its options, runs the operation's check, then the operation.

#include <unistd.h>

#include <iostream>

#include "base/AuxProj.h"
#include "cli/Cli.h"
#include "cli/InvoiceOptions.h"
#include "ops/ExportFaktur.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/VymazaniFaktur.h"

namespace {

void ExportFaktur(TCliContext& context) {
    TCliArgs args(context.Args, kInvoiceOptions, kInvoiceFlags);
    args.RequirePositional(0);
    TExportFakturData data{FilterFromArgs(args)};
    CheckExportFaktur(data);
    RunOnAgenda(context, args.Flag("--test"), TReportMode::rmBlocks,
                [&](TMoneyS3Agenda& agenda) { agenda.ExportFaktur(data.Filter); });
}

// A real deletion needs the confirmation word: from --confirm, else typed on the terminal.
void RequireConfirmation(TCliContext& context, const TCliArgs& args, bool listFromStdin) {
    std::string typed;
    if (auto confirm = args.Value("--confirm")) {
        typed = *confirm;
    } else if (!listFromStdin && isatty(STDIN_FILENO)) {
        context.Err << "Napište \"" << kVymazaniConfirmWord << "\": " << std::flush;
        std::getline(std::cin, typed);
    } else {
        ProjError(std::string("Skutečné vymazání vyžaduje potvrzení: --confirm ") +
                  kVymazaniConfirmWord);
    }
    if (typed != kVymazaniConfirmWord) ProjError("Vymazání nepotvrzeno");
}

void VymazaniFaktur(TCliContext& context) {
    std::vector<std::string> options = kInvoiceOptions;
    options.push_back("--confirm");
    TCliArgs args(context.Args, options, kInvoiceFlags);
    args.RequirePositional(0);
    const bool test = args.Flag("--test");
    if (!test) RequireConfirmation(context, args, args.Value("--list") == "-");
    TVymazaniFakturData data{FilterFromArgs(args)};
    CheckVymazaniFaktur(data);
    RunOnAgenda(context, test, TReportMode::rmLines,
                [&](TMoneyS3Agenda& agenda) { agenda.VymazaniFaktur(data.Filter); });
}

}  // namespace

void RegisterInvoiceCommands(TCliDispatcher& dispatcher) {
    dispatcher.Add({"export-faktur", kInvoiceSynopsis,
                    "vypíše vybrané vydané faktury jako řádky oddělené středníkem", ExportFaktur});
    dispatcher.Add({"vymazani-faktur", std::string(kInvoiceSynopsis) + " [--confirm VYMAZAT]",
                    "označí vybrané vydané faktury a jejich řádky účetního deníku jako vymazané",
                    VymazaniFaktur});
}
