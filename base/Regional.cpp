/*
 * Holds the process-wide number and date settings and derives a set of them from the locale
 * variables. RegionalFromEnvironment only returns its result; it takes effect once passed to
 * SetRegional.
 */
#include "base/Regional.h"

#include <cstdlib>
#include <string_view>

namespace {
TRegionalSettings g_regional;

std::string EnvLocale(const char* category) {
    // The first variable that is set and not empty wins, so LC_ALL overrides the category and LANG
    // is the fallback.
    for (const char* name : {"LC_ALL", category, "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v) return v;
    }
    return "C";
}

bool UsesDecimalComma(std::string_view locale) {
    // Languages whose locales write a decimal comma.
    static constexpr std::string_view kComma[] = {"cs", "sk", "de", "fr", "es", "it", "pl",
                                                  "hu", "nl", "pt", "ru", "uk", "sl", "hr",
                                                  "ro", "fi", "sv", "da", "nb", "tr"};
    // "cs_CZ.UTF-8" is cut to "cs"; a name without any of these marks, such as "C", stays whole.
    std::string_view lang = locale.substr(0, locale.find_first_of("_.@"));
    for (auto c : kComma)
        if (lang == c) return true;
    return false;
}
}  // namespace

const TRegionalSettings& Regional() {
    return g_regional;
}
void SetRegional(const TRegionalSettings& settings) {
    g_regional = settings;
}

TRegionalSettings RegionalFromEnvironment() {
    TRegionalSettings r;
    r.DecimalSeparator = UsesDecimalComma(EnvLocale("LC_NUMERIC")) ? ',' : '.';
    // Kept in a named string because lang below is a view into it.
    std::string timeLocale = EnvLocale("LC_TIME");
    std::string_view lang = std::string_view(timeLocale).substr(0, timeLocale.find_first_of("_.@"));
    if (lang == "en" && timeLocale.find("US") != std::string::npos)
        r.ShortDateFormat = "M/d/yyyy";
    else if (lang == "cs" || lang == "sk")
        r.ShortDateFormat = "dd.MM.yyyy";
    return r;
}
