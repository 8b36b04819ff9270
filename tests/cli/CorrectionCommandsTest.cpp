// The correction commands (oprava-faktury, oprava-vs-faktury, korekce-faktury) on a demo tree of
// their own: the window's refusals with status 1, a test run that reports what the real run
// then does and stores nothing, and the stored result read back with SQLite.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sstream>

#include "base/Regional.h"
#include "cli/Cli.h"
#include "tests/base/TempDir.h"
#include "tests/cli/CliRun.h"

namespace {

// The lines of `text` that begin with `start`, without it.
std::vector<std::string> After(const std::string& text, const std::string& start) {
    // Keeps the order of the lines, which the tests rely on when they compare a report with an
    // ordered query.
    std::vector<std::string> rest;
    for (const std::string& line : Lines(text))
        if (line.rfind(start, 0) == 0) rest.push_back(line.substr(start.size()));
    return rest;
}

// Each test has a new fixture object, and with it a new folder and demo tree, because the real
// runs change the table. The fixed seed gives every test the same starting data.
class CorrectionCommands : public ::testing::Test {
protected:
    void SetUp() override {
        SetRegional(TRegionalSettings{});
        // The demo command makes the tree, so it takes no agenda or year; false leaves the
        // location options out.
        ASSERT_EQ(Run({"demo", Root(), "--invoices", "40", "--seed", "7"}, false).Status, 0);
    }

    std::string Root() const { return (FDir.Path() / "data").string(); }
    std::string Table() const { return Root() + "/Agenda.NOVAK/Rok.2026/VFaktury.dat"; }

    TRun Run(std::vector<std::string> args, bool where = true) {
        if (where) {
            const std::vector<std::string> location = {"--root", Root(),   "--agenda",
                                                       "NOVAK",  "--year", "2026"};
            args.insert(args.begin(), location.begin(), location.end());
        }
        // Inserted last so that it comes first: the program name, then the location, then the
        // command with its options.
        args.insert(args.begin(), "davkovna-cli");
        std::vector<const char*> argv;
        // The pointers lead into the strings of args, which must not change from here until RunCli
        // returns.
        for (const std::string& arg : args) argv.push_back(arg.c_str());
        std::ostringstream out, err;
        const int status = RunCli(static_cast<int>(argv.size()), argv.data(), out, err);
        return {status, out.str(), err.str()};
    }

    // A test run and then the same real run: the test run leaves the table as it was and both
    // write the same report. Returns the report.
    std::string TestThenReal(std::vector<std::string> args) {
        // The test run has to come first, since after the real one there would be nothing left to
        // report. The checks are EXPECTs because the fatal ASSERT forms cannot be used in a
        // function that returns a value.
        const std::string before = ReadText(Table());
        std::vector<std::string> test = args;
        test.push_back("--test");
        const TRun tested = Run(test);
        EXPECT_EQ(tested.Status, 0) << tested.Err;
        EXPECT_EQ(ReadText(Table()), before);
        const TRun real = Run(args);
        EXPECT_EQ(real.Status, 0) << real.Err;
        EXPECT_EQ(real.Out, tested.Out);
        return real.Out;
    }

