// The run journal and the undo on copies of the demo tree: every writing operation, run for
// real and undone, leaves every table file of the agenda with the rows and values it had (the
// number series apart: an issued number comes back as a freed one); a row changed again since
// the run is refused by name; an undo killed at any write and started again ends as one that
// ran through; a test run records nothing.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "base/AuxProj.h"
#include "base/DateTime.h"
#include "base/Format.h"
#include "contract/ReadSnapshots.h"
#include "journal/RunJournal.h"
#include "money/DBMoney.h"
#include "ops/ChangeCollector.h"
#include "ops/ChangeList.h"
#include "ops/OpravaFaktury.h"
#include "ops/RunProgress.h"
#include "ops/RunRecord.h"
#include "tests/ops/AgendaFixture.h"
#include "tests/ops/FaultyEngine.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kYear = "2026";

// Every row of every table file of the agenda (relative path -> the rows as "field=value;"
// texts, sorted: a row the undo inserted again has a new row number, nothing else differs).
using TSnapshot = std::map<std::string, std::vector<std::string>>;

std::string RowText(TMoneyTable& table) {
    std::string text;
    for (int i = 1; i < table.FieldTotal(); ++i) {
        const TMoneyField& field = table.FieldAt(i);
        text += field.Name() + "=" + field.GetValue().AsText() + ";";
    }
    return text;
}

TSnapshot Snapshot(const fs::path& root) {
    TSnapshot snapshot;
    const fs::path agenda = root / (std::string("Agenda.") + kDemoAgenda);
    for (const auto& entry : fs::recursive_directory_iterator(agenda)) {
        if (entry.path().extension() != ".dat") continue;
        TMoneyTable table;
        table.SetFileName(entry.path().string());
        table.Open();
        std::vector<std::string>& rows = snapshot[fs::relative(entry.path(), agenda).string()];
        for (table.First(); !table.Eof(); table.Next()) rows.push_back(RowText(table));
        std::sort(rows.begin(), rows.end());
    }
    return snapshot;
}

TSnapshot Snapshot(const TAgendaTree& tree) {
    return Snapshot(tree.Root());
}

// The rows that one snapshot has and the other has not, file by file (empty: equal), so that
// a failure shows what differs and not the whole agenda.
std::string Difference(const TSnapshot& a, const TSnapshot& b) {
    std::string text;
    std::set<std::string> files;
    for (const auto& [file, rows] : a) files.insert(file);
    for (const auto& [file, rows] : b) files.insert(file);
    static const std::vector<std::string> kNone;
    for (const std::string& file : files) {
        const auto& rowsA = a.count(file) ? a.at(file) : kNone;
        const auto& rowsB = b.count(file) ? b.at(file) : kNone;
        std::vector<std::string> onlyA, onlyB;
        std::set_difference(rowsA.begin(), rowsA.end(), rowsB.begin(), rowsB.end(),
                            std::back_inserter(onlyA));
        std::set_difference(rowsB.begin(), rowsB.end(), rowsA.begin(), rowsA.end(),
                            std::back_inserter(onlyB));
        for (const std::string& row : onlyA) text += file + " - " + row + "\n";
        for (const std::string& row : onlyB) text += file + " + " + row + "\n";
    }
    return text;
}

// The series counters blanked: the undo leaves them where the run moved them.
TSnapshot WithoutCounters(TSnapshot snapshot) {
    for (std::string& row : snapshot["Rok.2026/CisRady.dat"]) {
        const size_t at = row.find(";Cislo=");
        row.erase(at, row.find(';', at + 1) - at);
    }
    std::sort(snapshot["Rok.2026/CisRady.dat"].begin(), snapshot["Rok.2026/CisRady.dat"].end());
    return snapshot;
}

TFakturyFilter Prefix(const std::string& prefix) {
    TFakturyFilter filter;
    filter.FPrefixAllow = prefix;
    return filter;
}

TFakturyFilter Unpaid(const std::string& prefix) {
    TFakturyFilter filter = Prefix(prefix);
    filter.FNeuhrazene = 1;
    filter.FDobropisy = false;
    return filter;
}

const TDateTime kDatum = EncodeDate(2026, 6, 30);

// An offset whose payment row cannot be written: the run's end takes the pair's unit back (rows
// deleted again, the number freed), and the undo then finds those changes reverted.
void RevertedPair(TMoneyS3Agenda& agenda) {
    const TFaultyEngines faults({TFault{"Uhrady", 2}});
    EXPECT_ANY_THROW(agenda.VzajemneZapocty({}, "ZAP", kDatum));
}

// A real run that deletes rows: the last 30 item rows of the year. No operation deletes rows (a
// document an error stops is taken back by the recovery, not by the run), so the undo's
// re-insert of a deleted row is shown on this one.
void DeletedRows(TMoneyS3Agenda& agenda) {
    const TRunRecord record(agenda, "ZmenaZaznamu", "Odstranění řádků");
    auto items = agenda.OpenAgendaTable("VFaktPol", kYear);
    items->Open();
    for (int deleted = 0; deleted < 30; ++deleted) {
        items->Last();
        if (items->IsEmpty()) break;
        items->Delete();
    }
}

struct TOperationCase {
    const char* Name;
    // Runs before the snapshot (a run of its own, not the one undone); may be empty.
    std::function<void(TMoneyS3Agenda&)> Setup;
    std::function<void(TMoneyS3Agenda&)> Run;
    bool Numbers;  // the run issues document numbers
};

