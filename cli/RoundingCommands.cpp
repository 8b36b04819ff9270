// The rounding of issued documents against their payments (zaokrouhleni-faktur): fills the
// operation's parameter record from its options, runs the operation's check, then the operation.

#include <string>
#include <vector>

#include "cli/ChangesOutput.h"
#include "cli/Cli.h"
#include "cli/InvoiceOptions.h"
#include "cli/LimitOption.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/ZaokrouhleniFaktur.h"

namespace {

void ZaokrouhleniFaktur(TCliContext& context) {
    // The shared list is copied first because --limit belongs to this command alone; pushing into
    // kInvoiceOptions itself would change the options for its other users.
    std::vector<std::string> options = kInvoiceOptions;
    options.push_back("--limit");
    TCliArgs args(context.Args, WithChanges(options), kInvoiceFlags);
    args.RequirePositional(0);
    // Members of a braced list are initialized in order, so the filter options are read before the
    // limit, and a throw from the first leaves the second unread.
    TZaokrouhleniFakturData data{.Filter = FilterFromArgs(args), .Limit = LimitFromArgs(args)};
    // Checked before RunOnAgenda, so when the check throws, the operation has not started.
    CheckZaokrouhleniFaktur(data);
    // The lambda holds data by reference, so it has to be called before this function returns.
    RunOnAgenda(
        context, args.Flag("--test"), TReportMode::rmLines,
        [&](TMoneyS3Agenda& agenda) { agenda.ZaokrouhleniFaktur(data.Filter, data.Limit); },
        TLocationNeed::lnYear, args.Value(kChangesOption));
}

}  // namespace

void RegisterRoundingCommands(TCliDispatcher& dispatcher) {
    dispatcher.Add({"zaokrouhleni-faktur",
                    std::string(kInvoiceSynopsis) + " --limit ČÁSTKA" + kChangesSynopsis,
                    "zaokrouhlí vybrané doklady bez úhrad na celé koruny a doklady s jednou "
                    "bankovní nebo pokladní úhradou na uhrazenou částku (i s úhradou), je-li "
                    "korekce menší než limit; větší rozdíly vypíše; desetinná čárka nebo tečka",
                    ZaokrouhleniFaktur});
}
