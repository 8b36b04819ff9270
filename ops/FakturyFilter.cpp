/*
 * Trims the filter's texts in place and drops list entries left empty.
 */
#include "ops/FakturyFilter.h"

#include <algorithm>

#include "base/AuxProj.h"

void NormaliseFakturyFilter(TFakturyFilter& filter) {
    filter.FPrefixAllow = TrimControls(filter.FPrefixAllow);
    filter.FPrefixDeny = TrimControls(filter.FPrefixDeny);
    filter.FPredkontace = TrimControls(filter.FPredkontace);
    for (std::string& entry : filter.FSeznam) entry = TrimControls(entry);
    // Has to follow the trimming, so that entries of blanks alone go too.
    std::erase_if(filter.FSeznam, [](const std::string& entry) { return entry.empty(); });
}
