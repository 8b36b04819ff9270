// nove-cislo-dokladu: one allocation per call, as scripts use it, and two programs allocating
// from one series at the same time without ever issuing a number twice.

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>

#include "cli/Cli.h"
#include "money/DBMoney.h"
#include "tests/base/TempDir.h"
#include "tests/cli/CliRun.h"

namespace {

// One demo tree serves the whole suite, so a number taken by one test stays taken in the next. The
// tests therefore read the counter first and expect results relative to it, which keeps them
// independent of the order they run in.
class SeriesCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Must come before the demo command, because Root() dereferences FDir.
        FDir = new TTempDir;
        ASSERT_EQ(Cli({"demo", Root(), "--invoices", "25", "--seed", "3"}).Status, 0);
    }
    static void TearDownTestSuite() { delete FDir; }
    static std::string Root() { return (FDir->Path() / "data").string(); }

    static TRun Allocate(const std::string& rada) {
        return Cli({"--root", Root(), "--agenda", "NOVAK", "--year", "2026", "nove-cislo-dokladu",
                    "--rada", rada});
    }
    // Reads the stored counter straight from the series table, bypassing the command, so the tests
    // can check what an allocation left behind. The value is the number the next allocation hands
    // out.
    static int Counter(const std::string& rada) {
        TMoneyTable table;
        table.SetFileName(Root() + "/Agenda.NOVAK/Rok.2026/CisRady.DAT");
        table.SetIndexFieldNames("Rada");
        table.Open();
        EXPECT_TRUE(table.SeekKey({rada}));
        return table.FieldNamed("Cislo").GetInt();
    }

    static TTempDir* FDir;
};
TTempDir* SeriesCommands::FDir = nullptr;

TEST_F(SeriesCommands, PrintsTheTextAndTheNumberOfOneAllocation) {
    const int counter = Counter("PPrrrr");
    TRun first = Allocate("PPrrrr");
    ASSERT_EQ(first.Status, 0) << first.Err;
    // The number is padded with zeros to five digits in the text but printed plain after the
    // semicolon: a counter of 26 gives "PP202600026;26". The padding length is an unsigned
    // subtraction, so the counter must not exceed five digits.
    EXPECT_EQ(first.Out, "PP2026" + std::string(5 - std::to_string(counter).size(), '0') +
                             std::to_string(counter) + ";" + std::to_string(counter) + "\n");
    EXPECT_EQ(first.Err, "");
    EXPECT_EQ(Counter("PPrrrr"), counter + 1);
    TRun second = Allocate("PPrrrr");
    EXPECT_EQ(Lines(second.Out).front().substr(Lines(second.Out).front().find(';') + 1),
              std::to_string(counter + 1));
}

TEST_F(SeriesCommands, RefusesAnUnknownSeriesAndAMissingCode) {
    TRun unknown = Allocate("NIC");
    EXPECT_EQ(unknown.Status, 1);
    EXPECT_EQ(unknown.Out, "");
    // The refusal lists the series the year has.
    EXPECT_EQ(unknown.Err,
              "davkovna-cli: Špatná číselná řada \"NIC\"; řady roku 2026: BVrrrr, DBrrrr, Dobr, "
              "FVrrrr, IDrrrr, PFrrrr, PPrrrr, ZFrr\n");
    // Agenda and year are left out as well, yet the message has to name --rada. Status 2 marks a
    // usage error, while the unknown series above ends with 1.
    TRun missing = Cli({"--root", Root(), "nove-cislo-dokladu"});
    EXPECT_EQ(missing.Status, 2);
    EXPECT_NE(missing.Err.find("--rada"), std::string::npos);
}

// Two programs, each taking numbers one call after another, from one series at the same time.
TEST_F(SeriesCommands, TwoProgramsAtOnceNeverGetTheSameNumber) {
    constexpr int kPerProgram = 50;
    const std::string rada = "BVrrrr";
    const int before = Counter(rada);
    const std::string out = FDir->File("a"), other = FDir->File("b");
    // Each pass starts a new process. A failing call does not end the loop but writes its status
    // to standard error, where the check for an empty .err file finds it.
    const std::string loop = "for i in $(seq " + std::to_string(kPerProgram) + "); do '" +
                             std::string(DAVKOVNA_CLI_PROGRAM) + "' --root '" + Root() +
                             "' --agenda NOVAK --year 2026 nove-cislo-dokladu --rada " + rada +
                             " || echo \"status $?\" >&2; done";
    // Both loops run in the background, and a bare wait returns 0 once they finish, so the exit
    // status checked next says nothing about single allocations.
    const std::string script = "(" + loop + ") >'" + out + ".out' 2>'" + out + ".err' & (" + loop +
                               ") >'" + other + ".out' 2>'" + other + ".err' & wait";
    ASSERT_EQ(std::system(script.c_str()), 0);

    std::set<int> numbers;
    std::set<std::string> texts;
    for (const std::string& file : {out, other}) {
        EXPECT_EQ(ReadText(file + ".err"), "");
        const std::vector<std::string> lines = Lines(ReadText(file + ".out"));
        EXPECT_EQ(lines.size(), size_t{kPerProgram});
        for (const std::string& line : lines) {
            const size_t semicolon = line.find(';');
            ASSERT_NE(semicolon, std::string::npos) << line;
            texts.insert(line.substr(0, semicolon));
            numbers.insert(std::stoi(line.substr(semicolon + 1)));
        }
    }
    // Sets drop duplicates, so 100 entries from two files of 50 lines mean that no text or number
    // was issued twice.
    EXPECT_EQ(texts.size(), size_t{2 * kPerProgram});
    ASSERT_EQ(numbers.size(), size_t{2 * kPerProgram});
    // The series has no freed or barred numbers: the numbers run on from the counter unbroken.
    EXPECT_EQ(*numbers.begin(), before);
    // With a counter of 10 before, the numbers run from 10 to 109 and the counter ends at 110; 100
    // distinct integers within those bounds leave no gap.
    EXPECT_EQ(*numbers.rbegin(), before + 2 * kPerProgram - 1);
    EXPECT_EQ(Counter(rada), before + 2 * kPerProgram);
}

}  // namespace