std::vector<TOperationCase> OperationCases() {
    return {
        {"VymazaniFaktur", nullptr, [](TMoneyS3Agenda& a) { a.VymazaniFaktur(Prefix("FV2026")); },
         false},
        {"OpravaFaktury", nullptr,
         [](TMoneyS3Agenda& a) {
             TOpravaDobropisuData data;
             data.ZmenaPredkontace = true;
             data.NovaPredkontace = "NOVA";
             data.Zaokrouhleni = true;
             a.OpravaFaktury({}, data);
         },
         false},
        {"OpravaVSFaktury", nullptr,
         [](TMoneyS3Agenda& a) {
             // The demo's malformed symbol stops the run half way: what it did is undone too.
             EXPECT_THROW(a.OpravaVSFaktury(Prefix("FV")), EProjError);
         },
         false},
        {"KorekceFaktury", nullptr,
         [](TMoneyS3Agenda& a) { a.KorekceFaktury({}, Money::FromUnits(100000)); }, false},
        {"ZaokrouhleniFaktur", nullptr,
         [](TMoneyS3Agenda& a) { a.ZaokrouhleniFaktur({}, Money::FromUnits(100000)); }, false},
        {"VystaveniDobropisu", nullptr,
         [](TMoneyS3Agenda& a) { a.VystaveniDobropisu(Unpaid("FV2026"), "DBrrrr", kDatum); }, true},
        {"VzajemneZapocty",
         [](TMoneyS3Agenda& a) { a.VystaveniDobropisu(Unpaid("FV2026"), "DBrrrr", kDatum); },
         [](TMoneyS3Agenda& a) { a.VzajemneZapocty({}, "ZAP", kDatum); }, true},
        {"VzajemneZapoctyRevertedPair",
         [](TMoneyS3Agenda& a) { a.VystaveniDobropisu(Unpaid("FV2026"), "DBrrrr", kDatum); },
         RevertedPair, true},
        {"ZmenaZaznamu", nullptr,
         [](TMoneyS3Agenda& a) {
             a.ZmenaZaznamu("VFaktury", true, {{"Doklad", "FV202600001", "FV202600002"}},
                            {{"PredKontac", "JINA", "DALSI"}, {"Poznamka", "a", "b"}});
         },
         false},
        {"NoveCisloDokladu", nullptr,
         [](TMoneyS3Agenda& a) {
             std::string doklad;
             std::int32_t cislo = 0;
             ASSERT_TRUE(a.NoveCisloDokladu("FVrrrr", doklad, cislo));
         },
         true},
    };
}

// The rows as before, but for the numbers the run issued: they come back as freed numbers
// (VolneCis gains them, each with Nenab false) and the series counters stay where the run moved
// them.
void ExpectUndone(const TSnapshot& before, TSnapshot after) {
    std::vector<std::string>& volne = after["Rok.2026/VolneCis.dat"];
    const std::vector<std::string>& volneBefore = before.at("Rok.2026/VolneCis.dat");
    std::vector<std::string> added, lost;
    std::set_difference(volne.begin(), volne.end(), volneBefore.begin(), volneBefore.end(),
                        std::back_inserter(added));
    std::set_difference(volneBefore.begin(), volneBefore.end(), volne.begin(), volne.end(),
                        std::back_inserter(lost));
    EXPECT_TRUE(lost.empty()) << (lost.empty() ? std::string() : lost.front());
    for (const std::string& row : added)
        EXPECT_NE(row.find("Nenab=" + Variant(false).AsText() + ";"), std::string::npos) << row;
    volne = volneBefore;
    EXPECT_EQ(Difference(WithoutCounters(before), WithoutCounters(after)), "");
}

class UndoEachOperation : public ::testing::TestWithParam<TOperationCase> {};

TEST_P(UndoEachOperation, LeavesEveryTableAsBefore) {
    const TOperationCase& c = GetParam();
    TAgendaTree tree(kYear);
    if (c.Setup) c.Setup(tree.Agenda());
    const TSnapshot before = Snapshot(tree);
    c.Run(tree.Agenda());
    const TSnapshot changed = Snapshot(tree);
    ASSERT_NE(changed, before) << "the run changed nothing";
    tree.Agenda().UndoRun(0, false);
    const TSnapshot after = Snapshot(tree);
    if (c.Numbers)
        ExpectUndone(before, after);
    else
        EXPECT_EQ(Difference(before, after), "");
}

INSTANTIATE_TEST_SUITE_P(Operations, UndoEachOperation, ::testing::ValuesIn(OperationCases()),
                         [](const auto& param) { return std::string(param.param.Name); });

// The number of an undone allocation is issued again next, once.
TEST(UndoNumbers, FreedNumberIsIssuedAgainOnce) {
    TAgendaTree tree(kYear);
    std::string first, again, next;
    std::int32_t cislo = 0;
    ASSERT_TRUE(tree.Agenda().NoveCisloDokladu("FVrrrr", first, cislo));
    tree.Agenda().UndoRun(0, false);
    ASSERT_TRUE(tree.Agenda().NoveCisloDokladu("FVrrrr", again, cislo));
    ASSERT_TRUE(tree.Agenda().NoveCisloDokladu("FVrrrr", next, cislo));
    EXPECT_EQ(again, first);
    EXPECT_NE(next, first);
}

// A field the run wrote, changed again by someone else.
void ChangePredKontac(TAgendaTree& tree, const std::string& doklad, const std::string& value) {
    std::unique_ptr<TMoneyTable> faktury = tree.OpenFaktury("Doklad");
    ASSERT_TRUE(faktury->SeekKey({doklad}));
    faktury->Edit();
    faktury->FieldNamed("PredKontac").SetText(value);
    faktury->Post();
}

std::string PredKontac(TAgendaTree& tree, const std::string& doklad) {
    std::unique_ptr<TMoneyTable> faktury = tree.OpenFaktury("Doklad");
    EXPECT_TRUE(faktury->SeekKey({doklad}));
    return faktury->FieldNamed("PredKontac").GetText();
}

