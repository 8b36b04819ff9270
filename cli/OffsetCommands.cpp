// The command of the mutual offset of invoices and their credit notes (vzajemne-zapocty). It
// fills the operation's parameter record from its options, runs the operation's check (the
// window's refusals, with its messages), then the operation.

#include <optional>
#include <string>

#include "base/DateTime.h"
#include "cli/Cli.h"
#include "cli/InvoiceOptions.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/VzajemneZapocty.h"

namespace {

std::vector<std::string> With(std::vector<std::string> list,
                              std::initializer_list<const char*> extra) {
    list.insert(list.end(), extra.begin(), extra.end());
    return list;
}

// A date typed as RRRR-MM-DD; none when the text is not a date of the calendar.
std::optional<TDateTime> ParseIsoDate(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    int parts[3] = {0, 0, 0};
    const size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p) {
        for (size_t i = starts[p]; i < starts[p] + lengths[p]; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            parts[p] = parts[p] * 10 + (text[i] - '0');
        }
    }
    TDateTime date = 0;
    if (!TryEncodeDate(parts[0], parts[1], parts[2], date)) return std::nullopt;
    return date;
}

void VzajemneZapocty(TCliContext& context) {
    TCliArgs args(context.Args, With(kInvoiceOptions, {"--typ", "--datum"}), kInvoiceFlags);
    args.RequirePositional(0);
    // A missing type or date is the check's refusal, as in the window.
    TVzajemneZapoctyData data{.Filter = FilterFromArgs(args),
                              .TypDokladu = args.Value("--typ").value_or("")};
    if (const std::optional<std::string> typed = args.Value("--datum")) {
        const std::optional<TDateTime> date = ParseIsoDate(*typed);
        if (!date)
            throw ECliUsage("Volba --datum čeká datum ve tvaru RRRR-MM-DD, ne \"" + *typed + "\"");
        data.Datum = *date;
    }
    CheckVzajemneZapocty(data);
    RunOnAgenda(context, args.Flag("--test"), TReportMode::rmLines, [&](TMoneyS3Agenda& agenda) {
        agenda.VzajemneZapocty(data.Filter, data.TypDokladu, data.Datum);
    });
}

}  // namespace

void RegisterOffsetCommands(TCliDispatcher& dispatcher) {
    dispatcher.Add({"vzajemne-zapocty",
                    std::string(kInvoiceSynopsis) + " --typ KÓD --datum RRRR-MM-DD",
                    "vzájemně započte nehrazené faktury s jejich nehrazenými dobropisy interním "
                    "dokladem typu KÓD (typ 7) s účetním datem; doklady v cizí měně vynechá",
                    VzajemneZapocty});
}
