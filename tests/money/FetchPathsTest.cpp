// A fetch reads each value either through the engine's by-number view or through its Variant;
// both ways must give every field kind the same value, also for what only another program
// would store. With the by-number view a walk reads a row's fields only when they are asked
// for; whatever happens between the move and the read, the values are those of a full fetch.

#include <sqlite3.h>

#include <functional>

#include "contract/ReadSnapshots.h"
#include "contract/mon2kdbe_TLB.h"
#include "engine/SqliteTable.h"
#include "money/MoneyBlobStream.h"
#include "tests/engine/ForwardingTable.h"
#include "tests/money/DBMoneyTableFixture.h"

namespace {

// Our engine without its by-number reads: every fetch then takes the Variant path.
class TVariantOnlyEngine final : public TForwardingTable {};

// Every field of every row, as the dataset shows it.
std::vector<std::vector<Variant>> ReadAll(TMoneyTable& table) {
    // The rows are held by value, since the callers pass a table that lives only to the end of
    // that statement.
    std::vector<std::vector<Variant>> rows;
    for (table.First(); !table.Eof(); table.Next()) {
        std::vector<Variant> row;
        for (int i = 0; i < table.FieldTotal(); ++i) row.push_back(table.FieldAt(i).GetValue());
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

// Reads one file twice, first through the engine as it stands and then with the Variant-only
// engine in its place, and compares field by field. The rows are one with each set field filled,
// one with little more than its key, and one holding values outside the usual ranges.
TEST_F(DBMoneyTableTest, TheViewAndTheVariantPathsReadEveryKindAlike) {
    {
        auto table = OpenTable("Faktury", "Doklad");
        table->Insert();
        table->FieldNamed("Doklad").SetText("VF0001");
        table->FieldNamed("Rada").SetText("VF");
        // Below -32768, so a read that kept just 16 bits, or lost the sign, would show.
        table->FieldNamed("Cislo").SetInt(-70000);
        table->FieldNamed("Popis").SetText("Žluťoučký");
        table->FieldNamed("Castka").SetFloat(-1234.5678);
        // A date alone here and a time alone in the next line go through the same setter, so both
        // halves of a date value are compared.
        table->FieldNamed("Datum").SetDate(EncodeDate(2026, 2, 28));
        table->FieldNamed("Cas").SetDate(EncodeTime(13, 45, 7, 250));
        table->FieldNamed("Uhrazeno").SetBool(true);
        table->FieldNamed("Poznamka").SetText("dva\nřádky");
        table->FieldNamed("Nazev").SetText("Kůň");
        table->FieldNamed("Typ       ").SetText("X");
        table->FieldNamed("Pocet").SetInt(-3);
        // The largest unsigned 16-bit number; taken as signed it would read as -1.
        table->FieldNamed("Slovo").SetInt(65535);
        table->Post();
        table->Insert();  // a row of blanks
        table->FieldNamed("Doklad").SetText("VF0002");
        table->Post();
        // This row is a placeholder for the statement below, which overwrites four of its fields.
        AddInvoice(*table, "VF0003", "VF", 3, "", 0);
    }
    // Values only another program would store: longer texts, numbers outside the narrow kinds.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((FDir.Path() / "Faktury.dat").c_str(), &db), SQLITE_OK);
    // These numbers give themselves away when cut short: 4294967297 is 2^32 + 1 and would become 1
    // in 32 bits, 70000 would become 4464 in 16 bits, and -1 would become 65535. The two paths
    // must agree on what they make of them.
    ASSERT_EQ(sqlite3_exec(db,
                           "UPDATE data SET Popis = 'Žluťoučký kůň úpěl', Pocet = 70000, "
                           "Slovo = -1, Cislo = 4294967297 WHERE Doklad = 'VF0003'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    // This read has to come before the override, or both results would be made by the Variant path
    // and the comparison would prove nothing.
    const auto byView = ReadAll(*OpenTable("Faktury", "Doklad"));
    CoBFTable::TOverride variantOnly([] { return std::make_shared<TVariantOnlyEngine>(); });
    const auto byVariant = ReadAll(*OpenTable("Faktury", "Doklad"));
    ASSERT_EQ(byView.size(), 3u);
    // An assertion that stops the test, because the loop below indexes the second result by the
    // row count of the first.
    ASSERT_EQ(byVariant.size(), byView.size());
    for (size_t row = 0; row < byView.size(); ++row)
        for (size_t field = 0; field < byView[row].size(); ++field)
            EXPECT_EQ(byView[row][field], byVariant[row][field])
                << "row " << row << " field " << field;
}

namespace {

// Every field of the current row, as text (null as "<null>").
std::string RowText(TMoneyTable& table) {
    // Asks for each field in turn, so whatever was still unread is fetched here, at the moment of
    // the call. Null and empty text stay apart, as "<null>|" and "|".
    std::string text;
    for (int i = 0; i < table.FieldTotal(); ++i) {
        const TMoneyField& field = table.FieldAt(i);
        text += field.IsNull() ? "<null>" : field.GetValue().AsText();
        text += '|';
    }
    return text;
}

}  // namespace

TEST_F(DBMoneyTableTest, ARowReadLateGivesTheValuesOfAFullFetch) {
    {
        auto table = OpenTable("Faktury", "Doklad");
        // Keys run from VF1001 to VF1040, all of one length, so text order is number order. Odd
        // rows get Rada VF and even ones ZF: for i = 3 the row is VF1003, VF, 3, "popis 3", 30.75.
        for (int i = 1; i <= 40; ++i)
            AddInvoice(*table, "VF" + std::to_string(1000 + i), i % 2 ? "VF" : "ZF", i,
                       "popis " + std::to_string(i), i * 10.25);
    }
    // Commits SQL on a connection of its own, as another program does.
    const auto file = FDir.Path() / "Faktury.dat";
    // Opens and closes a connection for each call, so the statement is committed and no lock is
    // left when it returns. A failed assertion leaves just this lambda, not the calling script.
    // The timeout waits up to three seconds for a lock held by the table under test.
    auto otherProgram = [&file](const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 3000);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    };
    // Each script moves and changes things, reads a field or two in between, and records the
    // whole row now and then; both ways of fetching must record the same.
    using TScript = std::function<void(TMoneyTable&, std::string&)>;
    // A script gets a freshly opened table standing on its first row, VF1001, so one Next leads to
    // VF1002. The expected values are not written down: what counts is that both engines yield the
    // same text.
    const std::vector<std::pair<const char*, TScript>> scripts = {
        {"past the end, the last row is read after the move that found nothing",
         [](TMoneyTable& t, std::string& out) {
             // One field is read per row, so the others of the last row are still unread when the
             // move past the end finds nothing.
             for (t.First(); !t.Eof(); t.Next()) out += t.FieldNamed("Doklad").GetText() + ";";
             out += RowText(t);
             t.Prior();
             out += RowText(t);
         }},
        {"before the start, backwards",
         [](TMoneyTable& t, std::string& out) {
             for (t.Last(); !t.Bof(); t.Prior()) out += t.FieldNamed("Cislo").GetText() + ";";
             out += RowText(t);
         }},
        {"a seek that finds nothing keeps the row",
         [](TMoneyTable& t, std::string& out) {
             t.Next();
             t.Next();
             // Reads one field of VF1003 before the failing seek; the rest is asked for after it,
             // when the engine may have moved elsewhere.
             out += t.FieldNamed("Rada").GetText();
             out += t.SeekKey({"XX"}) ? "found" : "not found";
             out += RowText(t);
             // Shows from which row the walk goes on after the failed seek.
             t.Next();
             out += RowText(t);
         }},
        {"an edit and an insert, cancelled and posted",
         [](TMoneyTable& t, std::string& out) {
             t.Next();
             out += t.FieldNamed("Popis").GetText();
             t.Edit();
             out += RowText(t);
             t.FieldNamed("Popis").SetText("změněno");
             t.Cancel();
             out += RowText(t);
             t.Next();
             t.Insert();
             // A key that belongs between VF1005 and VF1006, away from the current row VF1003, so
             // a difference in where the cancel returns to would show in the text.
             t.FieldNamed("Doklad").SetText("VF1005a");
             t.Cancel();
             out += RowText(t);
             t.Next();
             t.Edit();
             t.FieldNamed("Castka").SetFloat(1.5);
             t.Post();
             out += RowText(t);
             t.Next();
             out += RowText(t);
         }},
        {"an unheld edit: fields read late, set and cancelled, a post refused",
         [](TMoneyTable& t, std::string& out) {
             t.Next();
             out += t.FieldNamed("Doklad").GetText();
             t.EditUnheld();
             // Sets a field before the others are read; the row recorded next has to mix the new
             // text with stored values fetched during the edit.
             t.FieldNamed("Popis").SetText("zkouška");
             out += RowText(t);
             t.Cancel();
             out += RowText(t);
             t.Next();
             t.EditUnheld();
             out += t.FieldNamed("Cislo").GetText();
             // The refusal text goes into the record, so both ways must fail alike; a post that
             // went through would leave "posted" instead.
             try {
                 t.Post();
                 out += "posted";
             } catch (const Exception& error) {
                 out += error.what();
             }
             t.Cancel();
             out += RowText(t);
             t.Next();
             t.EditUnheld();
             // Set before the full read that follows, which must not put the stored 41 of VF1004
             // back over 2.5.
             t.FieldNamed("Castka").SetFloat(2.5);
             t.OpenMemoStream(t.FieldNamed("Poznamka"), msRead);  // reads the edit in full
             out += RowText(t);
             t.Cancel();
             out += RowText(t);
             t.Next();
             out += RowText(t);
         }},
        {"another table object changes the row after the move",
         [this](TMoneyTable& t, std::string& out) {
             t.Next();
             out += t.FieldNamed("Doklad").GetText();
             auto other = OpenTable("Faktury", "Doklad");
             // On failure this leaves the script, not the test; the text gathered so far would
             // still be compared.
             ASSERT_TRUE(other->SeekKey({t.FieldNamed("Doklad").GetText()}));
             other->Edit();
             other->FieldNamed("Popis").SetText("jinde");
             other->Post();
             // Recorded before and after Refresh, since the other object's post falls between the
             // read of Doklad and that of the remaining fields.
             out += RowText(t);
             t.Refresh();
             out += RowText(t);
         }},
        {"a sought row: one field first, then the whole row",
         [](TMoneyTable& t, std::string& out) {
             out += t.SeekKey({"VF1007"}) ? "found" : "not found";
             out += t.FieldNamed("Popis").GetText();
             out += RowText(t);
         }},
        {"the row after a sought one",
         [](TMoneyTable& t, std::string& out) {
             out += t.SeekKey({"VF1007"}) ? "found" : "not found";
             out += t.FieldNamed("Cislo").GetText();
             // The walk has to go on from a row reached by key, here from VF1007 to VF1008, with
             // most fields of the sought row never asked for.
             t.Next();
             out += t.FieldNamed("Castka").GetText();
             out += RowText(t);
             t.Next();
             out += RowText(t);
         }},
        {"another program commits to the sought row before its fields are read",
         [&otherProgram](TMoneyTable& t, std::string& out) {
             out += t.SeekKey({"VF1010"}) ? "found" : "not found";
             out += t.FieldNamed("Doklad").GetText();
             // Popis is asked for after this commit, so a late read of the file's newest state
             // would give "jinde" where a fetch made at the seek holds "popis 10".
             otherProgram("UPDATE data SET Popis = 'jinde', Castka = 1 WHERE Doklad = 'VF1010'");
             out += t.FieldNamed("Popis").GetText();
             EndReadSnapshots();  // the caller yields: its snapshot ends
             otherProgram("UPDATE data SET Cislo = 99 WHERE Doklad = 'VF1010'");
             out += RowText(t);
         }},
        {"a sought row locked, cancelled, edited and posted",
         [](TMoneyTable& t, std::string& out) {
             out += t.SeekKey({"VF1012"}) ? "found" : "not found";
             out += t.FieldNamed("Rada").GetText();
             t.Edit();
             out += RowText(t);
             t.Cancel();
             out += RowText(t);
             out += t.SeekKey({"VF1013"}) ? "found" : "not found";
             // No field of VF1013 has been read between the seek and this edit.
             t.Edit();
             t.FieldNamed("Popis").SetText("opraveno");
             t.Post();
             out += RowText(t);
             t.Next();
             out += RowText(t);
         }},
        {"another program changes fields never read before the lock; the edit reads them as stored",
         [&otherProgram](TMoneyTable& t, std::string& out) {
             t.Next();
             t.Next();
             out += t.FieldNamed("Doklad").GetText();
             EndReadSnapshots();
             otherProgram("UPDATE data SET Popis = 'jinde', Castka = 7 WHERE Doklad = 'VF1003'");
             // Locks after the other program's commit, so Castka, first asked for in the next
             // line, is to be 7 and not the earlier 30.75.
             t.Edit();
             out += t.FieldNamed("Castka").GetText();
             out += RowText(t);
             t.FieldNamed("Popis").SetText("opraveno");
             t.Post();
             out += RowText(t);
             t.Next();
             out += RowText(t);
         }},
        {"a seek that finds nothing after a seek and after a walk's row that another program "
         "changed",
         [&otherProgram](TMoneyTable& t, std::string& out) {
             out += t.SeekKey({"VF1020"}) ? "found" : "not found";
             out += t.FieldNamed("Cislo").GetText();
             // Falls between VF1020 and VF1021, so the engine's search ends beside the current row
             // without a match.
             out += t.SeekKey({"VF1020a"}) ? "found" : "not found";
             out += RowText(t);
             t.Next();
             out += t.FieldNamed("Doklad").GetText();
             EndReadSnapshots();
             otherProgram("UPDATE data SET Popis = 'jinde', Cislo = 7 WHERE Doklad = 'VF1021'");
             out += t.SeekKey({"VF1021a"}) ? "found" : "not found";
             out += RowText(t);
             t.Next();
             out += RowText(t);
         }},
        {"an index change",
         [](TMoneyTable& t, std::string& out) {
             t.Next();
             out += t.FieldNamed("Doklad").GetText();
             // Changes the order while most of VF1002 is unread. By Rada and Cislo the row after
             // it is VF1004 (ZF, 4), while by Doklad it was VF1003.
             t.SetIndexFieldNames("Rada;Cislo");
             out += RowText(t);
             t.Next();
             out += RowText(t);
         }},
    };
    // Each run starts from the same file.
    const auto saved = FDir.Path() / "Faktury.saved";
    std::filesystem::copy_file(file, saved);
    auto run = [&](const TScript& script) {
        // SQLite side files left by the previous run belong to the replaced content; a leftover
        // log or journal could be applied to the restored file. Removing one that does not exist
        // is no error.
        for (const char* suffix : {"-wal", "-shm", "-journal"})
            std::filesystem::remove(file.string() + suffix);
        std::filesystem::copy_file(saved, file, std::filesystem::copy_options::overwrite_existing);
        std::string out;
        // The table is a temporary that ends with this statement, so it is gone before the next
        // run replaces the file.
        script(*OpenTable("Faktury", "Doklad"), out);
        return out;
    };
    for (const auto& [name, script] : scripts) {
        SCOPED_TRACE(name);
        const std::string lazy = run(script);
        // Declared after the lazy run and inside the loop body, so it covers just the second run
        // and the next script starts with the usual engine again.
        CoBFTable::TOverride variantOnly([] { return std::make_shared<TVariantOnlyEngine>(); });
        const std::string full = run(script);
        // Two empty records would be equal too; a bar proves that at least one whole row was
        // recorded.
        EXPECT_NE(lazy.find('|'), std::string::npos);
        EXPECT_EQ(lazy, full);
    }
}

// A test run's edit: the row stays free for others, a post is refused, and a cancel shows the
// row as it was fetched, read late or not.
TEST_F(DBMoneyTableTest, AnUnheldEditLocksNothingAndCancelsToTheRowAsFetched) {
    {
        auto table = OpenTable("Faktury", "Doklad");
        for (int i = 1; i <= 3; ++i)
            AddInvoice(*table, "VF" + std::to_string(i), "VF", i, "popis " + std::to_string(i),
                       i * 10.5);
    }
    auto table = OpenTable("Faktury", "Doklad");
    table->Next();
    ASSERT_EQ(table->FieldNamed("Doklad").GetText(), "VF2");
    table->EditUnheld();
    table->FieldNamed("Popis").SetText("zkouška");
    EXPECT_EQ(table->FieldNamed("Popis").GetText(), "zkouška");
    // 2 * 10.5 is exact in binary, so plain equality is enough.
    EXPECT_EQ(table->FieldNamed("Castka").GetFloat(), 21.0);  // read for the first time

    auto other = OpenTable("Faktury", "Doklad");
    ASSERT_TRUE(other->SeekKey({"VF2"}));
    other->Edit();  // the row is not locked by the unheld edit
    other->Cancel();

    try {
        table->Post();
        ADD_FAILURE() << "an unheld edit was posted";
    } catch (const Exception& error) {
        // Position 0 means the message begins with this text; what follows it is left open.
        EXPECT_EQ(std::string(error.what()).find("Řádek upravený bez zámku nelze uložit"), 0u)
            << error.what();
    }
    // The refused post leaves the edit open, so the cancel below is still needed to get back to
    // browsing.
    EXPECT_EQ(table->State(), stEdit);
    table->Cancel();
    EXPECT_EQ(table->State(), stBrowse);
    EXPECT_EQ(table->FieldNamed("Popis").GetText(), "popis 2");
    // Cislo was not read during the edit, so this is its first read, made after the cancel.
    EXPECT_EQ(table->FieldNamed("Cislo").GetInt(), 2);
    table->Next();
    EXPECT_EQ(table->FieldNamed("Doklad").GetText(), "VF3");
    // Seeks again through the second object to see that the cancelled text never reached the
    // stored row.
    ASSERT_TRUE(other->SeekKey({"VF2"}));
    EXPECT_EQ(other->FieldNamed("Popis").GetText(), "popis 2");
}