TEST(UndoRefusal, NamesTheRowChangedSinceAndForceRevertsTheRest) {
    TAgendaTree tree(kYear);
    const std::string old1 = PredKontac(tree, "FV202600001");
    const std::string old2 = PredKontac(tree, "FV202600002");
    TOpravaDobropisuData data;
    data.ZmenaPredkontace = true;
    data.NovaPredkontace = "NOVA";
    tree.Agenda().OpravaFaktury(Prefix("FV2026"), data);
    ChangePredKontac(tree, "FV202600002", "RUCNE");

    try {
        tree.Agenda().UndoRun(0, false);
        FAIL() << "the undo went on";
    } catch (const EProjError& error) {
        const std::string text = error.what();
        for (const char* part : {"Rok.2026/VFaktury.DAT", "Doklad=FV202600002", "PredKontac",
                                 "'RUCNE'", "'NOVA'", "--force"})
            EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    }
    EXPECT_EQ(PredKontac(tree, "FV202600001"), "NOVA");  // nothing reverted

    EXPECT_THROW(tree.Agenda().UndoRun(0, true), EProjError);
    EXPECT_EQ(PredKontac(tree, "FV202600001"), old1);
    EXPECT_EQ(PredKontac(tree, "FV202600002"), "RUCNE");
    EXPECT_NE(old2, "RUCNE");
    const std::vector<TJournalRun> runs = tree.Agenda().UndoRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs.front().State, "undone");
    EXPECT_THROW(tree.Agenda().UndoRun(0, false), EProjError);  // nothing left to undo
}

// A credit note changed since its run stays (with --force), and so does its number: the other
// credit notes go and their numbers come back to the series as freed ones.
TEST(UndoRefusal, NumberOfADocumentThatStaysStaysIssued) {
    TAgendaTree tree(kYear);
    tree.Agenda().VystaveniDobropisu(Unpaid("FV2026"), "DBrrrr", kDatum);
    std::vector<std::string> numbers;
    {
        TRunJournal journal(tree.Root().string() + "/Agenda." + kDemoAgenda + "/", false);
        for (const TJournalChange& change : journal.Changes(journal.Runs().front().Id))
            if (change.Kind == TChangeKind::ckNumber) numbers.push_back(change.Note);
    }
    ASSERT_GE(numbers.size(), 2u);
    ChangePredKontac(tree, numbers.front(), "RUCNE");

    EXPECT_THROW(tree.Agenda().UndoRun(0, true), EProjError);
    const std::vector<std::string> lines = tree.LogLines();
    auto logged = [&lines](const std::string& text) {
        return std::any_of(lines.begin(), lines.end(), [&text](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    };
    EXPECT_TRUE(logged(Format("Číslo %s zůstává vydané", {numbers.front()})));
    for (size_t i = 1; i < numbers.size(); ++i) {
        EXPECT_FALSE(logged(Format("Číslo %s zůstává vydané", {numbers[i]}))) << numbers[i];
        EXPECT_TRUE(logged(Format("Číslo %s vráceno do řady jako volné", {numbers[i]})))
            << numbers[i];
    }
    EXPECT_EQ(PredKontac(tree, numbers.front()), "RUCNE");
    std::unique_ptr<TMoneyTable> faktury = tree.OpenFaktury("Doklad");
    EXPECT_FALSE(faktury->SeekKey({numbers[1]}));
}

// The agenda folder of `tree`, where the journal and the pending files live.
fs::path AgendaFolder(const TAgendaTree& tree) {
    return tree.Root() / (std::string("Agenda.") + kDemoAgenda);
}

// Makes the SQLite file `path` by running `sql` on it.
void MakeSqliteFile(const fs::path& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST(UndoJournal, TestRunRecordsNothingRealRunListsItself) {
    TAgendaTree tree(kYear);
    const fs::path journal = AgendaFolder(tree) / kJournalFileName;
    tree.Agenda().FTest = true;
    tree.Agenda().VymazaniFaktur(Prefix("FV2026"));
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_TRUE(tree.Agenda().UndoRuns().empty());
    tree.Agenda().FTest = false;
    tree.Agenda().VymazaniFaktur(Prefix("FV202600001"));
    const std::vector<TJournalRun> runs = tree.Agenda().UndoRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs.front().Operation, "VymazaniFaktur");
    EXPECT_EQ(runs.front().Caption, "Vymazání v.faktur");
    EXPECT_EQ(runs.front().Agenda, kDemoAgenda);
    EXPECT_EQ(runs.front().Year, kYear);
    EXPECT_GE(runs.front().Rows, 1);
    EXPECT_EQ(runs.front().State, "done");
}

// Undoes the last run in a child process that ends right after table write `at` of the undo.
// True when the child got there; false when the undo ended before.
bool UndoKilledAfterWrite(TAgendaTree& tree, int at) {
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            const TFaultyEngines faults({TFault{"", at, false, true}});
            tree.Agenda().UndoRun(0, false);
        } catch (...) {
        }
        ::_exit(1);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    return WEXITSTATUS(status) == kKilledStatus;
}

struct TKillCase {
    const char* Name;
    std::function<void(TMoneyS3Agenda&)> Run;
};

class UndoKilled : public ::testing::TestWithParam<TKillCase> {};

TEST_P(UndoKilled, RestartEndsAsAnUndisturbedUndo) {
    int killed = 0;
    for (int at : {1, 3, 7, 19, 50}) {
        TAgendaTree tree(kYear);
        GetParam().Run(tree.Agenda());
        // The undisturbed undo, on a copy of the tree as the run left it.
        TSnapshot expected;
        {
            const TTempDir copy;
            const fs::path root = copy.Path() / "Money";
            fs::copy(tree.Root(), root, fs::copy_options::recursive);
            TMoneyS3Agenda(root.string(), kDemoAgenda, kYear, nullptr).UndoRun(0, false);
            expected = Snapshot(root);
        }
        if (!UndoKilledAfterWrite(tree, at)) break;
        ++killed;
        // Killed once more in the second undo (when it gets that far), then left to finish.
        if (at <= 2 || UndoKilledAfterWrite(tree, at / 2)) tree.Agenda().UndoRun(0, false);
        EXPECT_EQ(Difference(expected, Snapshot(tree)), "") << "killed after write " << at;
        EXPECT_EQ(tree.Agenda().UndoRuns().front().State, "undone");
    }
    EXPECT_GE(killed, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, UndoKilled,
    ::testing::Values(TKillCase{"Edits",
                                [](TMoneyS3Agenda& a) { a.VymazaniFaktur(Prefix("FV20260001")); }},
                      TKillCase{"InsertsAndNumbers",
                                [](TMoneyS3Agenda& a) {
                                    a.VystaveniDobropisu(Unpaid("FV2026000"), "DBrrrr", kDatum);
                                }},
                      TKillCase{"Deletions",
                                [](TMoneyS3Agenda& a) {
                                    a.VystaveniDobropisu(Unpaid("FV2026000"), "DBrrrr", kDatum);
                                    DeletedRows(a);
                                }}),
    [](const auto& param) { return std::string(param.param.Name); });

// Runs `run` in a child process that ends right after table write `at` of the run (its journal
// has the entries committed before each write; an insert's row number is not recorded yet).
bool RunKilledAfterWrite(TAgendaTree& tree, const std::function<void(TMoneyS3Agenda&)>& run,
                         int at) {
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            const TFaultyEngines faults({TFault{"", at, false, true}});
            run(tree.Agenda());
        } catch (...) {
        }
        ::_exit(1);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    return WEXITSTATUS(status) == kKilledStatus;
}

class RunKilled : public ::testing::TestWithParam<TKillCase> {};

TEST_P(RunKilled, UndoOfTheStoppedRunRestoresEveryRow) {
    int killed = 0;
    for (int at : {1, 2, 4, 9, 23}) {
        TAgendaTree tree(kYear);
        const TSnapshot before = Snapshot(tree);
        if (!RunKilledAfterWrite(tree, GetParam().Run, at)) break;
        ++killed;
        const std::vector<TJournalRun> runs = tree.Agenda().UndoRuns();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs.front().State, "running");
        tree.Agenda().UndoRun(0, false);
        ExpectUndone(before, Snapshot(tree));
    }
    EXPECT_GE(killed, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RunKilled,
    ::testing::Values(TKillCase{"Edits",
                                [](TMoneyS3Agenda& a) { a.VymazaniFaktur(Prefix("FV2026000")); }},
                      TKillCase{"InsertsAndNumbers",
                                [](TMoneyS3Agenda& a) {
                                    a.VystaveniDobropisu(Unpaid("FV2026000"), "DBrrrr", kDatum);
                                }}),
    [](const auto& param) { return std::string(param.param.Name); });

// The pending files in the agenda folder of `tree`.
std::vector<fs::path> PendingFiles(const TAgendaTree& tree) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(AgendaFolder(tree)))
        if (entry.path().filename().string().rfind(kPendingPrefix, 0) == 0)
            files.push_back(entry.path());
    return files;
}

