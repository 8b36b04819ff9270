// Commands that issue documents for invoices: the credit notes (vystaveni-dobropisu). The options
// fill the operation's parameter record, the window's check refuses what the page refuses (with
// its messages, status 1), then the operation runs with its report line by line.

#include <optional>
#include <string>

#include "base/DateTime.h"
#include "cli/ChangesOutput.h"
#include "cli/Cli.h"
#include "cli/InvoiceOptions.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/VystaveniDobropisu.h"

namespace {

void VystaveniDobropisu(TCliContext& context) {
    TCliArgs args(context.Args, WithChanges(InvoiceOptionsWith({"--rada", "--datum"})),
                  kInvoiceFlags);
    args.RequirePositional(0);
    TVystaveniDobropisuData data{.Filter = FilterFromArgs(args),
                                 .CiselnaRada = args.Value("--rada").value_or("")};
    // A missing date is the check's refusal, as on the page; a malformed one is a usage error.
    data.Datum = DateFromArgs(args, "--datum");
    CheckVystaveniDobropisu(data);
    RunOnAgenda(
        context, args.Flag("--test"), TReportMode::rmLines,
        [&](TMoneyS3Agenda& agenda) {
            agenda.VystaveniDobropisu(data.Filter, data.CiselnaRada, data.Datum);
        },
        TLocationNeed::lnYear, args.Value(kChangesOption));
}

}  // namespace

void RegisterCreditNoteCommands(TCliDispatcher& dispatcher) {
    dispatcher.Add(
        {"vystaveni-dobropisu",
         std::string(kInvoiceSynopsis) + " --rada KÓD --datum RRRR-MM-DD" + kChangesSynopsis,
         "vystaví k vybraným fakturám dobropisy s čísly z řady KÓD a účetním datem "
         "(položky a vazba na fakturu); faktury, které dobropis už mají, vynechá",
         VystaveniDobropisu});
}