    // The first column of every row of `sql` on the year's VFaktury.
    std::vector<std::string> Sql(const std::string& sql) {
        sqlite3* db = nullptr;
        // Opened for reading only, so that a check cannot alter the table it looks at.
        EXPECT_EQ(sqlite3_open_v2(Table().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        std::vector<std::string> rows;
        // SQLite takes a plain function pointer, so the lambda captures nothing and gets the
        // vector through the void pointer. A NULL value becomes an empty string, and returning 0
        // lets the query go on to the next row.
        auto collect = [](void* out, int, char** values, char**) {
            static_cast<std::vector<std::string>*>(out)->push_back(values[0] ? values[0] : "");
            return 0;
        };
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), collect, &rows, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
        return rows;
    }

    TTempDir FDir;
};

TEST_F(CorrectionCommands, RefuseAsTheWindowDoes) {
    const std::string before = ReadText(Table());
    // A value of blanks, an empty one after '=' and a missing option are all refused in the same
    // way as a value that was not entered. The command line itself is well formed, so the status
    // is 1.
    const std::vector<std::pair<std::vector<std::string>, std::string>> refusals = {
        {{"oprava-faktury", "--zmena-predkontace", "   "}, "Špatná předkontace\n"},
        {{"oprava-faktury", "--zmena-predkontace="}, "Špatná předkontace\n"},
        {{"oprava-vs-faktury"}, "Prefix není zadaný\n"},
        {{"oprava-vs-faktury", "--prefix-allow", " "}, "Prefix není zadaný\n"},
    };
    for (const auto& [args, message] : refusals) {
        const TRun run = Run(args);
        EXPECT_EQ(run.Status, 1) << args[0];
        EXPECT_EQ(run.Err, "davkovna-cli: " + message);
        EXPECT_TRUE(run.Out.empty());
    }
    // A limit that cannot be read as an amount is a usage mistake, so the status is 2 here.
    // "1,234" is among them although a comma is accepted as decimal separator, as in "10,5".
    for (const std::string limit : {"", "abc", "1,234", "1.2.3", "1e3", "--", "1000000000"}) {
        const TRun run = Run({"korekce-faktury", "--limit", limit});
        EXPECT_EQ(run.Status, 2) << limit;
        EXPECT_NE(run.Err.find("--limit"), std::string::npos) << run.Err;
    }
    EXPECT_EQ(Run({"korekce-faktury"}).Status, 2);
    // Compared once after all refusals: none of them may have touched the table, though none was a
    // test run.
    EXPECT_EQ(ReadText(Table()), before);
}

TEST_F(CorrectionCommands, CorrectionChangesTheCodeOfTheSelectionAndRoundsCreditNotes) {
    // The code is given with blanks around it and is stored without them, as the query for '3DB'
    // below shows.
    const std::string out = TestThenReal(
        {"oprava-faktury", "--no-invoices", "--zmena-predkontace", " 3DB ", "--zaokrouhleni"});
    const std::vector<std::string> changed = After(out, "Oprava predkontace: ");
    const std::vector<std::string> rounded = After(out, "Oprava abs.castky: ");
    ASSERT_FALSE(changed.empty());
    ASSERT_FALSE(rounded.empty());
    // The summary has two counts, codes changed and amounts rounded, because the two corrections
    // need not meet the same documents.
    EXPECT_EQ(Lines(out).back(),
              "Nalezeno: " + std::to_string(changed.size()) + "/" + std::to_string(rounded.size()));
    // Equality in both directions: every credit note not deleted has the new code, and no other
    // document has it.
    EXPECT_EQ(Sql("SELECT Doklad FROM data WHERE PredKontac = '3DB' ORDER BY Doklad"),
              Sql("SELECT Doklad FROM data WHERE Dobropis AND NOT FlagDel ORDER BY Doklad"));
    // The query gives 1 only if all three conditions hold. A credit note with KUhradeSDP -120 must
    // have 120 in both Proplatit and PriUhrZbyv.
    for (const std::string& doklad : rounded)
        EXPECT_EQ(Sql("SELECT Proplatit = -KUhradeSDP AND PriUhrZbyv = -KUhradeSDP AND "
                      "KUhradeSDP < 0 FROM data WHERE Doklad = '" +
                      doklad + "'"),
                  (std::vector<std::string>{"1"}));
    // Nothing is left to round.
    EXPECT_EQ(Lines(Run({"oprava-faktury", "--zaokrouhleni"}).Out).back(), "Nalezeno: 0/0");
}

TEST_F(CorrectionCommands, SymbolRewriteTakesTheNumberWithoutThePrefixOnce) {
    // The demo holds a few symbols that are no numbers; the range filter passes them over.
    const std::vector<std::string> before =
        Sql("SELECT Doklad || '=' || VarSymbol FROM data WHERE Doklad LIKE 'FV%' AND NOT FlagDel "
            "AND coalesce(CObjednavk, '') = '' AND VarSymbol <> '' AND length(VarSymbol) <= 9 "
            "AND VarSymbol NOT GLOB '*[^0-9]*' ORDER BY Doklad");
    ASSERT_FALSE(before.empty());
    // The range ends at nine digits, so it takes the same symbols as the query's limit on length.
    // Symbols with other characters fall outside the query and are passed over by the range.
    const std::string out = TestThenReal(
        {"oprava-vs-faktury", "--prefix-allow", "FV", "--vs-from", "0", "--vs-to", "999999999"});
    // Rebuilds the "number=symbol" form of the query from the report. The 11 skips "VarSymbol: ",
    // so what is compared is the symbol as it was before the rewrite.
    std::vector<std::string> reported;
    for (const std::string& line : After(out, "Faktura: "))
        reported.push_back(line.substr(0, line.find(',')) + "=" +
                           line.substr(line.find("VarSymbol: ") + 11));
    EXPECT_EQ(reported, before);
    EXPECT_EQ(Lines(out).back(), "Nalezeno: " + std::to_string(before.size()));
    const std::string doklad = before.front().substr(0, before.front().find('='));
    // The new symbol is the document number without its two-letter prefix, and the old symbol is
    // kept in CObjednavk. A document FV260001 with the symbol 12345 would give "260001;12345".
    EXPECT_EQ(
        Sql("SELECT VarSymbol || ';' || CObjednavk FROM data WHERE Doklad = '" + doklad + "'"),
        (std::vector<std::string>{doklad.substr(2) + ";" +
                                  before.front().substr(before.front().find('=') + 1)}));
    // CObjednavk is filled now, and the rewrite takes only documents where it is empty. A second
    // pass therefore finds none and cannot overwrite the kept symbol.
    EXPECT_EQ(Run({"oprava-vs-faktury", "--prefix-allow", "FV", "--vs-from", "0"}).Out,
              "Nalezeno: 0\n");

    // Without the range the first symbol that is no number stops the run, naming the document
    // and the value, before that document changes.
    const std::string table = ReadText(Table());
    const TRun stopped = Run({"oprava-vs-faktury", "--prefix-allow", "FV"});
    EXPECT_EQ(stopped.Status, 1);
    EXPECT_EQ(stopped.Err.rfind("davkovna-cli: Doklad FV", 0), 0u) << stopped.Err;
    EXPECT_NE(stopped.Err.find("není celé číslo\n"), std::string::npos) << stopped.Err;
    // A stopped run prints no summary, so its output cannot be mistaken for a finished one.
    EXPECT_EQ(stopped.Out.find("Nalezeno"), std::string::npos);
    // The documents with a numeric symbol were rewritten by the real run above, so nothing is left
    // to change before the stop and the file stays the same byte for byte.
    EXPECT_EQ(ReadText(Table()), table);
}

TEST_F(CorrectionCommands, WriteOffTakesTheLimitWithEitherSeparator) {
    // The limit itself is excluded, and abs() takes in negative remainders too. The report lists
    // documents in the order they are stored, hence the order by rowid.
    const std::vector<std::string> expected =
        Sql("SELECT Doklad FROM data WHERE NOT FlagDel AND Proplatit <> 0 AND "
            "abs(Proplatit) < 10.5 ORDER BY rowid");
    ASSERT_FALSE(expected.empty());
    const std::string before = ReadText(Table());
    const TRun test = Run({"korekce-faktury", "--limit", "10,5", "--test"});
    ASSERT_EQ(test.Status, 0) << test.Err;
    EXPECT_EQ(ReadText(Table()), before);
    // The limit is written differently from the test run, "10.50" after "10,5", so equal reports
    // also show that both are read as the same amount.
    const TRun real = Run({"korekce-faktury", "--limit", "10.50"});
    ASSERT_EQ(real.Status, 0) << real.Err;
    EXPECT_EQ(real.Out, test.Out);
    std::vector<std::string> reported;
    for (const std::string& line : After(real.Out, "Faktura: "))
        reported.push_back(line.substr(0, line.find(',')));
    EXPECT_EQ(reported, expected);
    EXPECT_EQ(Lines(real.Out).back(), "Nalezeno: " + std::to_string(expected.size()));
    // Afterwards no document has a remainder other than zero below the limit, so the write-off was
    // stored and not merely reported.
    EXPECT_EQ(Sql("SELECT count(*) FROM data WHERE NOT FlagDel AND Proplatit <> 0 AND "
                  "abs(Proplatit) < 10.5"),
              (std::vector<std::string>{"0"}));
}

}  // namespace
