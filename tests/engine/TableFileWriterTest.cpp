// The bulk writer's two ways of giving a row (a vector of Variants, or value by value in the
// stored form) store the same values, and the value-by-value way keeps nothing of one row in the
// next.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/DateTime.h"
#include "contract/mon2kdbe_TLB.h"
#include "tests/engine/EngineFixture.h"

namespace {

// Every row of the table as stored: each column's SQLite type and its exact value.
std::vector<std::string> StoredRows(const std::string& file) {
    // Opened read-only, so looking at the result cannot change it.
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* rows = nullptr;
    // Rowid order lets row i of one file be compared with row i of the other.
    sqlite3_prepare_v2(db, "SELECT * FROM data ORDER BY rowid", -1, &rows, nullptr);
    std::vector<std::string> result;
    while (sqlite3_step(rows) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(rows); ++i) {
            // The letter in front keeps the storage class in the comparison: an integer 5 becomes
            // "i5|" and a real 5 becomes "r5|", so equal numbers stored differently do not pass as
            // equal.
            switch (sqlite3_column_type(rows, i)) {
                case SQLITE_INTEGER:
                    row += "i" + std::to_string(sqlite3_column_int64(rows, i));
                    break;
                case SQLITE_FLOAT: {
                    char text[32];
                    // Without a precision, to_chars writes the shortest text that reads back as
                    // the same double, so different values cannot round to the same text. The
                    // result has no terminating NUL, hence the end pointer.
                    auto end =
                        std::to_chars(text, text + sizeof text, sqlite3_column_double(rows, i));
                    row += "r" + std::string(text, end.ptr);
                    break;
                }
                case SQLITE_TEXT:
                    // Taking the length from SQLite keeps the text whole even if it holds a NUL
                    // byte.
                    row += "t'" +
                           std::string(reinterpret_cast<const char*>(sqlite3_column_text(rows, i)),
                                       size_t(sqlite3_column_bytes(rows, i))) +
                           "'";
                    break;
                // A blank field that was stored as NULL ends up here.
                default:
                    row += "null";
            }
            row += "|";
        }
        result.push_back(row);
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    return result;
}

// One case is one row with a single field given, once as a Variant and once through a Set call.
// The row made from the Variant is the yardstick: no expected stored value is written down, only
// that both ways agree.
struct TSetCase {
    const char* Field;
    Variant Value;                                    // what AddRow(values) gets
    // Gets the writer and the field's index, which is looked up from Field when the case runs.
    std::function<void(TTableFileWriter&, int)> Set;  // the same value given by a Set call
};

TEST(TableFileWriter, ValueByValueStoresWhatTheVariantRowStores) {
    using W = TTableFileWriter;
    // The lambdas below hold day, time and longText by reference, so these must outlive the list
    // of cases.
    const TDateTime day = EncodeDate(2026, 3, 1);
    const TDateTime time = EncodeTime(10, 15, 30, 250);
    // Many letters here take two bytes in UTF-8, so a cut counted in bytes by one way and in
    // characters by the other would show.
    const std::string longText = "Žluťoučký kůň úpěl ďábelské ódy 0123456789";
    // Besides plain values, the list gives fields values of another kind, such as text or a
    // boolean for Cislo, because both ways must convert alike. It also has edges such as -32768
    // for Pocet, 65535 for Stav, a zero date and a negative one.
    const std::vector<TSetCase> cases = {
        {"Doklad", "VF0001", [](W& w, int f) { w.SetText(f, "VF0001"); }},
        {"Doklad", longText, [&](W& w, int f) { w.SetText(f, longText); }},  // cut at 10
        {"Nazev", longText, [&](W& w, int f) { w.SetText(f, longText); }},   // cut at 20
        {"Doklad", "", [](W& w, int f) { w.SetText(f, ""); }},
        {"Typ       ", 123, [](W& w, int f) { w.SetInteger(f, 123); }},
        {"Typ       ", 1.5, [](W& w, int f) { w.SetDouble(f, 1.5); }},
        {"Typ       ", true, [](W& w, int f) { w.SetBoolean(f, true); }},
        {"Poznamka", "Řádek\r\n" + longText,
         [&](W& w, int f) { w.SetText(f, "Řádek\r\n" + longText); }},
        {"GUID", "0123abcd-0000-0000-0000-00000000beef",
         [](W& w, int f) { w.SetText(f, "0123abcd-0000-0000-0000-00000000beef"); }},
        {"Cislo", 42, [](W& w, int f) { w.SetInteger(f, 42); }},
        {"Cislo", -2147483648LL, [](W& w, int f) { w.SetInteger(f, -2147483648LL); }},
        {"Cislo", true, [](W& w, int f) { w.SetBoolean(f, true); }},
        {"Cislo", 2.5, [](W& w, int f) { w.SetDouble(f, 2.5); }},
        {"Cislo", "17", [](W& w, int f) { w.SetText(f, "17"); }},
        {"Pocet", -32768, [](W& w, int f) { w.SetInteger(f, -32768); }},
        {"Stav", 65535, [](W& w, int f) { w.SetInteger(f, 65535); }},
        {"Flag", false, [](W& w, int f) { w.SetBoolean(f, false); }},
        {"Nenab", 5, [](W& w, int f) { w.SetInteger(f, 5); }},
        {"Nenab", true, [](W& w, int f) { w.SetBoolean(f, true); }},
        {"Nenab", 0.0, [](W& w, int f) { w.SetDouble(f, 0.0); }},
        {"Nenab", "true", [](W& w, int f) { w.SetText(f, "true"); }},
        {"Castka", 12.34, [](W& w, int f) { w.SetDouble(f, 12.34); }},
        {"Castka", -0.0, [](W& w, int f) { w.SetDouble(f, -0.0); }},
        {"Castka", 7, [](W& w, int f) { w.SetInteger(f, 7); }},
        {"Kurz", true, [](W& w, int f) { w.SetBoolean(f, true); }},
        {"Kurz", "25.16", [](W& w, int f) { w.SetText(f, "25.16"); }},
        {"Datum", Variant::FromDate(day + 0.5), [&](W& w, int f) { w.SetDate(f, day + 0.5); }},
        {"Datum", Variant::FromDate(0), [](W& w, int f) { w.SetDate(f, 0); }},
        {"Datum", "2026-02-03", [](W& w, int f) { w.SetText(f, "2026-02-03"); }},
        {"Datum", Variant::FromDate(EncodeDate(1850, 7, 4)),
         [](W& w, int f) { w.SetDate(f, EncodeDate(1850, 7, 4)); }},
        {"Zmena", Variant::FromDate(day), [&](W& w, int f) { w.SetDate(f, day); }},
        {"Cas", Variant::FromDate(-1.25), [](W& w, int f) { w.SetDate(f, -1.25); }},
        {"Cas", Variant::FromDate(time), [&](W& w, int f) { w.SetDate(f, time); }},
        {"ZmenaCas", Variant::FromDate(day + time), [&](W& w, int f) { w.SetDate(f, day + time); }},
        {"ZmenaCas", "08:30:00", [](W& w, int f) { w.SetText(f, "08:30:00"); }},
    };
    TempFolder folder;
    const std::string byVariants = (folder.Path() / "A.dat").string();
    const std::string byValues = (folder.Path() / "B.dat").string();
    CreateTableFile(byVariants, InvoiceDef());
    CreateTableFile(byValues, InvoiceDef());
    {
        // Both writers go out of scope before StoredRows opens the files.
        TTableFileWriter variants(byVariants), values(byValues);
        for (const TSetCase& c : cases) {
            const int field = values.FieldIndex(c.Field);
            // Stops at a misspelt field name, since the index is used for the size of the row just
            // below.
            ASSERT_GE(field, 0) << c.Field;
            // The row ends at the field under test. For Cislo, at position 1, it has two values:
            // an empty one for Doklad and the case's own. Fields after the end are simply not
            // given.
            std::vector<Variant> row(size_t(field) + 1);
            row[size_t(field)] = c.Value;
            variants.AddRow(row);
            c.Set(values, field);
            // Without arguments, AddRow stores what the Set calls have gathered since the row
            // before.
            values.AddRow();
        }
        variants.Commit();
        values.Commit();
    }
    const std::vector<std::string> expected = StoredRows(byVariants);
    const std::vector<std::string> stored = StoredRows(byValues);
    // The loop below indexes the rows by case, so a missing row has to stop the test here.
    ASSERT_EQ(stored.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(stored[i], expected[i]) << "case " << i << " (" << cases[i].Field << ")";
}

TEST(TableFileWriter, AFieldNotGivenIsBlankAndTheLastValueGivenCounts) {
    TempFolder folder;
    const std::string file = (folder.Path() / "T.dat").string();
    const std::string same = (folder.Path() / "S.dat").string();
    CreateTableFile(file, InvoiceDef());
    CreateTableFile(same, InvoiceDef());
    {
        TTableFileWriter writer(file), variants(same);
        const int doklad = writer.FieldIndex("Doklad"), cislo = writer.FieldIndex("Cislo");
        const int castka = writer.FieldIndex("Castka"), datum = writer.FieldIndex("Datum");
        writer.SetText(doklad, "první");
        // Replaces the text set one line above; only VF1 may reach the file.
        writer.SetText(doklad, "VF1");
        writer.SetDouble(castka, 10.5);
        writer.SetDate(datum, EncodeDate(2026, 1, 2));
        // AddRow returns the number of the row, counted from 1.
        EXPECT_EQ(writer.AddRow(), 1);
        // Only Cislo is given for the second row. Doklad, Castka and Datum of the first must not
        // come along.
        writer.SetInteger(cislo, 2);
        EXPECT_EQ(writer.AddRow(), 2);
        // No Set call came before this one, so the third row is blank throughout.
        EXPECT_EQ(writer.AddRow(), 3);
        writer.Commit();
        // The same three rows by position: Doklad is 0, the empty values stand for Cislo, Rada and
        // Nenab, then come Castka at 4 and Datum at 5.
        variants.AddRow({"VF1", {}, {}, {}, 10.5, Variant::FromDate(EncodeDate(2026, 1, 2))});
        variants.AddRow({{}, 2});
        variants.AddRow({});
        variants.Commit();
    }
    EXPECT_EQ(StoredRows(file), StoredRows(same));
}

TEST(TableFileWriter, AValueThatDoesNotFitThrowsNamingTheFieldAndDropsTheRowSoFar) {
    TempFolder folder;
    const std::string file = (folder.Path() / "T.dat").string();
    const std::string same = (folder.Path() / "S.dat").string();
    CreateTableFile(file, InvoiceDef());
    CreateTableFile(same, InvoiceDef());
    {
        TTableFileWriter writer(file), variants(same);
        const int doklad = writer.FieldIndex("Doklad"), pocet = writer.FieldIndex("Pocet");
        const int castka = writer.FieldIndex("Castka"), guid = writer.FieldIndex("GUID");
        const int datum = writer.FieldIndex("Datum");
        // Each entry pairs the field the message must name with a call that must throw: a number
        // out of range, a NaN, text that is no GUID, text that is no number, and a day after the
        // end of 9999. The calls run later, in the loop, on the writer held by reference.
        const std::vector<std::pair<std::string, std::function<void()>>> faults = {
            {"Pocet", [&] { writer.SetInteger(pocet, 40000); }},
            {"Castka", [&] { writer.SetDouble(castka, std::numeric_limits<double>::quiet_NaN()); }},
            {"GUID", [&] { writer.SetText(guid, "není guid"); }},
            {"Castka", [&] { writer.SetText(castka, "x"); }},
            {"Datum", [&] { writer.SetDate(datum, EncodeDate(9999, 12, 31) + 1); }},
        };
        for (const auto& [name, fault] : faults) {
            // A good value goes in before the bad one. If the failed call did not drop it, this
            // text would turn up in the next row.
            writer.SetText(doklad, "zahozen");
            try {
                fault();
                // Not fatal, so the remaining faults are still tried.
                ADD_FAILURE() << "no error for " << name;
            } catch (const EOleException& error) {
                const std::string text = error.what();
                // The message must hold the field and the file together in this wording, not just
                // somewhere in the text.
                EXPECT_NE(text.find("Pole '" + name + "' tabulkového souboru " + file),
                          std::string::npos)
                    << text;
            }
            // The writer stays usable after the error, and this starts a new row; Pocet accepts 3
            // even when it was Pocet that had just refused 40000.
            writer.SetInteger(pocet, 3);
            writer.AddRow();
            // Ten empty values lead up to Pocet at position 10, so the row to match holds nothing
            // but the 3.
            variants.AddRow({{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, 3});
        }
        // The indexes just outside the valid range, -1 and the number of fields, must throw as
        // well. No row is begun at this point, and the rows added before can still be committed.
        EXPECT_THROW(writer.SetInteger(-1, 1), EOleException);
        EXPECT_THROW(writer.SetText(int(InvoiceDef().Fields.size()), "x"), EOleException);
        writer.Commit();
        variants.Commit();
    }
    // One row per fault in both files; a leftover value or an additional row would make them
    // differ.
    EXPECT_EQ(StoredRows(file), StoredRows(same));
}

}  // namespace
