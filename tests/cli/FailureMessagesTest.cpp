// What a user reads when the disk or another program gets in the way: every command, under each
// fault the file system can give (a read-only disk, a full one, a file another program holds, a
// damaged file), ends with a Czech message that names the cause, never with a library's English
// text. The faults come from a fake SQLite file layer (tests/base/FaultyVfs.h): the tests run as
// root, whom neither file modes nor a read-only folder stop, and may not mount a small disk.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>

#include "base/FailureText.h"
#include "base/Regional.h"
#include "engine/Sqlite.h"
#include "journal/RunJournal.h"
#include "tests/base/FaultyVfs.h"
#include "tests/base/TempDir.h"
#include "tests/cli/CliRun.h"

namespace fs = std::filesystem;

namespace {

// Words of the texts SQLite, the C library and std::filesystem give for these faults.
const char* const kLibraryWords[] = {
    "database",  "locked", "unable",     "malformed", "full",   "readonly",   "read-only",
    "attempt",   "error",  "permission", "denied",    "such",   "filesystem", "cannot",
    "directory", "busy",   "failed",     "memory",    "image",  "file",       "write",
    "open",      "space",  "device",     "system",    "access", "corrupt"};

// The English library word `text` holds, or empty. Paths are left out: the test's own folder
// names are no message.
std::string EnglishWordIn(std::string text, const std::string& folder) {
    for (size_t at; (at = text.find(folder)) != std::string::npos;) text.erase(at, folder.size());
    std::string lower;
    for (unsigned char c : text) lower += static_cast<char>(std::tolower(c));
    for (const char* word : kLibraryWords) {
        const std::string w = word;
        for (size_t at = lower.find(w); at != std::string::npos; at = lower.find(w, at + 1)) {
            const bool startsWord =
                at == 0 || !std::isalpha(static_cast<unsigned char>(lower[at - 1]));
            const size_t end = at + w.size();
            const bool endsWord =
                end == lower.size() || !std::isalpha(static_cast<unsigned char>(lower[end]));
            if (startsWord && endsWord) return w;
        }
    }
    return "";
}

class FailureMessages : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        FTemplate = new TTempDir;
        ASSERT_EQ(
            Cli({"demo", (FTemplate->Path() / "data").string(), "--invoices", "20", "--seed", "3"})
                .Status,
            0);
    }
    static void TearDownTestSuite() { delete FTemplate; }
    void SetUp() override {
        SetRegional(TRegionalSettings{});
        fs::copy(FTemplate->Path() / "data", Root(), fs::copy_options::recursive);
        WriteText(Settings(), "[Money]\nRootDirectory=" + Root() + "\nAgenda=NOVAK\nRok=2026\n");
        WriteText(FDir.File("zmeny.csv"), "Číslo;Název\n1;Hlavní sklad Brno\n");
    }
    std::string Root() const { return (FDir.Path() / "data").string(); }
    std::string Settings() const { return FDir.File("davkovna.ini"); }
    std::string Journal() const { return Root() + "/Agenda.NOVAK/" + kJournalFileName; }

    // Every command, as a user runs it for real.
    std::vector<std::vector<std::string>> EveryCommand() const {
        return {{"agendas"},
                {"years"},
                {"config"},
                {"config", "set", "--year", "2026"},
                {"table", "info", "VFaktury"},
                {"table", "dump", "VFaktury"},
                {"export-faktur"},
                {"vymazani-faktur", "--prefix-allow", "FV", "--confirm", "VYMAZAT"},
                {"oprava-faktury", "--zmena-predkontace", "3Ř01"},
                {"oprava-vs-faktury", "--prefix-allow", "FV2026"},
                {"korekce-faktury", "--limit", "1000"},
                {"zaokrouhleni-faktur", "--limit", "1000"},
                {"nove-cislo-dokladu", "--rada", "FVrrrr"},
                {"zmena-zaznamu", "SkSezSkl", "--klicu", "1", FDir.File("zmeny.csv")},
                {"vystaveni-dobropisu", "--rada", "DBrrrr", "--datum", "2026-06-30"},
                {"vzajemne-zapocty", "--typ", "ZAP", "--datum", "2026-06-30"},
                {"undo", "--list"},
                {"undo"},
                {"demo", FDir.File("demo")}};
    }

    // Runs every command with `fault` in place; each that fails must say so in Czech, in the
    // program's form, and those named in `mustFail` must fail naming `cause`.
    void ExpectCzechFailures(const std::function<std::unique_ptr<TFaultyVfs>()>& fault,
                             const std::string& cause, const std::vector<std::string>& mustFail) {
        for (const auto& command : EveryCommand()) {
            std::vector<std::string> args = {"-I:" + Settings()};
            args.insert(args.end(), command.begin(), command.end());
            TRun run;
            {
                const auto installed = fault();
                run = Cli(args);
            }
            const std::string name = command.size() > 1 && command[0] == "table"
                                         ? command[0] + " " + command[1]
                                         : command[0];
            SCOPED_TRACE(name + ": " + run.Err);
            EXPECT_TRUE(run.Status == 0 || run.Status == 1) << run.Status;
            EXPECT_EQ(EnglishWordIn(run.Err, FDir.Path().string()), "");
            if (run.Status != 0) {
                // The error once, on standard error only; the report stays on standard output.
                EXPECT_EQ(run.Err.rfind("davkovna-cli: ", 0), 0u);
                EXPECT_EQ(run.Err.find("davkovna-cli: ", 1), std::string::npos);
                const std::string message = Lines(run.Err).at(0).substr(14);
                EXPECT_EQ(run.Out.find(message), std::string::npos) << run.Out;
            }
            if (std::find(mustFail.begin(), mustFail.end(), name) != mustFail.end()) {
                EXPECT_EQ(run.Status, 1);
                EXPECT_NE(run.Err.find(cause), std::string::npos);
            }
        }
    }

    static TTempDir* FTemplate;
    TTempDir FDir;
};
TTempDir* FailureMessages::FTemplate = nullptr;