// A file at the journal's place that is not a journal of this program is never written: the
// run stops before its first change.
TEST(UndoJournal, ForeignFileAtTheJournalsPlaceStopsTheRunUnchanged) {
    TAgendaTree tree(kYear);
    const fs::path journal = AgendaFolder(tree) / kJournalFileName;
    MakeSqliteFile(journal, "CREATE TABLE notes(text)");
    const TSnapshot before = Snapshot(tree);
    try {
        tree.Agenda().VymazaniFaktur(Prefix("FV2026000"));
        ADD_FAILURE() << "the run went on";
    } catch (const EProjError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Soubor " + journal.string() + " není deník běhů tohoto programu");
    }
    EXPECT_EQ(Difference(before, Snapshot(tree)), "");
    EXPECT_TRUE(PendingFiles(tree).empty());
}

// A program killed while making the journal leaves its making file (and SQLite's rollback journal
// beside it), never an empty journal: the next run makes the journal and removes what was left.
TEST(UndoJournal, JournalMadeByAKilledProgramIsMadeAgainAndItsLeftoversGo) {
    TAgendaTree tree(kYear);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);  // its number now names no process
    const fs::path agenda = AgendaFolder(tree);
    const std::string making = std::string(kJournalFileName) + ".making-" + std::to_string(child);
    MakeSqliteFile(agenda / making, "CREATE TABLE half(x)");
    MakeSqliteFile(agenda / (making + "-journal"), "CREATE TABLE half(x)");
    tree.Agenda().VymazaniFaktur(Prefix("FV202600001"));
    ASSERT_EQ(tree.Agenda().UndoRuns().size(), 1u);
    EXPECT_FALSE(fs::exists(agenda / making));
    EXPECT_FALSE(fs::exists(agenda / (making + "-journal")));
}

// A journal of version 1 (every change committed to it, no run token) reads as it did and takes
// the runs recorded since.
TEST(UndoJournal, VersionOneJournalIsReadAndRecordedInto) {
    TAgendaTree tree(kYear);
    const fs::path journal = AgendaFolder(tree) / kJournalFileName;
    MakeSqliteFile(journal, R"sql(
            PRAGMA journal_mode=WAL;
            CREATE TABLE runs(id INTEGER PRIMARY KEY AUTOINCREMENT, operation TEXT NOT NULL,
              caption TEXT NOT NULL, started TEXT NOT NULL, started_unix INTEGER NOT NULL,
              agenda TEXT NOT NULL, year TEXT NOT NULL, state TEXT NOT NULL);
            CREATE TABLE changes(run INTEGER NOT NULL, seq INTEGER NOT NULL,
              table_file TEXT NOT NULL, kind TEXT NOT NULL, row_number INTEGER,
              note TEXT NOT NULL DEFAULT '', undo_state INTEGER NOT NULL DEFAULT 0,
              undo_row_number INTEGER, undo_mark INTEGER, PRIMARY KEY(run, seq)) WITHOUT ROWID;
            CREATE TABLE change_fields(run INTEGER NOT NULL, seq INTEGER NOT NULL,
              position INTEGER NOT NULL, field TEXT NOT NULL, type TEXT NOT NULL, old, new,
              PRIMARY KEY(run, seq, position)) WITHOUT ROWID;
            INSERT INTO runs VALUES (1, 'VymazaniFaktur', 'Vymazání v.faktur',
              '2026-12-01 10:00:00', 1796119200, 'NOVAK', '2026', 'done');
            INSERT INTO changes(run, seq, table_file, kind, row_number)
              VALUES (1, 1, 'Rok.2026/VFaktury.DAT', 'edit', 1);
            INSERT INTO change_fields VALUES (1, 1, 0, 'FlagDel', 'B', 0, 1);
            PRAGMA application_id=1297298250;
            PRAGMA user_version=1;)sql");
    std::vector<TJournalRun> runs = tree.Agenda().UndoRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs.front().Rows, 1);
    tree.Agenda().VymazaniFaktur(Prefix("FV202600001"));
    runs = tree.Agenda().UndoRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs.front().Id, 2);
    EXPECT_EQ(runs.front().State, "done");
    EXPECT_GE(runs.front().Rows, 1);
    EXPECT_TRUE(PendingFiles(tree).empty());
}

