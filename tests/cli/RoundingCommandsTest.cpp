// The command zaokrouhleni-faktur on a demo tree of its own: usage errors for the limit, a test
// run that reports what the real run then does and stores nothing, the stored result read back
// with SQLite, and a second run that finds nothing left to correct.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <string>
#include <vector>

#include "base/Regional.h"
#include "tests/base/TempDir.h"
#include "tests/cli/CliRun.h"

namespace {

class RoundingCommands : public ::testing::Test {
protected:
    void SetUp() override {
        SetRegional(TRegionalSettings{});
        ASSERT_EQ(Cli({"demo", Root(), "--invoices", "40", "--seed", "7"}).Status, 0);
    }

    std::string Root() const { return (FDir.Path() / "data").string(); }
    std::string Year() const { return Root() + "/Agenda.NOVAK/Rok.2026/"; }

    TRun Run(std::vector<std::string> args) {
        const std::vector<std::string> location = {"--root", Root(),   "--agenda",
                                                   "NOVAK",  "--year", "2026"};
        args.insert(args.begin(), location.begin(), location.end());
        return Cli(args);
    }

    // Doklad -> the first column of `sql` (on VFaktury, with Uhrady attached as "u"), for the
    // rows that are not deleted.
    std::map<std::string, std::string> Sql(const std::string& sql) {
        sqlite3* db = nullptr;
        EXPECT_EQ(
            sqlite3_open_v2((Year() + "VFaktury.dat").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, ("ATTACH '" + Year() + "Uhrady.dat' AS u").c_str(), nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        std::map<std::string, std::string> rows;
        auto collect = [](void* out, int, char** values, char**) {
            (*static_cast<std::map<std::string, std::string>*>(out))[values[0]] =
                values[1] ? values[1] : "";
            return 0;
        };
        const std::string query = "SELECT Doklad, " + sql + " FROM data f WHERE NOT FlagDel";
        EXPECT_EQ(sqlite3_exec(db, query.c_str(), collect, &rows, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
        return rows;
    }

    TTempDir FDir;
};

TEST_F(RoundingCommands, LimitIsRequiredAndReadExactly) {
    const std::string before = ReadText(Year() + "VFaktury.dat");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"zaokrouhleni-faktur"},
          {"zaokrouhleni-faktur", "--limit", "1,234"},
          {"zaokrouhleni-faktur", "--limit", "abc"},
          {"zaokrouhleni-faktur", "--limit", "1", "navic"}}) {
        const TRun run = Run(args);
        EXPECT_EQ(run.Status, 2) << args.back();
        EXPECT_TRUE(run.Out.empty());
    }
    EXPECT_EQ(ReadText(Year() + "VFaktury.dat"), before);
}

TEST_F(RoundingCommands, TestRunReportsWhatTheRealRunCorrects) {
    const std::map<std::string, std::string> amounts = Sql("round(KUhradeSDP * 100)");
    const std::string faktury = ReadText(Year() + "VFaktury.dat");
    const std::string uhrady = ReadText(Year() + "Uhrady.dat");
    const TRun test = Run({"zaokrouhleni-faktur", "--limit", "1,00", "--test"});
    ASSERT_EQ(test.Status, 0) << test.Err;
    EXPECT_EQ(ReadText(Year() + "VFaktury.dat"), faktury);
    EXPECT_EQ(ReadText(Year() + "Uhrady.dat"), uhrady);
    const TRun real = Run({"zaokrouhleni-faktur", "--limit", "1.00"});
    ASSERT_EQ(real.Status, 0) << real.Err;
    EXPECT_EQ(real.Out, test.Out);

    // The demo's faulty payment rows are noted and keep their documents as they were.
    for (const char* note : {"Neex bank.pohyb (", "Výdej;", "Počet úhrad: 2;"})
        EXPECT_NE(real.Out.find(note), std::string::npos) << note;

    // A correction line not followed by notes is a corrected document.
    const std::vector<std::string> lines = Lines(real.Out);
    const std::map<std::string, std::string> total = Sql("round(KUhradeSDP * 100)");
    const std::map<std::string, std::string> settled =
        Sql("KorekceCen AND Proplatit = PriUhrZbyv AND (Proplatit = abs(KUhradeSDP) AND "
            "KUhradeSDP = round(KUhradeSDP) OR Proplatit = 0 AND (SELECT count(*) FROM u.data "
            "WHERE TypeHDokl = 'FV' AND CisloHDokl = f.Cislo AND HRok = '2026' AND Castka = "
            "abs(f.KUhradeSDP)) = 1)");
    size_t corrected = 0;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        const size_t at = line.find(", Korekce: ");
        if (line.rfind("Faktura: ", 0) != 0 || at == std::string::npos) continue;
        const bool noted =
            lines[i + 1].rfind("Faktura: ", 0) != 0 && lines[i + 1].rfind("Nalezeno: ", 0) != 0;
        const std::string doklad = line.substr(9, at - 9);
        std::string correction = line.substr(at + 11, line.find(", Uhrad") - at - 11);
        correction.erase(correction.find('.'), 1);
        const long long expected =
            std::stoll(amounts.at(doklad)) + (noted ? 0 : std::stoll(correction));
        EXPECT_EQ(std::stoll(total.at(doklad)), expected) << line;
        if (noted) continue;
        ++corrected;
        EXPECT_EQ(settled.at(doklad), "1") << line;
    }
    EXPECT_GT(corrected, 0u);
    EXPECT_EQ(lines.back(), "Nalezeno: " + std::to_string(corrected));
    // Nothing is left to correct.
    EXPECT_EQ(Lines(Run({"zaokrouhleni-faktur", "--limit", "1"}).Out).back(), "Nalezeno: 0");
}

}  // namespace
