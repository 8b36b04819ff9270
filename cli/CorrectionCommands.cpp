// Commands of the corrections of issued invoices: the pre-posting code and open amounts
// (oprava-faktury), the variable symbols (oprava-vs-faktury) and the write-off of small
// remainders (korekce-faktury). Each fills the operation's parameter record from its options,
// runs the operation's check (the window's refusals, with its messages), then the operation.

#include <cstdint>
#include <optional>
#include <string>

#include "base/AuxProj.h"
#include "cli/Cli.h"
#include "cli/InvoiceOptions.h"
#include "ops/KorekceFaktury.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/OpravaFaktury.h"
#include "ops/OpravaVSFaktury.h"

namespace {

// The window's limit edit holds two decimals within this bound; the command takes the same.
constexpr std::int64_t kMaxLimitCents = 99999999999;

std::vector<std::string> With(std::vector<std::string> list, const std::string& extra) {
    list.push_back(extra);
    return list;
}

void OpravaFaktury(TCliContext& context) {
    TCliArgs args(context.Args, With(kInvoiceOptions, "--zmena-predkontace"),
                  With(kInvoiceFlags, "--zaokrouhleni"));
    args.RequirePositional(0);
    // The code change is asked for by giving the option; a blank code is the check's refusal.
    const std::optional<std::string> code = args.Value("--zmena-predkontace");
    TOpravaDobropisuData data{.Filter = FilterFromArgs(args),
                              .ZmenaPredkontace = code.has_value(),
                              .NovaPredkontace = code.value_or(""),
                              .Zaokrouhleni = args.Flag("--zaokrouhleni")};
    CheckOpravaFaktury(data);
    RunOnAgenda(context, args.Flag("--test"), TReportMode::rmLines,
                [&](TMoneyS3Agenda& agenda) { agenda.OpravaFaktury(data.Filter, data); });
}

void OpravaVSFaktury(TCliContext& context) {
    TCliArgs args(context.Args, kInvoiceOptions, kInvoiceFlags);
    args.RequirePositional(0);
    TOpravaVSFakturyData data{FilterFromArgs(args)};
    CheckOpravaVSFaktury(data);
    RunOnAgenda(context, args.Flag("--test"), TReportMode::rmLines,
                [&](TMoneyS3Agenda& agenda) { agenda.OpravaVSFaktury(data.Filter); });
}

// The limit as typed: an optional sign, digits and '.' or ',' with at most two decimals, read
// exactly (the window's edit holds the same two decimals; no double in between). None: not an
// amount, or beyond the window's bound.
std::optional<Money> ParseLimit(const std::string& typed) {
    const std::string text = TrimControls(typed);
    const bool negative = !text.empty() && text[0] == '-';
    size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    std::int64_t cents = 0;
    int digits = 0;
    int decimals = -1;  // none yet: no separator seen
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if ((c == '.' || c == ',') && decimals < 0) {
            decimals = 0;
        } else if (c >= '0' && c <= '9') {
            if (decimals >= 2) return std::nullopt;
            if (decimals >= 0) ++decimals;
            cents = cents * 10 + (c - '0');
            if (cents > kMaxLimitCents) return std::nullopt;
            ++digits;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0) return std::nullopt;
    for (int d = decimals < 0 ? 0 : decimals; d < 2; ++d) cents *= 10;
    if (cents > kMaxLimitCents) return std::nullopt;
    return Money::FromRaw((negative ? -cents : cents) * (Money::kScale / 100));
}

void KorekceFaktury(TCliContext& context) {
    TCliArgs args(context.Args, With(kInvoiceOptions, "--limit"), kInvoiceFlags);
    args.RequirePositional(0);
    const std::optional<std::string> typed = args.Value("--limit");
    if (!typed) throw ECliUsage("Chybí volba --limit");
    const std::optional<Money> limit = ParseLimit(*typed);
    if (!limit)
        throw ECliUsage("Volba --limit čeká částku s nejvýše dvěma desetinnými místy, ne \"" +
                        *typed + "\"");
    TKorekceFakturyData data{.Filter = FilterFromArgs(args), .Limit = *limit};
    CheckKorekceFaktury(data);
    RunOnAgenda(context, args.Flag("--test"), TReportMode::rmLines,
                [&](TMoneyS3Agenda& agenda) { agenda.KorekceFaktury(data.Filter, data.Limit); });
}

}  // namespace

void RegisterCorrectionCommands(TCliDispatcher& dispatcher) {
    dispatcher.Add({"oprava-faktury",
                    std::string(kInvoiceSynopsis) + " [--zmena-predkontace KÓD] [--zaokrouhleni]",
                    "změní předkontaci vybraných dokladů; se --zaokrouhleni převede neuhrazené "
                    "dobropisy s korekcí cen na kladnou částku k úhradě",
                    OpravaFaktury});
    dispatcher.Add({"oprava-vs-faktury", kInvoiceSynopsis,
                    "přepíše variabilní symbol vybraných dokladů číslem dokladu bez prefixu "
                    "(--prefix-allow); původní symbol uloží do čísla objednávky",
                    OpravaVSFaktury});
    dispatcher.Add({"korekce-faktury", std::string(kInvoiceSynopsis) + " --limit ČÁSTKA",
                    "odepíše zbývající částku k úhradě menší než limit (v absolutní hodnotě) "
                    "korekcí ceny; desetinná čárka nebo tečka",
                    KorekceFaktury});
}