// A stopped run leaves its pending file; the next program that opens the journal moves its
// whole records in, so the undo restores every row the run changed. A record the stop cut
// short describes a change that was never made and is dropped.
TEST(UndoJournal, StoppedRunsPendingRecordsAreMovedInUpToACutOne) {
    TAgendaTree tree(kYear);
    const TSnapshot before = Snapshot(tree);
    const auto run = [](TMoneyS3Agenda& a) { a.VymazaniFaktur(Prefix("FV2026000")); };
    ASSERT_TRUE(RunKilledAfterWrite(tree, run, 5));
    const std::vector<fs::path> pending = PendingFiles(tree);
    ASSERT_EQ(pending.size(), 1u);
    {
        // A record whose length promises more than the file holds, as a cut write leaves it.
        std::ofstream cut(pending.front(), std::ios::binary | std::ios::app);
        cut.write(
            "\x40\0\0\0\x01\x02\x03\x04\x05\x06\x07\x08"
            "C\x06",
            14);
    }
    const std::vector<TJournalRun> runs = tree.Agenda().UndoRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs.front().State, "running");
    // The fifth write's outcome was to go with the next record: killed before it, the change is
    // not known to be made and counts for nothing; the undo finds it made on the row.
    EXPECT_EQ(runs.front().Rows, 4);
    EXPECT_TRUE(PendingFiles(tree).empty());
    tree.Agenda().UndoRun(0, false);
    ExpectUndone(before, Snapshot(tree));
}

// A pending file that names a run this journal does not hold (its journal was removed since) is
// never moved into the new journal's run of that number.
TEST(UndoJournal, PendingFileOfAnotherJournalIsLeftAlone) {
    TAgendaTree tree(kYear);
    ASSERT_TRUE(RunKilledAfterWrite(
        tree, [](TMoneyS3Agenda& a) { a.VymazaniFaktur(Prefix("FV2026000")); }, 3));
    const fs::path agenda = AgendaFolder(tree);
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(agenda / (std::string(kJournalFileName) + suffix));
    ASSERT_EQ(PendingFiles(tree).size(), 1u);
    // The documents the stopped run did not reach: run 1 of the new journal, as the file's.
    tree.Agenda().VymazaniFaktur(Prefix("FV2026000"));
    const std::vector<TJournalRun> runs = tree.Agenda().UndoRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs.front().Id, 1);
    TRunJournal journal(agenda.string() + "/", false);
    const std::vector<TJournalChange> changes = journal.Changes(1);
    for (const TJournalChange& change : changes)
        EXPECT_EQ(std::count_if(changes.begin(), changes.end(),
                                [&](const TJournalChange& other) {
                                    return other.TableFile == change.TableFile &&
                                           other.RowNumber == change.RowNumber;
                                }),
                  1)
            << "row " << change.RowNumber << " of " << change.TableFile << " recorded twice";
    EXPECT_EQ(PendingFiles(tree).size(), 1u);
}

// While a run is being recorded, its changes are not all in the journal: another program's undo
// refuses it rather than revert part of it.
TEST(UndoJournal, RunStillRecordedIsNotUndone) {
    TAgendaTree tree(kYear);
    TMoneyS3Agenda other(tree.Root().string(), kDemoAgenda, kYear, nullptr);
    std::string refusal;
    std::string stateMeanwhile;
    tree.Agenda().FBetweenDocuments = [&] {
        if (!refusal.empty() || PendingFiles(tree).empty()) return;
        EndReadSnapshots();
        stateMeanwhile = other.UndoRuns().front().State;
        try {
            other.UndoRun(0, false);
            refusal = "undone";
        } catch (const EProjError& error) {
            refusal = error.what();
        }
    };
    tree.Agenda().VymazaniFaktur(Prefix("FV2026000"));
    EXPECT_EQ(stateMeanwhile, "running");
    EXPECT_EQ(refusal, "Běh 1 ještě probíhá; vrátit jej lze, až skončí");
    tree.Agenda().FBetweenDocuments = nullptr;
    const std::vector<TJournalRun> runs = other.UndoRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs.front().State, "done");
    EXPECT_TRUE(PendingFiles(tree).empty());
}

}  // namespace

namespace {

// The rows of one real run of the pre-posting change of the invoices with `prefix`, run through
// the progress channel as both front ends run it; `between` is called before each document.
void ChangePredKontacRun(TAgendaTree& tree, const std::string& prefix,
                         const std::function<void(TRunProgress&)>& between) {
    TRunProgress progress;
    tree.Agenda().FBetweenDocuments = [&] { between(progress); };
    TOpravaDobropisuData data;
    data.ZmenaPredkontace = true;
    data.NovaPredkontace = "NOVA";
    try {
        RunWithProgress(tree.Agenda(), progress,
                        [&] { tree.Agenda().OpravaFaktury(Prefix(prefix), data); });
    } catch (...) {
        tree.Agenda().FBetweenDocuments = nullptr;
        throw;
    }
    tree.Agenda().FBetweenDocuments = nullptr;
}

}  // namespace

