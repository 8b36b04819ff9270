// The change list's cell of a value as the run journal stores it: the form `table dump` prints.
#include <gtest/gtest.h>

#include <string>

#include "base/Regional.h"
#include "ops/FieldCsv.h"

namespace {

struct TStoredCase {
    char Type;
    // The held alternative matters as well as Type: 'E' is tried with both an integer and a
    // double, and an empty 'D' must give empty text.
    TStoredValue Value;
    const char* Text;
};

TEST(StoredCsvText, ShowsEachStoredFormAsTheDumpPrintsIt) {
    const TRegionalSettings saved = Regional();
    // The expected "1210,4" and "01.03.2026" depend on this separator and date pattern.
    SetRegional({',', "dd.MM.yyyy"});
    const TStoredCase cases[] = {
        {'B', std::int64_t{1}, "True"},
        {'B', std::int64_t{0}, "False"},
        {'I', std::int64_t{-42}, "-42"},
        {'E', std::int64_t{300}, "300"},
        {'E', 1210.4, "1210,4"},
        {'C', std::string("FV; \"1\""), "FV; \"1\""},
        {'D', std::string("2026-03-01"), "01.03.2026"},
        {'T', std::string("09:05:07.250"), "9:05:07.250"},
        {'T', std::string("23:59:59.000"), "23:59:59"},
        {'D', std::string("not a date"), "not a date"},
        {'D', std::monostate(), ""},
    };
    // EXPECT_EQ carries on after a mismatch, so later cases still run and the settings are
    // restored below.
    for (const TStoredCase& c : cases) EXPECT_EQ(StoredCsvText(c.Type, c.Value), c.Text) << c.Type;
    SetRegional(saved);
}

}  // namespace
