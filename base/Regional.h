#pragma once
// The user's regional settings that numbers and dates follow: read once at start-up from the
// system locale (the window: QLocale::system(); the command line: the C locale environment)
// and set explicitly by tests. Read from any thread; set only before work starts.

#include <string>

struct TRegionalSettings {
    char DecimalSeparator = '.';
    // Short date pattern: d, dd, M, MM, yy, yyyy; any other character stands as it is.
    std::string ShortDateFormat = "dd.MM.yyyy";
};

const TRegionalSettings& Regional();
void SetRegional(const TRegionalSettings& settings);

// Reads LC_ALL / LC_NUMERIC / LC_TIME / LANG: a Czech, Slovak, German (and most continental)
// locale gives ',' and "dd.MM.yyyy", anything else '.' and "dd.MM.yyyy" with '.'.
TRegionalSettings RegionalFromEnvironment();
