// Commands of the corrections of issued invoices: the pre-posting code and open amounts
// (oprava-faktury), the variable symbols (oprava-vs-faktury) and the write-off of small
// remainders (korekce-faktury). Each fills the operation's parameter record from its options,
// runs the operation's check (the window's refusals, with its messages), then the operation.

#include <cstdint>
#include <optional>
#include <string>

#include "base/AuxProj.h"
#include "cli/ChangesOutput.h"
#include "cli/Cli.h"
#include "cli/InvoiceOptions.h"
#include "cli/LimitOption.h"
#include "ops/KorekceFaktury.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/OpravaFaktury.h"
#include "ops/OpravaVSFaktury.h"

namespace {

// Takes the list by value and returns the extended copy, so the shared kInvoiceOptions and
// kInvoiceFlags stay unchanged for the other commands.
std::vector<std::string> With(std::vector<std::string> list, const std::string& extra) {
    list.push_back(extra);
    return list;
}

// The new code and --zaokrouhleni are independent of each other here; whether a combination makes
// sense is left to CheckOpravaFaktury.
void OpravaFaktury(TCliContext& context) {
    TCliArgs args(context.Args, WithChanges(With(kInvoiceOptions, "--zmena-predkontace")),
                  With(kInvoiceFlags, "--zaokrouhleni"));
    args.RequirePositional(0);
    // The code change is asked for by giving the option; a blank code is the check's refusal.
    const std::optional<std::string> code = args.Value("--zmena-predkontace");
    // Designated initialisers must follow the order in which the record declares its fields.
    TOpravaDobropisuData data{.Filter = FilterFromArgs(args),
                              .ZmenaPredkontace = code.has_value(),
                              .NovaPredkontace = code.value_or(""),
                              .Zaokrouhleni = args.Flag("--zaokrouhleni")};
    // Runs before RunOnAgenda, so a refused record ends the command before the operation starts.
    CheckOpravaFaktury(data);
    // The lambda borrows `data` by reference, so it must be called before this function returns.
    // The change list's path is passed along as given, none without --changes.
    RunOnAgenda(
        context, args.Flag("--test"), TReportMode::rmLines,
        [&](TMoneyS3Agenda& agenda) { agenda.OpravaFaktury(data.Filter, data); },
        TLocationNeed::lnYear, args.Value(kChangesOption));
}

// Has no options beyond the common invoice ones, so the filter is the whole input; the operation
// receives no other setting.
void OpravaVSFaktury(TCliContext& context) {
    TCliArgs args(context.Args, WithChanges(kInvoiceOptions), kInvoiceFlags);
    args.RequirePositional(0);
    TOpravaVSFakturyData data{FilterFromArgs(args)};
    CheckOpravaVSFaktury(data);
    RunOnAgenda(
        context, args.Flag("--test"), TReportMode::rmLines,
        [&](TMoneyS3Agenda& agenda) { agenda.OpravaVSFaktury(data.Filter); }, TLocationNeed::lnYear,
        args.Value(kChangesOption));
}

// --limit is added to the value options, so it needs a value; without that entry TCliArgs would
// refuse it as unknown.
void KorekceFaktury(TCliContext& context) {
    TCliArgs args(context.Args, WithChanges(With(kInvoiceOptions, "--limit")), kInvoiceFlags);
    args.RequirePositional(0);
    // Filter and limit are both read before the check, so a malformed option is reported ahead of
    // the check's own refusals.
    TKorekceFakturyData data{.Filter = FilterFromArgs(args), .Limit = LimitFromArgs(args)};
    CheckKorekceFaktury(data);
    RunOnAgenda(
        context, args.Flag("--test"), TReportMode::rmLines,
        [&](TMoneyS3Agenda& agenda) { agenda.KorekceFaktury(data.Filter, data.Limit); },
        TLocationNeed::lnYear, args.Value(kChangesOption));
}

}  // namespace

// The synopses are help text only. An option named here must also be in the lists its function
// gives to TCliArgs, or the command refuses it.
void RegisterCorrectionCommands(TCliDispatcher& dispatcher) {
    dispatcher.Add({"oprava-faktury",
                    std::string(kInvoiceSynopsis) + " [--zmena-predkontace KÓD] [--zaokrouhleni]" +
                        kChangesSynopsis,
                    "změní předkontaci vybraných dokladů; se --zaokrouhleni převede neuhrazené "
                    "dobropisy s korekcí cen na kladnou částku k úhradě",
                    OpravaFaktury});
    dispatcher.Add({"oprava-vs-faktury", std::string(kInvoiceSynopsis) + kChangesSynopsis,
                    "přepíše variabilní symbol vybraných dokladů číslem dokladu bez prefixu "
                    "(--prefix-allow); původní symbol uloží do čísla objednávky",
                    OpravaVSFaktury});
    dispatcher.Add({"korekce-faktury",
                    std::string(kInvoiceSynopsis) + " --limit ČÁSTKA" + kChangesSynopsis,
                    "odepíše zbývající částku k úhradě menší než limit (v absolutní hodnotě) "
                    "korekcí ceny; desetinná čárka nebo tečka",
                    KorekceFaktury});
}
