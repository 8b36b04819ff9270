// The command vzajemne-zapocty on a demo tree: the window's refusals with status 1, a date that
// is no date as a usage error, a test run, the real run that settles the same pairs, and a second
// run that finds them paid.

#include <gtest/gtest.h>

#include <algorithm>

#include "base/Regional.h"
#include "cli/Cli.h"
#include "tests/base/TempDir.h"
#include "tests/cli/CliRun.h"

namespace {

// Settles invoices against credit notes through the command line, on a demo tree built anew for
// each test from a fixed seed. Run prepends the location and the command name to the options a
// test gives. The main test feeds one set of options to a test run, a real run and a second real
// run in that order, and carries the number of the document issued by the real run into what the
// second must report.
class OffsetCommand : public ::testing::Test {
protected:
    void SetUp() override {
        SetRegional(TRegionalSettings{});
        ASSERT_EQ(Cli({"demo", Root(), "--invoices", "40", "--seed", "7"}).Status, 0);
    }

    std::string Root() const { return (FDir.Path() / "data").string(); }

    TRun Run(std::vector<std::string> args) {
        const std::vector<std::string> location = {"--root", Root(), "--agenda",        "NOVAK",
                                                   "--year", "2026", "vzajemne-zapocty"};
        // Inserted at the front, so the command name comes before its own options.
        args.insert(args.begin(), location.begin(), location.end());
        return Cli(args);
    }

    TTempDir FDir;
};

TEST_F(OffsetCommand, RefusesAsTheWindowDoes) {
    const TRun noType = Run({"--datum", "2026-06-30"});
    EXPECT_EQ(noType.Status, 1);
    EXPECT_NE(noType.Err.find("Typ dokladu není zvolen"), std::string::npos) << noType.Err;
    const TRun noDate = Run({"--typ", "ZAP"});
    EXPECT_EQ(noDate.Status, 1);
    EXPECT_NE(noDate.Err.find("Účetní datum není zadáno"), std::string::npos) << noDate.Err;
    const TRun unknown = Run({"--typ", "NIC", "--datum", "2026-06-30"});
    EXPECT_EQ(unknown.Status, 1);
    EXPECT_NE(unknown.Err.find("Neznámý typ dokladu \"NIC\""), std::string::npos) << unknown.Err;
    // The first has the right shape but no such day exists, the second is in Czech order, and the
    // third lacks the leading zero of the month.
    for (const char* date : {"2026-02-30", "30.6.2026", "2026-6-30"})
        EXPECT_EQ(Run({"--typ", "ZAP", "--datum", date}).Status, 2) << date;
}

TEST_F(OffsetCommand, TestRunThenRealRunThenSecondRun) {
    // The prefix narrows the run to numbers such as FV202600023, which leaves a single pair to
    // settle and makes the counts below exact.
    const std::vector<std::string> args = {"--typ",          "ZAP",       "--datum", "2026-06-30",
                                           "--prefix-allow", "FV20260002"};
    std::vector<std::string> test = args;
    test.push_back("--test");
    const TRun tested = Run(test);
    ASSERT_EQ(tested.Status, 0) << tested.Err;
    const std::vector<std::string> testLines = Lines(tested.Out);
    EXPECT_NE(std::find(testLines.begin(), testLines.end(), "Faktura: FV202600023/DB202600008"),
              testLines.end())
        << tested.Out;
    EXPECT_EQ(testLines.back(), "Nalezeno: 1, vystaveno dokladů: 0");

    const TRun real = Run(args);
    ASSERT_EQ(real.Status, 0) << real.Err;
    const std::vector<std::string> realLines = Lines(real.Out);
    // The loop reads testLines at the same index, so unequal lengths have to stop the test here.
    ASSERT_EQ(realLines.size(), testLines.size());
    std::string settled;
    for (size_t i = 0; i < realLines.size(); ++i) {
        if (testLines[i] == "Faktura: FV202600023/DB202600008") {
            const std::string start = "Faktura/dobropis: FV202600023/DB202600008->";
            ASSERT_EQ(realLines[i].rfind(start, 0), 0u) << realLines[i];
            // What follows "->" is the number of the new document, kept because the second run has
            // to name it.
            settled = realLines[i].substr(start.size());
        } else if (i + 1 < realLines.size()) {
            // The summary is skipped, since its count of issued documents goes from 0 to 1.
            EXPECT_EQ(realLines[i], testLines[i]);
        }
    }
    EXPECT_EQ(realLines.back(), "Nalezeno: 1, vystaveno dokladů: 1");

    const TRun second = Run(args);
    ASSERT_EQ(second.Status, 0) << second.Err;
    const std::vector<std::string> secondLines = Lines(second.Out);
    EXPECT_NE(std::find(secondLines.begin(), secondLines.end(),
                        "Faktura: FV202600023, má už UDoklad: " + settled),
              secondLines.end())
        << second.Out;
    // The settled invoice is still listed with its document, yet no longer counts as found.
    EXPECT_EQ(secondLines.back(), "Nalezeno: 0, vystaveno dokladů: 0");
}

}  // namespace
