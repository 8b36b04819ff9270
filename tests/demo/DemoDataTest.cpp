/*
 * Builds demo trees in temporary folders and checks what the generator wrote by querying the table
 * files directly through SQLite, so the checks do not lean on the program's own table code. The
 * tests on the DemoTree fixture share one tree and its summary, made before the first of them
 * runs, and only read it. The two tests at the end build small trees of their own, because they
 * need a second run of the generator or a folder that is already in use. The limits and exact
 * figures on the shared tree belong to its seed and size: changing either option shifts them.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "demo/DemoData.h"
#include "tests/base/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Reads a table file with plain SQLite, as any SQLite client would (docs/table-files.md): the
// rows are in the table "data", one column per field.
class TSqliteReader {
public:
    // Read-only mode also makes a missing file an error; a plain open would create an empty
    // database and the test would fail later, on a missing table.
    explicit TSqliteReader(const fs::path& file) {
        if (sqlite3_open_v2(file.c_str(), &FDb, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + file.string());
    }
    // SQLite refuses to close a connection that has unfinished statements; Rows finalizes its own
    // before it returns, so none is left here.
    ~TSqliteReader() { sqlite3_close(FDb); }
    // A copy would close the same connection a second time.
    TSqliteReader(const TSqliteReader&) = delete;
    TSqliteReader& operator=(const TSqliteReader&) = delete;

    // Every row of the query, each column as text ('' for NULL).
    std::vector<std::vector<std::string>> Rows(const std::string& sql) const {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(FDb, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(FDb) + (": " + sql));
        // Owns the statement from here on, so it is finalized also when building a row throws. A
        // failed prepare leaves a null pointer, with nothing to release.
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
        std::vector<std::vector<std::string>> rows;
        while (sqlite3_step(raw) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(raw); ++i) {
                // The text belongs to SQLite and lasts only until the next step, so it is copied
                // at once. Numbers arrive as SQLite prints them: a real zero reads "0.0", an
                // integer zero "0".
                const unsigned char* text = sqlite3_column_text(raw, i);
                row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }
    // For queries that give one whole number. No row at all throws from at(), and a NULL, such as
    // max() over no rows, becomes '' and throws from stoll, so neither passes for 0.
    long long Number(const std::string& sql) const { return std::stoll(Rows(sql).at(0).at(0)); }

private:
    sqlite3* FDb = nullptr;
};

// One demo tree for the whole binary: generating takes a moment.
class DemoTree : public ::testing::Test {
protected:
    // The folder must be set first, since Root() reads it.
    static void SetUpTestSuite() {
        FDir = new TTempDir;
        TDemoOptions options;
        options.InvoicesPerYear = 400;
        options.Seed = 7;
        FSummary = new TDemoSummary(CreateDemoTree(Root(), options));
    }
    static void TearDownTestSuite() {
        delete FSummary;
        delete FDir;
    }
    static fs::path Root() { return FDir->Path() / "data"; }
    // Fits the four-digit year folders of NOVAK only; JASMIN names its folders with two digits, as
    // in Rok.26.
    static fs::path Year(const std::string& year) {
        return Root() / "Agenda.NOVAK" / ("Rok." + year);
    }
    // The reader cannot be copied; returning it as a temporary builds it directly in the caller's
    // variable.
    static TSqliteReader Table(const fs::path& folder, const std::string& name) {
        return TSqliteReader(folder / (name + ".dat"));
    }

    // Static because googletest makes a new fixture object for each test, while the tree has to
    // outlive them all.
    static TTempDir* FDir;
    static TDemoSummary* FSummary;
};
TTempDir* DemoTree::FDir = nullptr;
TDemoSummary* DemoTree::FSummary = nullptr;

TEST_F(DemoTree, LaysOutAgendasAndYearsWithTheirConfiguration) {
    for (const char* file :
         {"Agenda.NOVAK/Agenda.dat", "Agenda.NOVAK/RelLinks.dat", "Agenda.NOVAK/SkSezSkl.dat",
          "Agenda.NOVAK/ObjTypy.dat", "Agenda.NOVAK/Rok.2025/VFaktury.dat",
          "Agenda.NOVAK/Rok.2026/UcDenik.dat", "Agenda.JASMIN/Rok.26/Rok.dat",
          "Agenda.PEKARNA/Agenda.INI", "Agenda.PEKARNA/Rok.2019/Rok.INI"})
        EXPECT_TRUE(fs::is_regular_file(Root() / file)) << file;
    // The old agenda keeps its configuration in INI files only.
    EXPECT_FALSE(fs::exists(Root() / "Agenda.PEKARNA/Agenda.dat"));

    TSqliteReader agenda(Root() / "Agenda.NOVAK/Agenda.dat");
    EXPECT_EQ(agenda.Rows("SELECT Value FROM data WHERE Section1='Údaje o firmě' AND "
                          "Variable='Název'")[0][0],
              "Novák stavby s.r.o.");
    // The folder is named with two digits, yet the configuration inside must give the full year.
    TSqliteReader year(Root() / "Agenda.JASMIN/Rok.25/Rok.dat");
    EXPECT_EQ(year.Rows("SELECT Value FROM data WHERE Section1='Global' AND "
                        "Variable='Účetní rok'")[0][0],
              "2025");
    EXPECT_GT(FSummary->TotalRows(), 4000);
}

TEST_F(DemoTree, HoldsInvoicesInEveryPaymentState) {
    TSqliteReader faktury = Table(Year("2026"), "VFaktury");
    // Counts over invoices that are neither credit notes nor deleted; the caller adds the payment
    // condition.
    auto count = [&](const std::string& where) {
        return faktury.Number("SELECT count(*) FROM data WHERE Dobropis=0 AND FlagDel=0 AND " +
                              where);
    };
    EXPECT_GE(count("Storno=0"), 350);
    EXPECT_GT(count("Proplatit=0 AND Uhrazeno IS NOT NULL"), 100) << "paid";
    EXPECT_GT(count("Proplatit=KUhradeSDP AND UDoklad=''"), 20) << "unpaid";
    // Proplatit is what is still to be paid: with 1000 due and 400 paid it is 600, between 0 and
    // 999. The groups overlap: a rest of 0.30 on the same invoice counts here and as short by a
    // few haléř.
    EXPECT_GT(count("Proplatit>0 AND Proplatit<KUhradeSDP - 1"), 10) << "partly paid";
    EXPECT_GT(count("Proplatit<0 AND Proplatit>-0.10"), 2) << "overpaid by a few haléř";
    EXPECT_GT(count("Proplatit>0 AND Proplatit<0.50"), 2) << "short by a few haléř";
    EXPECT_GT(count("UDoklad<>'' AND Proplatit=0"), 2) << "settled by an internal document";
    EXPECT_GT(faktury.Number("SELECT count(*) FROM data WHERE FlagDel=1"), 0);
    EXPECT_GT(faktury.Number("SELECT count(*) FROM data WHERE Mena='EUR'"), 0);
    // The amount to pay is its bases and VAT, to the haléř.
    EXPECT_EQ(faktury.Number("SELECT count(*) FROM data WHERE round(KUhradeSDP*100) <> "
                             "round((Zaklad_0+Zaklad_1+Zaklad_2+DPH_1+DPH_2)*100)"),
              0);

    // The inner query keeps invoices with exactly two payment rows of types B and P; the outer one
    // counts those invoices, not the rows.
    TSqliteReader uhrady = Table(Year("2026"), "Uhrady");
    EXPECT_GT(uhrady.Number("SELECT count(*) FROM (SELECT CisloHDokl FROM data WHERE "
                            "TypeUDokl IN ('B','P') GROUP BY CisloHDokl HAVING count(*) = 2)"),
              5)
        << "paid twice";
    // Every bank payment row names an existing movement of the same amount, but for one whose
    // movement is gone.
    TSqliteReader banka = Table(Year("2026"), "BankKnih");
    int gone = 0;
    for (const auto& row : uhrady.Rows("SELECT CisloUDokl, Castka FROM data WHERE TypeUDokl='B'")) {
        // Both amounts are compared as text, so a real 100.0 and an integer 100 would not match.
        const auto movement = banka.Rows("SELECT Celkem FROM data WHERE Cislo=" + row[0]);
        if (movement.empty())
            ++gone;
        else
            EXPECT_EQ(movement.at(0).at(0), row[1]);
    }
    // Zero would be wrong too: the tree must contain this broken case once.
    EXPECT_EQ(gone, 1);
    // A refund booked against an invoice, and a row paying the other year's document.
    int wrongWay = 0;
    // Paying out on a credit note is normal, so each outgoing row is looked up among the ordinary
    // invoices and adds 1 only if its number is found there. Rows for the other year are left out,
    // as their numbers belong to another table.
    for (const auto& row : uhrady.Rows("SELECT CisloHDokl FROM data WHERE NOT Prijem AND "
                                       "TypeUDokl IN ('B','P') AND HRok='2026'"))
        wrongWay +=
            faktury.Number("SELECT count(*) FROM data WHERE NOT Dobropis AND Cislo=" + row[0]);
    EXPECT_EQ(wrongWay, 1);
    EXPECT_EQ(uhrady.Number("SELECT count(*) FROM data WHERE HRok='2025'"), 1);
}

TEST_F(DemoTree, LinksCreditNotesToTheirInvoicesAlsoAcrossYears) {
    TSqliteReader links(Root() / "Agenda.NOVAK/RelLinks.dat");
    auto rows = links.Rows(
        "SELECT SrcYear, SrcID, DstYear, DstID, RelType, SrcType, DstType, "
        "SubRelType FROM data");
    // Stops here when there are few links, as the loop below would pass on an empty list.
    ASSERT_GT(rows.size(), 10u);
    int acrossYears = 0;
    for (const auto& row : rows) {
        EXPECT_EQ(row[4], "DB");
        EXPECT_EQ(row[5], "FV");
        EXPECT_EQ(row[6], "FV");
        EXPECT_EQ(row[7], "");
        acrossYears += row[0] != row[2];
        // A link runs from the invoice (Src) to the credit note (Dst), and each end is looked up
        // in the table of its own year.
        TSqliteReader src = Table(Year(row[0]), "VFaktury");
        TSqliteReader dst = Table(Year(row[2]), "VFaktury");
        auto invoice = src.Rows("SELECT Doklad, Dobropis FROM data WHERE Cislo=" + row[1]);
        auto credit = dst.Rows(
            "SELECT ParSymbol, Dobropis, KUhradeSDP, Proplatit FROM data "
            "WHERE Cislo=" +
            row[3]);
        // The lines below index the first row, so a missing document has to end the test here.
        ASSERT_EQ(invoice.size(), 1u);
        ASSERT_EQ(credit.size(), 1u);
        EXPECT_EQ(invoice[0][1], "0");
        EXPECT_EQ(credit[0][1], "1");
        EXPECT_EQ(credit[0][0], invoice[0][0]);
        // A settled credit note, with Proplatit "0.0", is compared with itself and passes.
        // Otherwise the whole amount must be open with the opposite sign: 500.0 goes with -500.0,
        // while -200.0 would fail.
        EXPECT_EQ(std::stod(credit[0][2]),
                  credit[0][3] == "0.0" ? std::stod(credit[0][2]) : -std::stod(credit[0][3]));
    }
    EXPECT_GT(acrossYears, 0);
}

TEST_F(DemoTree, NumberSeriesCarryFreedAndBarredNumbersAndYearPlaceholders) {
    TSqliteReader series = Table(Year("2026"), "CisRady");
    EXPECT_EQ(series.Number("SELECT count(*) FROM data WHERE Rada='FVrrrr' AND VF=1 AND Nuly=1"),
              1);
    EXPECT_EQ(series.Number("SELECT count(*) FROM data WHERE Nuly=0"), 2);
    TSqliteReader free = Table(Year("2026"), "VolneCis");
    EXPECT_GT(free.Number("SELECT count(*) FROM data WHERE Nenab=0"), 0);
    EXPECT_GT(free.Number("SELECT count(*) FROM data WHERE Nenab=1"), 0);
    // A freed number of the invoice series is a gap: no invoice carries it.
    TSqliteReader faktury = Table(Year("2026"), "VFaktury");
    // Deleted invoices are searched as well, so a number still held by a deleted invoice does not
    // count as free.
    for (const auto& row : free.Rows("SELECT Cislo FROM data WHERE Rada='FVrrrr'"))
        EXPECT_EQ(
            faktury.Number("SELECT count(*) FROM data WHERE Dobropis=0 AND CisRada=" + row[0]), 0);
    // The series stores the number to be given next: if the highest used is 400, it holds 401.
    // Deleted invoices count towards the highest.
    long long next = series.Number("SELECT Cislo FROM data WHERE Rada='FVrrrr'");
    EXPECT_EQ(faktury.Number("SELECT max(CisRada) FROM data WHERE Dobropis=0") + 1, next);
    TSqliteReader types = Table(Year("2026"), "UcDokTyp");
    // The column's name includes its trailing blanks, so it must be quoted exactly as it stands.
    EXPECT_GE(types.Number("SELECT count(*) FROM data WHERE \"Typ       \"=7"), 3);
}

TEST_F(DemoTree, JournalRowsFollowTheirInvoicesDeletionFlag) {
    TSqliteReader faktury = Table(Year("2025"), "VFaktury");
    TSqliteReader denik = Table(Year("2025"), "UcDenik");
    // A document number that a live invoice also carries is left out, because its journal rows
    // rightly stay live.
    for (const auto& row : faktury.Rows("SELECT Doklad FROM data WHERE FlagDel=1 AND Doklad NOT IN "
                                        "(SELECT Doklad FROM data WHERE FlagDel=0)"))
        EXPECT_EQ(denik.Number("SELECT count(*) FROM data WHERE Del=0 AND Doklad='" + row[0] + "'"),
                  0);
    // Without live rows in the journal the loop above would prove nothing.
    EXPECT_GT(denik.Number("SELECT count(*) FROM data WHERE Del=0"), 800);
}

// A change in how the generator draws, converts or stores its values shows here: every value of
// every table of the tree (its type and exact value, in row order) goes into one checksum,
// which the generator has given for this seed and size since the tree's contents were fixed.
TEST_F(DemoTree, TablesHoldTheValuesThisSeedHasAlwaysGiven) {
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    // Each byte is mixed in before the multiplication, so the order of the bytes counts as well as
    // their values; the product wraps at 64 bits.
    auto add = [&hash](const void* data, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            hash ^= static_cast<const unsigned char*>(data)[i];
            hash *= 1099511628211ull;
        }
    };
    for (const TDemoTableCount& table : FSummary->Tables) {
        const std::string name = table.File.generic_string();
        // The closing zero byte goes in too, so that the end of the name cannot run into the data
        // after it.
        add(name.c_str(), name.size() + 1);
        sqlite3* db = nullptr;
        ASSERT_EQ(
            sqlite3_open_v2((Root() / table.File).c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
        sqlite3_stmt* rows = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT * FROM data ORDER BY rowid", -1, &rows, nullptr),
                  SQLITE_OK);
        int64_t count = 0;
        while (sqlite3_step(rows) == SQLITE_ROW) {
            ++count;
            for (int i = 0; i < sqlite3_column_count(rows); ++i) {
                const char type = static_cast<char>(sqlite3_column_type(rows, i));
                // The type goes first, so the integer 1 and the text "1" differ; a NULL adds its
                // type alone.
                add(&type, 1);
                if (type == SQLITE_INTEGER) {
                    const sqlite3_int64 value = sqlite3_column_int64(rows, i);
                    add(&value, sizeof value);
                } else if (type == SQLITE_FLOAT) {
                    const double value = sqlite3_column_double(rows, i);
                    // The raw bytes are taken, so even the last bit of a double counts: 0.1 + 0.2
                    // and 0.3 give different sums.
                    add(&value, sizeof value);
                } else if (type == SQLITE_TEXT) {
                    const int size = sqlite3_column_bytes(rows, i);
                    // SQLite's byte count leaves out the closing zero; adding it keeps "ab", "c"
                    // apart from "a", "bc".
                    add(sqlite3_column_text(rows, i), static_cast<size_t>(size) + 1);
                }
            }
        }
        sqlite3_finalize(rows);
        sqlite3_close(db);
        EXPECT_EQ(count, table.Rows) << table.File;
    }
    // The table and row counts help to read a failure: if they hold and only the checksum differs,
    // values or their order changed. The message prints the new checksum, which belongs here after
    // an intended change of the generator.
    EXPECT_EQ(FSummary->Tables.size(), 52u);
    EXPECT_EQ(FSummary->TotalRows(), 8049);
    EXPECT_EQ(hash, 10169806680888427480ull) << hash;
}

// Joins every value of four tables of one year into a string and compares two runs with seed 11,
// each in its own subfolder.
TEST(DemoData, SameSeedGivesTheSameTables) {
    TTempDir dir;
    auto build = [&](const std::string& name, uint64_t seed) {
        TDemoOptions options;
        options.InvoicesPerYear = 30;
        options.Seed = seed;
        CreateDemoTree(dir.Path() / name, options);
        std::string all;
        for (const char* table : {"VFaktury", "VFaktPol", "Uhrady", "UcDenik"})
            for (const auto& row : TSqliteReader(dir.Path() / name / "Agenda.NOVAK/Rok.2026" /
                                                 (std::string(table) + ".dat"))
                                       .Rows("SELECT * FROM data"))
                for (const std::string& value : row) all += value + ";";
        return all;
    };
    std::string first = build("a", 11);
    // Two empty results would also be equal.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(build("b", 11), first);
}

// The temporary folder itself is the target, with one file already in it. The refusal must come as
// an exception, leave that file as it was and create no agenda folder.
TEST(DemoData, NeverWritesIntoAFolderThatHoldsSomething) {
    TTempDir dir;
    WriteText(dir.File("notes.txt"), "keep me");
    TDemoOptions options;
    options.InvoicesPerYear = 5;
    EXPECT_THROW(CreateDemoTree(dir.Path(), options), Exception);
    EXPECT_EQ(ReadText(dir.File("notes.txt")), "keep me");
    EXPECT_FALSE(fs::exists(dir.Path() / "Agenda.NOVAK"));
}

}  // namespace
