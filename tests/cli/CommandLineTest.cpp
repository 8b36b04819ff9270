// The command line as a Linux user meets it: usage mistakes that say what is missing, and the
// settings file named or made where the user asks.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/base/TempDir.h"
#include "tests/cli/CliRun.h"

namespace fs = std::filesystem;

namespace {

TEST(CommandLine, AGroupWithoutOrWithAnUnknownSubcommandListsItsSubcommands) {
    // Err is the first line without the program's prefix; further lines may follow it. The last
    // case shows that -I: with no name is refused and does not fall back to another settings file.
    const struct {
        std::vector<std::string> Args;
        std::string Err;
    } cases[] = {
        {{"table"}, "Příkazu table chybí podpříkaz (info, dump)"},
        {{"table", "show", "VFaktury"}, "Neznámý podpříkaz \"show\" příkazu table (info, dump)"},
        {{"-I:", "agendas"}, "Volbě -I: chybí název souboru nastavení (-I:SOUBOR)"},
    };
    for (const auto& c : cases) {
        const TRun run = Cli(c.Args);
        EXPECT_EQ(run.Status, 2) << c.Err;
        // at() throws when nothing was printed, which fails the test instead of reading past the
        // end of an empty vector.
        EXPECT_EQ(Lines(run.Err).at(0), "davkovna-cli: " + c.Err);
        EXPECT_EQ(run.Out, "");
    }
}

TEST(CommandLine, ConfigSetMakesTheSettingsFolderAndSaysSo) {
    TTempDir dir;
    // Gives --root a real data folder, so that only the settings folder is missing.
    const TRun demo = Cli({"demo", dir.File("data"), "--invoices", "5"});
    ASSERT_EQ(demo.Status, 0) << demo.Err;
    // Two levels are missing, config and davkovna in it; both are made, and the message names the
    // inner one.
    const std::string folder = dir.File("config/davkovna");
    const TRun set =
        Cli({"-I:" + folder + "/davkovna.ini", "config", "set", "--root", dir.File("data")});
    ASSERT_EQ(set.Status, 0) << set.Err;
    // The note goes to standard error although the command succeeds, so standard error with status
    // 0 is no sign of failure.
    EXPECT_EQ(set.Err, "davkovna-cli: Vytvořena složka " + folder + "\n");
    EXPECT_NE(ReadText(folder + "/davkovna.ini").find("RootDirectory=" + dir.File("data")),
              std::string::npos);
}

}  // namespace

namespace {

TEST(CommandLine, AFileThatCannotBeOpenedSaysWhy) {
    TTempDir dir;
    ASSERT_EQ(Cli({"demo", dir.File("data"), "--invoices", "5"}).Status, 0);
    const std::vector<std::string> where = {"--root", dir.File("data"), "--agenda",
                                            "NOVAK",  "--year",         "2026"};
    // Both files are named by the user, one to read and one to write, and each message gives the
    // reason. In the second case two folders are missing, no and no/dir, and the message names the
    // outer one, the first that has to be made.
    const struct {
        std::vector<std::string> Args;
        std::string Err;
    } cases[] = {
        {{"export-faktur", "--list", dir.File("missing.txt")},
         "Seznam dokladů " + dir.File("missing.txt") +
             " nelze číst: soubor neexistuje; zkontrolujte jeho název a složku"},
        {{"export-faktur", "--output", dir.File("no/dir/f.csv")},
         "Soubor \"" + dir.File("no/dir/f.csv") + "\" nelze vytvořit: složka \"" + dir.File("no") +
             "\" neexistuje; vytvořte ji, nebo zadejte jinou cestu"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so the arguments of one do not run on into the next.
        std::vector<std::string> args = where;
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const TRun run = Cli(args);
        EXPECT_EQ(run.Status, 1);
        // The comparison covers the whole of standard error, so a second line or a repeated
        // message would fail it.
        EXPECT_EQ(run.Err, "davkovna-cli: " + c.Err + "\n");
    }
}

}  // namespace

namespace {

// The report is standard output, the error that stops a real run standard error, once (the
// operation also logs it for the window's log pane).
TEST(CommandLine, TheErrorThatStopsARealRunIsOnStandardErrorOnce) {
    TTempDir dir;
    ASSERT_EQ(Cli({"demo", dir.File("data"), "--invoices", "5"}).Status, 0);
    // No --test here, so this is a real run. No series is named NIC, and the message lists those
    // the year has.
    const TRun run = Cli({"--root", dir.File("data"), "--agenda", "NOVAK", "--year", "2026",
                          "vystaveni-dobropisu", "--rada", "NIC", "--datum", "2026-06-30"});
    EXPECT_EQ(run.Status, 1);
    // Exact equality is what proves "once": a logged copy on the same stream would make the text
    // longer.
    EXPECT_EQ(run.Err,
              "davkovna-cli: Špatná číselná řada \"NIC\"; řady roku 2026: BVrrrr, DBrrrr, Dobr, "
              "FVrrrr, IDrrrr, PFrrrr, PPrrrr, ZFrr\n");
    // The report must hold neither the error nor an empty line in its place.
    EXPECT_EQ(run.Out.find("Špatná"), std::string::npos) << run.Out;
    EXPECT_EQ(run.Out.find("\n\n"), std::string::npos) << run.Out;
}

}  // namespace
