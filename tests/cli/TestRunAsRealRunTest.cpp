// A test run meets the refusals of the real run that would follow it: a credit-note series, or
// an internal document type whose series the year lacks, stops both alike; on data that may not
// be written the test run says first that the real run would be refused, and still reports,
// while the real run refuses before it reports any document.

#include <gtest/gtest.h>

#include <algorithm>

#include "base/Regional.h"
#include "tests/base/FolderSnapshot.h"
#include "tests/base/TempDir.h"
#include "tests/cli/CliRun.h"
#include "tests/engine/ReadOnlyData.h"

namespace {

class TestRunAsRealRun : public ::testing::Test {
protected:
    void SetUp() override {
        SetRegional(TRegionalSettings{});
        ASSERT_EQ(Cli({"demo", Root(), "--invoices", "40", "--seed", "7"}).Status, 0);
    }

    std::filesystem::path Root() const { return FDir.Path() / "data"; }

    TRun Run(std::vector<std::string> args) {
        const std::vector<std::string> location = {"--root", Root().string(), "--agenda",
                                                   "NOVAK",  "--year",        "2026"};
        args.insert(args.begin(), location.begin(), location.end());
        return Cli(args);
    }

    TTempDir FDir;
};

// The last line of a run's error output: the refusal.
std::string Refusal(const TRun& run) {
    const std::vector<std::string> lines = Lines(run.Err);
    return lines.empty() ? "" : lines.back();
}

TEST_F(TestRunAsRealRun, RefusesWhereTheRealRunRefuses) {
    struct TCase {
        std::vector<std::string> Args;
        std::string Refusal;
    };
    for (const TCase& c : std::vector<TCase>{
             {{"vystaveni-dobropisu", "--rada", "XX", "--datum", "2026-03-01"},
              "Špatná číselná řada \"XX\""},
             // The demo's type KURZ names a series the year does not have.
             {{"vzajemne-zapocty", "--typ", "KURZ", "--datum", "2026-06-30"},
              "Špatná číselná řada \"NEEXIST\""},
         }) {
        const TFolderSnapshot before = SnapshotFolder(Root());
        std::vector<std::string> test = c.Args;
        test.push_back("--test");
        const TRun tested = Run(test);
        EXPECT_EQ(tested.Status, 1) << c.Args[0] << "\n" << tested.Out;
        EXPECT_NE(Refusal(tested).find(c.Refusal), std::string::npos) << tested.Err;
        EXPECT_EQ(SnapshotFolder(Root()), before) << c.Args[0];

        const TRun real = Run(c.Args);
        EXPECT_EQ(real.Status, 1) << c.Args[0];
        EXPECT_EQ(Refusal(tested), Refusal(real)) << c.Args[0];
    }
}

TEST_F(TestRunAsRealRun, OnReadOnlyDataTheTestRunWarnsFirstAndTheRealRunReportsNothing) {
    const std::vector<std::string> args = {"zaokrouhleni-faktur", "--limit", "1"};
    std::vector<std::string> test = args;
    test.push_back("--test");
    const std::vector<std::string> writable = Lines(Run(test).Out);
    ASSERT_GT(writable.size(), 1u);

    const TReadOnlyData readOnly;
    const TFolderSnapshot before = SnapshotFolder(Root());
    const TRun tested = Run(test);
    EXPECT_EQ(tested.Status, 0) << tested.Err;
    std::vector<std::string> lines = Lines(tested.Out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(
        lines.front().rfind("Ostrý běh by byl odmítnut: Tabulkový soubor " + Root().string(), 0),
        0u)
        << lines.front();
    EXPECT_NE(lines.front().find("je jen pro čtení"), std::string::npos) << lines.front();
    lines.erase(lines.begin());
    EXPECT_EQ(lines, writable);

    const TRun real = Run(args);
    EXPECT_EQ(real.Status, 1);
    EXPECT_NE(Refusal(real).find("je jen pro čtení"), std::string::npos) << real.Err;
    EXPECT_EQ(real.Out.find("Faktura:"), std::string::npos) << real.Out;
    EXPECT_EQ(SnapshotFolder(Root()), before);
}

}  // namespace