// What writes: every real run of a writing command, and the demo.
const std::vector<std::string> kWriting = {"vymazani-faktur",     "oprava-faktury",
                                           "oprava-vs-faktury",   "korekce-faktury",
                                           "zaokrouhleni-faktur", "nove-cislo-dokladu",
                                           "zmena-zaznamu",       "vystaveni-dobropisu",
                                           "vzajemne-zapocty",    "demo"};

TEST_F(FailureMessages, AReadOnlyDiskIsNamedInCzech) {
    // On a read-only disk the engine's own check finds the files unwritable, which root's
    // permissions hide: the test's check says so.
    SetWriteAccessCheck([](const fs::path&) { return false; });
    ExpectCzechFailures(
        [&] { return std::make_unique<TFaultyVfs>(TVfsFault::vfReadOnly, FDir.Path().string()); },
        "jen pro čtení", kWriting);
    SetWriteAccessCheck(nullptr);
}

TEST_F(FailureMessages, AFullDiskIsNamedInCzech) {
    ExpectCzechFailures(
        [&] { return std::make_unique<TFaultyVfs>(TVfsFault::vfFull, FDir.Path().string()); },
        "na disku není místo", kWriting);
}

TEST_F(FailureMessages, FilesAnotherProgramHoldsAreNamedInCzech) {
    ExpectCzechFailures(
        [&] { return std::make_unique<TFaultyVfs>(TVfsFault::vfBusy, FDir.Path().string()); },
        "jiný program", {"agendas", "table dump", "export-faktur", "nove-cislo-dokladu"});
}

TEST_F(FailureMessages, AHeldJournalIsNamedInCzech) {
    ASSERT_EQ(Cli({"-I:" + Settings(), "nove-cislo-dokladu", "--rada", "FVrrrr"}).Status, 0);
    ExpectCzechFailures(
        [&] { return std::make_unique<TFaultyVfs>(TVfsFault::vfBusy, kJournalFileName); },
        "Deník běhů " + Journal() + ": používá jej jiný program",
        {"nove-cislo-dokladu", "undo", "vystaveni-dobropisu"});
}

TEST_F(FailureMessages, ADamagedJournalIsNamedInCzech) {
    std::string bytes(8192, '\x5A');
    std::copy_n("SQLite format 3", 16, bytes.begin());
    WriteText(Journal(), bytes);
    ExpectCzechFailures([] { return nullptr; }, "je poškozen", {"undo", "nove-cislo-dokladu"});
}

TEST_F(FailureMessages, AnEmptyFileWhereTheJournalBelongsIsRefused) {
    WriteText(Journal(), "");
    const TRun undo = Cli({"-I:" + Settings(), "undo"});
    EXPECT_EQ(undo.Status, 1);
    EXPECT_EQ(undo.Err, "davkovna-cli: Soubor " + Journal() +
                            " není deník běhů tohoto programu (je prázdný)\n");
    EXPECT_EQ(fs::file_size(Journal()), 0u);
}

TEST_F(FailureMessages, FilesystemErrorsReachTheUserInCzech) {
    const TRun demo = Cli({"demo", Settings() + "/demo"});
    EXPECT_EQ(demo.Status, 1);
    EXPECT_EQ(demo.Err, "davkovna-cli: Složku \"" + Settings() +
                            "/demo\" nelze vytvořit: soubor nebo složka na cestě k němu "
                            "neexistuje (část cesty není složka); zkontrolujte cestu (volby "
                            "--root, --agenda, --year a nastavení)\n");
    const fs::filesystem_error denied("cannot create directories", fs::path("/data/x"),
                                      std::make_error_code(std::errc::permission_denied));
    EXPECT_EQ(UserMessage(denied),
              "Soubor nebo složku \"/data/x\" nelze zpracovat: přístup odepřen; zkontrolujte "
              "přístupová práva k souboru a jeho složce");
    EXPECT_EQ(EnglishWordIn(UserMessage(std::bad_alloc()), "/"), "");
}

}  // namespace
