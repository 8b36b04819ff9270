// The command of the mutual offset of invoices and their credit notes (vzajemne-zapocty). It
// fills the operation's parameter record from its options, runs the operation's check (the
// window's refusals, with its messages), then the operation.

#include <optional>
#include <string>

#include "base/DateTime.h"
#include "cli/ChangesOutput.h"
#include "cli/Cli.h"
#include "cli/InvoiceOptions.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/VzajemneZapocty.h"

namespace {

void VzajemneZapocty(TCliContext& context) {
    TCliArgs args(context.Args, WithChanges(InvoiceOptionsWith({"--typ", "--datum"})),
                  kInvoiceFlags);
    args.RequirePositional(0);
    // A missing type or date is the check's refusal, as in the window.
    TVzajemneZapoctyData data{.Filter = FilterFromArgs(args),
                              .TypDokladu = args.Value("--typ").value_or("")};
    data.Datum = DateFromArgs(args, "--datum");
    CheckVzajemneZapocty(data);
    RunOnAgenda(
        context, args.Flag("--test"), TReportMode::rmLines,
        [&](TMoneyS3Agenda& agenda) {
            agenda.VzajemneZapocty(data.Filter, data.TypDokladu, data.Datum);
        },
        TLocationNeed::lnYear, args.Value(kChangesOption));
}

}  // namespace

void RegisterOffsetCommands(TCliDispatcher& dispatcher) {
    dispatcher.Add(
        {"vzajemne-zapocty",
         std::string(kInvoiceSynopsis) + " --typ KÓD --datum RRRR-MM-DD" + kChangesSynopsis,
         "vzájemně započte nehrazené faktury s jejich nehrazenými dobropisy interním "
         "dokladem typu KÓD (typ 7) s účetním datem; doklady v cizí měně vynechá",
         VzajemneZapocty});
}