// A write the engine refuses (another program writes VFaktury for longer than the engine waits)
// changed nothing: the run is listed as ended by that error with no row changed, and its undo
// reverts nothing.
TEST(UndoJournal, RefusedWriteCountsForNothingAndTheRunEndsAsAnError) {
    TAgendaTree tree(kYear);
    const TSnapshot before = Snapshot(tree);
    sqlite3* other = nullptr;
    const fs::path faktury = tree.Root() / (std::string("Agenda.") + kDemoAgenda) /
                             (std::string("Rok.") + kYear) / "VFaktury.dat";
    ASSERT_TRUE(fs::exists(faktury));
    ASSERT_EQ(sqlite3_open(faktury.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(other);
    std::string error;
    try {
        ChangePredKontacRun(tree, "FV202600001", [](TRunProgress&) {});
    } catch (const std::exception& e) {
        error = e.what();
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_FALSE(error.empty()) << "the write was not refused";
    EXPECT_EQ(Difference(before, Snapshot(tree)), "");
    const std::vector<TJournalRun> runs = tree.Agenda().UndoRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs.front().Rows, 0);
    EXPECT_EQ(runs.front().State, "error");
    EXPECT_EQ(runs.front().Message, error);
    const size_t start = tree.LogLines().size();
    tree.Agenda().UndoRun(0, false);
    const std::vector<std::string> lines = tree.LogLines();
    ASSERT_GT(lines.size(), start);
    EXPECT_EQ(lines.back(), "Vráceno řádků: 0, odmítnuto: 0");
    EXPECT_EQ(Difference(before, Snapshot(tree)), "");
}

// A run the user stops between two documents is listed as stopped, one that runs through as done;
// each with the rows it changed.
TEST(UndoJournal, StoppedRunIsListedAsStopped) {
    TAgendaTree tree(kYear);
    int documents = 0;
    ChangePredKontacRun(tree, "FV2026000", [&](TRunProgress& progress) {
        if (++documents == 3) progress.RequestCancel();
    });
    ChangePredKontacRun(tree, "FV202600009", [](TRunProgress&) {});
    const std::vector<TJournalRun> runs = tree.Agenda().UndoRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].State, "stopped");
    EXPECT_EQ(runs[1].Rows, 2);
    EXPECT_EQ(runs[1].Message, "");
    EXPECT_EQ(runs[0].State, "done");
}

namespace {

std::string CsvOf(const TChangeList& list) {
    std::ostringstream out;
    list.WriteCsv(out);
    return out.str();
}

struct TStoppedRunCase {
    const char* Name;
    std::function<void(TMoneyS3Agenda&)> Setup;  // a run of its own before; may be empty
    TFault Fault;
    std::function<void(TMoneyS3Agenda&)> Run;
};

class ChangeListOfAStoppedRun : public ::testing::TestWithParam<TStoppedRunCase> {};

}  // namespace

// An error stops the run inside its second document: the run's end takes that document back, and
// its lines leave the run's list, so that the list (and the journal's) names only rows the
// tables hold. Each table gains exactly the rows the list says were inserted (the series' own
// tables aside: the number taken back returns to the freed numbers).
TEST_P(ChangeListOfAStoppedRun, NamesNothingOfTheDocumentTakenBack) {
    TAgendaTree tree(kYear);
    if (GetParam().Setup) GetParam().Setup(tree.Agenda());
    const TSnapshot before = Snapshot(tree);
    TChangeList list;
    tree.Agenda().FChangeList = &list;
    {
        const TFaultyEngines faults({GetParam().Fault});
        EXPECT_ANY_THROW(GetParam().Run(tree.Agenda()));
    }
    tree.Agenda().FChangeList = nullptr;
    const std::vector<std::string> lines = tree.LogLines();
    ASSERT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("Nedokončený doklad ", 0) == 0;
    })) << "no document was taken back";
    ASSERT_FALSE(list.Empty()) << "the first document's lines are missing";

    // The list names a table file as the run opened it (the accounting system's upper-case
    // extension), the snapshot as the folder holds it.
    const auto lower = [](std::string_view text) {
        std::string lowered(text);
        for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lowered;
    };
    std::map<std::string, std::set<std::string>> inserted;
    for (std::size_t i = 0; i < list.Size(); ++i) {
        const TChangeEntry entry = list.At(i);
        EXPECT_NE(entry.Kind, kChangeDelete);
        if (entry.Kind == kChangeInsert)
            inserted[lower(entry.Table)].insert(std::string(entry.Row));
    }
    const TSnapshot after = Snapshot(tree);
    for (const auto& [file, rows] : after) {
        if (file.ends_with("CisRady.dat") || file.ends_with("VolneCis.dat")) continue;
        const std::size_t had = before.count(file) ? before.at(file).size() : 0;
        EXPECT_EQ(rows.size() - had, inserted[lower(file)].size()) << file;
    }

    TChangeList fromJournal;
    tree.Agenda().RunChanges(0, fromJournal);
    EXPECT_EQ(CsvOf(fromJournal), CsvOf(list));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ChangeListOfAStoppedRun,
    ::testing::Values(
        TStoppedRunCase{
            "CreditNotes", nullptr, TFault{"RelLinks", 2},
            [](TMoneyS3Agenda& a) { a.VystaveniDobropisu(Unpaid("FV2026"), "DBrrrr", kDatum); }},
        TStoppedRunCase{
            "Offset",
            [](TMoneyS3Agenda& a) { a.VystaveniDobropisu(Unpaid("FV2026"), "DBrrrr", kDatum); },
            TFault{"Uhrady", 3}, [](TMoneyS3Agenda& a) { a.VzajemneZapocty({}, "ZAP", kDatum); }}),
    [](const auto& param) { return std::string(param.param.Name); });

namespace {

// The live credit notes per invoice number they were issued for (ParSymbol), in the years given.
std::map<std::string, int> CreditNotesPerInvoice(TAgendaTree& tree,
                                                 const std::vector<std::string>& years) {
    std::map<std::string, int> count;
    for (const std::string& year : years) {
        auto table = tree.Agenda().OpenAgendaTable("VFaktury", year);
        table->Open();
        for (; !table->Eof(); table->Next())
            if (table->FieldNamed("Dobropis").GetBool() && !table->FieldNamed("FlagDel").GetBool())
                ++count[table->FieldNamed("ParSymbol").GetText()];
    }
    return count;
}

// The program's own files of the agenda folder (the run journal, pending files) with their
// bytes, and the rows of every table file (TestRunsAfterAKillLeaveEveryFileByteForByte checks
// the table files' bytes).
std::string AgendaState(const TAgendaTree& tree) {
    std::string state;
    for (const auto& entry : fs::recursive_directory_iterator(AgendaFolder(tree))) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.rfind("Davkovna-undo", 0) == 0 &&
            !name.ends_with("-shm"))
            state += name + ":" +
                     std::to_string(std::hash<std::string>()(FileBytes(entry.path()))) + "\n";
    }
    for (const auto& [file, rows] : Snapshot(tree))
        state += file + ":" + std::to_string(rows.size()) + "\n";
    return state + Difference(Snapshot(tree), {});
}

}  // namespace

