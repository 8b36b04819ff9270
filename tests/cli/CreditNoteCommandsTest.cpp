// vystaveni-dobropisu on a demo tree of its own: the page's refusals with status 1, a malformed
// date as a usage error, a test run that reports what the real run then issues and stores
// nothing, and a second run that issues nothing.

#include <gtest/gtest.h>

#include <regex>

#include "base/Regional.h"
#include "tests/base/TempDir.h"
#include "tests/cli/CliRun.h"

namespace {

// Checks credit notes issued through the command line against a demo tree that SetUp builds anew
// for each test, from a fixed seed. Run puts the root, agenda and year in front of the command
// name, so a test passes just the options under examination. One test walks a table of rejected
// inputs. The other depends on order: a test run, a real run and a repeated real run work on the
// same tree, each compared with what the one before it printed or stored.
class CreditNoteCommands : public ::testing::Test {
protected:
    void SetUp() override {
        SetRegional(TRegionalSettings{});
        // A fatal failure here makes GoogleTest skip the test body, so no test runs on a
        // half-built tree.
        ASSERT_EQ(Cli({"demo", Root(), "--invoices", "40", "--seed", "5"}).Status, 0);
    }

    std::string Root() const { return (FDir.Path() / "data").string(); }
    // Ends with a slash because callers append bare file names to it.
    std::string Year() const { return Root() + "/Agenda.NOVAK/Rok.2026/"; }

    TRun Run(const std::vector<std::string>& options) {
        std::vector<std::string> args = {"--root", Root(), "--agenda",           "NOVAK",
                                         "--year", "2026", "vystaveni-dobropisu"};
        args.insert(args.end(), options.begin(), options.end());
        return Cli(args);
    }

    TTempDir FDir;
};

TEST_F(CreditNoteCommands, RefusesWhatThePageRefuses) {
    struct TCase {
        std::vector<std::string> Options;
        int Status;
        std::string Err;
    };
    // A series of one blank counts as none chosen. "2026-02-30" has the right shape but names no
    // day, so it is a usage error like "30.6.2026", whereas 2040-01-01 is a real date whose year
    // the tree lacks and gives status 1.
    for (const TCase& c : std::vector<TCase>{
             {{"--datum", "2026-06-30"}, 1, "Číselná řada není zvolena\n"},
             {{"--rada", " ", "--datum", "2026-06-30"}, 1, "Číselná řada není zvolena\n"},
             {{"--rada", "DBrrrr"}, 1, "Účetní datum není zadáno\n"},
             {{"--rada", "DBrrrr", "--datum", "30.6.2026"}, 2, ""},
             {{"--rada", "DBrrrr", "--datum", "2026-02-30"}, 2, ""},
             {{"--rada", "DBrrrr", "--datum", "2040-01-01"}, 1, "Rok (2040) není založen\n"},
         }) {
        const TRun run = Run(c.Options);
        EXPECT_EQ(run.Status, c.Status) << c.Options.back();
        // An empty Err marks the usage errors, where the test asks just that the message name the
        // option.
        if (!c.Err.empty()) {
            EXPECT_EQ(run.Err, "davkovna-cli: " + c.Err);
        } else {
            EXPECT_NE(run.Err.find("--datum"), std::string::npos) << run.Err;
        }
    }
}

TEST_F(CreditNoteCommands, TestRunReportsWhatTheRealRunIssuesOnce) {
    const std::vector<std::string> options = {"--rada",     "DBrrrr",         "--datum",
                                              "2026-06-30", "--prefix-allow", "FV2026"};
    const std::string before =
        ReadText(Year() + "VFaktury.dat") + ReadText(Year() + "VFaktPol.dat");
    std::vector<std::string> testOptions = options;
    testOptions.push_back("--test");
    const TRun test = Run(testOptions);
    ASSERT_EQ(test.Status, 0) << test.Err;
    EXPECT_EQ(ReadText(Year() + "VFaktury.dat") + ReadText(Year() + "VFaktPol.dat"), before);
    const std::vector<std::string> tested = Lines(test.Out);
    ASSERT_GT(tested.size(), 2u);

    const TRun real = Run(options);
    ASSERT_EQ(real.Status, 0) << real.Err;
    const std::vector<std::string> issued = Lines(real.Out);
    // Must be fatal: the loop below indexes both vectors with the same i.
    ASSERT_EQ(issued.size(), tested.size());
    // Line by line: "Faktura: X" of the test run is "Faktura: X->DB2026....." in the real run;
    // invoices credited before are reported alike.
    int credited = 0;
    // Group 1 is the invoice number: "Faktura: FV202600012->DB202600003" yields FV202600012, so
    // the test run must have printed "Faktura: FV202600012".
    const std::regex number("Faktura: (FV2026[0-9]+)->DB2026[0-9]{5}");
    // The last line is the summary, whose counts differ between the runs, so it is left out here
    // and checked below.
    for (size_t i = 0; i + 1 < issued.size(); ++i) {
        std::smatch match;
        if (std::regex_match(issued[i], match, number)) {
            EXPECT_EQ(tested[i], "Faktura: " + match[1].str());
            ++credited;
        } else {
            EXPECT_EQ(issued[i], tested[i]);
            EXPECT_EQ(issued[i].rfind("Dobropis už existuje, FV2026", 0), 0u) << issued[i];
        }
    }
    // Without this, a run that found every invoice already credited would pass the loop.
    ASSERT_GT(credited, 0);
    // Every line but the summary stands for one found invoice, credited now or earlier.
    const std::string found = std::to_string(issued.size() - 1);
    EXPECT_EQ(tested.back(), "Nalezeno: " + found + ", Dobropisováno: 0");
    EXPECT_EQ(issued.back(), "Nalezeno: " + found + ", Dobropisováno: " + std::to_string(credited));

    const TRun again = Run(options);
    ASSERT_EQ(again.Status, 0) << again.Err;
    for (const std::string& line : Lines(again.Out)) {
        if (line.rfind("Nalezeno", 0) != 0) {
            EXPECT_EQ(line.rfind("Dobropis už existuje, ", 0), 0u) << line;
        }
    }
    EXPECT_EQ(Lines(again.Out).back(), "Nalezeno: " + found + ", Dobropisováno: 0");
}

}  // namespace
