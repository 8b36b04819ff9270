// Commands that issue documents for invoices: the credit notes (vystaveni-dobropisu). The options
// fill the operation's parameter record, the window's check refuses what the page refuses (with
// its messages, status 1), then the operation runs with its report line by line.

#include <cctype>
#include <optional>
#include <string>

#include "base/DateTime.h"
#include "cli/Cli.h"
#include "cli/InvoiceOptions.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/VystaveniDobropisu.h"

namespace {

std::vector<std::string> With(std::vector<std::string> list,
                              std::initializer_list<const char*> extra) {
    list.insert(list.end(), extra.begin(), extra.end());
    return list;
}

// A date written RRRR-MM-DD (exactly these digits, a day that exists); none otherwise.
std::optional<TDateTime> ParseIsoDate(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    TDateTime date = 0;
    if (!TryEncodeDate(std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)),
                       std::stoi(text.substr(8, 2)), date))
        return std::nullopt;
    return date;
}

void VystaveniDobropisu(TCliContext& context) {
    TCliArgs args(context.Args, With(kInvoiceOptions, {"--rada", "--datum"}), kInvoiceFlags);
    args.RequirePositional(0);
    TVystaveniDobropisuData data{.Filter = FilterFromArgs(args),
                                 .CiselnaRada = args.Value("--rada").value_or("")};
    // A missing date is the check's refusal, as on the page; a malformed one is a usage error.
    if (const std::optional<std::string> typed = args.Value("--datum")) {
        const std::optional<TDateTime> date = ParseIsoDate(*typed);
        if (!date) throw ECliUsage("Volba --datum čeká datum RRRR-MM-DD, ne \"" + *typed + "\"");
        data.Datum = *date;
    }
    CheckVystaveniDobropisu(data);
    RunOnAgenda(context, args.Flag("--test"), TReportMode::rmLines, [&](TMoneyS3Agenda& agenda) {
        agenda.VystaveniDobropisu(data.Filter, data.CiselnaRada, data.Datum);
    });
}

}  // namespace

void RegisterCreditNoteCommands(TCliDispatcher& dispatcher) {
    dispatcher.Add({"vystaveni-dobropisu",
                    std::string(kInvoiceSynopsis) + " --rada KÓD --datum RRRR-MM-DD",
                    "vystaví k vybraným fakturám dobropisy s čísly z řady KÓD a účetním datem "
                    "(položky a vazba na fakturu); faktury, které dobropis už mají, vynechá",
                    VystaveniDobropisu});
}