// A credit-note run into the next year's folder, killed after any of its writes: the next real
// run, dated in the working year, takes the unfinished credit note back as a whole (its items,
// its number) and issues it again, so that every invoice ends with the credit notes an
// undisturbed run gives it, never two.
TEST(UnitOfWork, CreditNoteRunKilledAnywhereLeavesOneCreditNotePerInvoice) {
    const auto run = [](TDateTime datum) {
        return [datum](TMoneyS3Agenda& a) {
            a.VystaveniDobropisu(Unpaid("FV2025000"), "DBrrrr", datum);
        };
    };
    std::map<std::string, int> expected;
    {
        TAgendaTree tree("2025");
        run(EncodeDate(2026, 1, 15))(tree.Agenda());
        expected = CreditNotesPerInvoice(tree, {"2025", "2026"});
    }
    int killed = 0;
    for (int at : {1, 2, 3, 4, 5, 7, 9, 12}) {
        TAgendaTree tree("2025");
        if (!RunKilledAfterWrite(tree, run(EncodeDate(2026, 1, 15)), at)) break;
        ++killed;
        run(EncodeDate(2025, 12, 15))(tree.Agenda());
        EXPECT_EQ(CreditNotesPerInvoice(tree, {"2025", "2026"}), expected)
            << "killed after write " << at;
    }
    EXPECT_GE(killed, 4);
}

// After a kill in the middle of a document, a test run writes nothing (every file of the agenda,
// the journal and the stopped run's pending file included, stays byte for byte) and names the
// unfinished document in its first line; the next real run takes it back and reports it.
TEST(UnitOfWork, TestRunAfterAKillNamesTheWaitingUnitAndWritesNothing) {
    TAgendaTree tree(kYear);
    const auto issue = [](TMoneyS3Agenda& a) {
        a.VystaveniDobropisu(Unpaid("FV2026000"), "DBrrrr", kDatum);
    };
    ASSERT_TRUE(RunKilledAfterWrite(tree, issue, 4));
    const std::string before = AgendaState(tree);
    const size_t start = tree.LogLines().size();
    tree.Agenda().FTest = true;
    issue(tree.Agenda());
    tree.Agenda().FTest = false;
    EXPECT_TRUE(AgendaState(tree) == before) << "a test run changed the agenda";
    std::vector<std::string> lines = tree.LogLines();
    ASSERT_GT(lines.size(), start);
    EXPECT_EQ(
        lines[start].rfind("Nedokončené doklady čekají na ostrý běh, který je vrátí: FV2026", 0),
        0u)
        << lines[start];
    EXPECT_NE(lines[start].find("(běh 1)"), std::string::npos) << lines[start];
    EXPECT_EQ(tree.Agenda().RecoverUnits().TakenBack, 1);
    lines = tree.LogLines();
    EXPECT_EQ(lines.back().rfind("Nedokončený doklad FV2026", 0), 0u) << lines.back();
    EXPECT_EQ(tree.Agenda().RecoverUnits().TakenBack, 0);
}

namespace {

struct TReportCase {
    const char* Name;
    std::function<void(TMoneyS3Agenda&)> Run;
    const char* Caption;
};

// The lines the log got since line `from`.
std::vector<std::string> LinesSince(const TAgendaTree& tree, size_t from) {
    const std::vector<std::string> lines = tree.LogLines();
    return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())), lines.end()};
}

}  // namespace

class ReportKilled : public ::testing::TestWithParam<TReportCase> {};

