/*
 * Turns the text of --limit into a Money amount by counting whole cents in an integer;
 * LimitFromArgs makes a usage error of whatever ParseLimit refuses.
 */
#include "cli/LimitOption.h"

#include <cstdint>

#include "base/AuxProj.h"

namespace {

// The window's limit edit holds two decimals within this bound; the command takes the same.
constexpr std::int64_t kMaxLimitCents = 99999999999;

}  // namespace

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
            // Checked at every digit, so a long input is refused before cents could overflow.
            if (cents > kMaxLimitCents) return std::nullopt;
            ++digits;
        } else {
            return std::nullopt;
        }
    }
    // Refuses a bare sign or separator, while ",5" passes as 50 cents.
    if (digits == 0) return std::nullopt;
    // Pads to two decimals: "12,5" arrives as 125 and becomes 1250, "12" becomes 1200.
    for (int d = decimals < 0 ? 0 : decimals; d < 2; ++d) cents *= 10;
    // Padding can pass the bound the loop kept: 99999999999 typed without a separator grows a
    // hundredfold.
    if (cents > kMaxLimitCents) return std::nullopt;
    return Money::FromRaw((negative ? -cents : cents) * (Money::kScale / 100));
}

Money LimitFromArgs(const TCliArgs& args) {
    const std::optional<std::string> typed = args.Value("--limit");
    if (!typed) throw ECliUsage("Chybí volba --limit");
    const std::optional<Money> limit = ParseLimit(*typed);
    if (!limit)
        throw ECliUsage("Volba --limit čeká částku s nejvýše dvěma desetinnými místy, ne \"" +
                        *typed + "\"");
    return *limit;
}