// A run of one-row documents killed between a document's write and its report line: the next
// real run names that document on a line of its own, once, with the killed run's number, counts
// it apart, and reports only what it changes itself; together the two runs name every document
// an undisturbed run names, each once.
TEST_P(ReportKilled, TheNextRealRunReportsTheDocumentOnce) {
    std::vector<std::string> undisturbed;
    {
        TAgendaTree tree(kYear);
        GetParam().Run(tree.Agenda());
        undisturbed = tree.LogLines();
    }
    ASSERT_GE(undisturbed.size(), 4u);
    const size_t documents = undisturbed.size() - 1;  // the last line is the summary
    for (size_t at : {size_t{1}, size_t{3}}) {
        TAgendaTree tree(kYear);
        ASSERT_TRUE(RunKilledAfterWrite(tree, GetParam().Run, static_cast<int>(at)));
        const std::vector<std::string> killed = tree.LogLines();
        ASSERT_EQ(killed, std::vector<std::string>(
                              undisturbed.begin(),
                              undisturbed.begin() + static_cast<std::ptrdiff_t>(at - 1)));
        // A test run first: it writes nothing, names the document the real run will report,
        // and reports the rest as the real run does.
        tree.Agenda().FTest = true;
        GetParam().Run(tree.Agenda());
        tree.Agenda().FTest = false;
        const std::vector<std::string> preview = LinesSince(tree, killed.size());
        const size_t real = tree.LogLines().size();
        GetParam().Run(tree.Agenda());
        const std::vector<std::string> resumed = LinesSince(tree, real);
        ASSERT_GE(resumed.size(), 3u);
        const std::string& document = undisturbed[at - 1];
        const std::string prefix = "Doklad ";
        ASSERT_EQ(resumed[0].rfind(prefix, 0), 0u) << resumed[0];
        const std::string number =
            resumed[0].substr(prefix.size(), resumed[0].find(' ', prefix.size()) - prefix.size());
        EXPECT_NE(document.find(number), std::string::npos) << document << " / " << resumed[0];
        EXPECT_EQ(resumed[0], Format("Doklad %s změnil přerušený běh 1 (%s), hlášení o něm chybělo",
                                     {number, std::string(GetParam().Caption)}));
        EXPECT_EQ(resumed[1],
                  "Hlášeno za přerušené běhy: 1 dokladů (souhrn tohoto běhu je nepočítá)");
        // The rest is what an undisturbed run reports after that document; its own summary
        // counts only its own documents.
        EXPECT_EQ(
            std::vector<std::string>(resumed.begin() + 2, resumed.end() - 1),
            std::vector<std::string>(undisturbed.begin() + static_cast<std::ptrdiff_t>(at),
                                     undisturbed.begin() + static_cast<std::ptrdiff_t>(documents)));
        EXPECT_NE(resumed.back().find(std::to_string(documents - at)), std::string::npos)
            << resumed.back();
        ASSERT_EQ(preview.size(), resumed.size() - 1);
        EXPECT_EQ(preview[0], Format("Doklady přerušeného běhu bez hlášení čekají na ostrý běh, "
                                     "který je ohlásí: %s (běh 1)",
                                     {number}));
        EXPECT_EQ(std::vector<std::string>(preview.begin() + 1, preview.end()),
                  std::vector<std::string>(resumed.begin() + 2, resumed.end()));
        // Once: the next run names it no more.
        const size_t mark = tree.LogLines().size();
        GetParam().Run(tree.Agenda());
        for (const std::string& line : LinesSince(tree, mark))
            EXPECT_EQ(line.find("přerušen"), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, ReportKilled,
                         ::testing::Values(TReportCase{"SymbolRewrite",
                                                       [](TMoneyS3Agenda& a) {
                                                           a.OpravaVSFaktury(Prefix("FV20260000"));
                                                       },
                                                       "Oprava VS faktury"},
                                           TReportCase{"WriteOff",
                                                       [](TMoneyS3Agenda& a) {
                                                           a.KorekceFaktury(
                                                               Unpaid("FV20260"),
                                                               Money::FromUnits(1000000));
                                                       },
                                                       "Korekce v.faktury"}),
                         [](const auto& param) { return std::string(param.param.Name); });

namespace {

// Every file under the root of `tree` with its bytes; SQLite's shared-memory index of a
// write-ahead log (`-shm`) only by its presence: it holds readers' marks and the index a reader
// rebuilds from the log, never data, and every reader of the file writes it.
std::map<std::string, std::string> EveryFile(const TAgendaTree& tree) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(tree.Root())) {
        if (!entry.is_regular_file()) continue;
        const std::string name = fs::relative(entry.path(), tree.Root()).string();
        files[name] = name.ends_with("-shm") ? std::string("(index)") : FileBytes(entry.path());
    }
    return files;
}

}  // namespace

// A real run killed half way leaves the write-ahead log of a table file behind; a test run of
// every writing operation then changes no byte of any file (a reader that closes the table last
// used to checkpoint that log into the table file).
TEST(UnitOfWork, TestRunsAfterAKillLeaveEveryFileByteForByte) {
    TAgendaTree tree(kYear);
    tree.Agenda().VystaveniDobropisu(Unpaid("FV2026"), "DBrrrr", kDatum);
    ASSERT_TRUE(RunKilledAfterWrite(
        tree, [](TMoneyS3Agenda& a) { a.VymazaniFaktur(Prefix("FV2026")); }, 3));
    const std::map<std::string, std::string> before = EveryFile(tree);
    ASSERT_TRUE(std::any_of(before.begin(), before.end(), [](const auto& file) {
        return file.first.ends_with(".dat-wal") && !file.second.empty();
    })) << "the kill left no write-ahead log";
    for (const TOperationCase& operation : OperationCases()) {
        // The allocation alone issues a number in a test run too; the reverted pair is a real
        // run's undo.
        if (std::string(operation.Name) == "NoveCisloDokladu" ||
            std::string(operation.Name) == "VzajemneZapoctyRevertedPair")
            continue;
        tree.Agenda().FTest = true;
        try {
            operation.Run(tree.Agenda());
        } catch (const std::exception&) {
            // A refusal is the test run's answer; what counts is that it wrote nothing.
        }
        tree.Agenda().FTest = false;
        const std::map<std::string, std::string> after = EveryFile(tree);
        for (const auto& [name, bytes] : before) {
            const auto found = after.find(name);
            EXPECT_TRUE(found != after.end() && found->second == bytes)
                << operation.Name << " changed " << name;
        }
        for (const auto& [name, bytes] : after)
            EXPECT_TRUE(before.count(name)) << operation.Name << " added " << name;
    }
}

// An allocation stopped between its record in the journal and the series' own write (the
// counter's write refused): the recovery gives no freed number for it, as the counter has not
// passed the number and issues it in its turn; the next run issues that number once.
TEST(UnitOfWork, NumberNeverIssuedIsNotFreedByTheRecovery) {
    TAgendaTree tree(kYear);
    const auto freed = [&tree] {
        std::vector<std::int64_t> numbers;
        auto volne = tree.Agenda().OpenAgendaTable("VolneCis", kYear);
        volne->Open();
        for (; !volne->Eof(); volne->Next())
            if (volne->FieldNamed("Rada").GetText() == "DBrrrr")
                numbers.push_back(volne->FieldNamed("Cislo").GetInt());
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    };
    const std::vector<std::int64_t> before = freed();
    const auto issue = [](TMoneyS3Agenda& a) {
        a.VystaveniDobropisu(Unpaid("FV2026000"), "DBrrrr", kDatum);
    };
    {
        const TFaultyEngines faults({TFault{"CisRady", 1, false, false}});
        EXPECT_ANY_THROW(issue(tree.Agenda()));
    }
    // The stopped run's own end took its unfinished unit back; nothing waits after it.
    const std::vector<std::int64_t> stopped = freed();
    EXPECT_EQ(tree.Agenda().RecoverUnits().TakenBack, 0);
    // Only the freed numbers the stopped run took (and gave back) are there again.
    EXPECT_EQ(freed(), before);
    EXPECT_LE(stopped.size(), before.size());
}
