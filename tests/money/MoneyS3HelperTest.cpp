/*
 * Exercises the helper that maps an agenda key and a year key to folders and table files, lists
 * agendas and years, reads configuration values and fills code lists. Tests that need odd folder
 * layouts build them in their own temporary directory, while the fixture HelperOnDemo shares one
 * generated demo tree between its tests. The last tests open a small two-row table directly and
 * check the functions that turn a row into a "key=label" line. Expected failures are compared by
 * their full message text.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/AuxProj.h"
#include "demo/DemoData.h"
#include "engine/TableFile.h"
#include "engine/TableFileWriter.h"
#include "money/Catalog.h"
#include "money/MoneyS3Helper.h"
#include "tests/base/TempDir.h"

namespace fs = std::filesystem;

namespace {

// A configuration table (Agenda.DAT / Rok.DAT) with the given rows.
void WriteConfigTable(const fs::path& file,
                      const std::vector<std::pair<std::string, std::string>>& values,
                      const std::string& section) {
    // The same column definition serves the agenda and the year configuration, so a Rok.dat
    // written here differs from an Agenda.dat only in its place and rows. Each row is stored as
    // section, variable, value, while callers pass the section last.
    CreateTableFile(file, CatalogTable("Agenda").Def);
    TTableFileWriter writer(file);
    for (const auto& [variable, value] : values) writer.AddRow({section, variable, value});
    writer.Commit();
}

// Returns the text of an EProjError so that a test can compare it whole. Another exception type is
// not caught here and fails the test, and an action that does not throw yields the fallback text,
// which then shows up in the failed comparison.
std::string Message(const std::function<void()>& action) {
    try {
        action();
    } catch (const EProjError& e) {
        return e.what();
    }
    return "(no EProjError)";
}

// Works on its own copy, so the caller's list keeps its order. Listings need this before a
// comparison with fixed lines, because they follow the directory's enumeration order, which is
// unspecified.
std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The demo tree, built once for the binary.
class HelperOnDemo : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so its tests share the tree and must leave it
    // as they found it. The path is handed out through Root().
    static void SetUpTestSuite() {
        FDir = new TTempDir;
        TDemoOptions options;
        options.InvoicesPerYear = 20;
        CreateDemoTree(FDir->Path() / "data", options);
    }
    static void TearDownTestSuite() { delete FDir; }
    static std::string Root() { return (FDir->Path() / "data").string(); }
    // Static because GoogleTest creates a new fixture object for each test, and the directory has
    // to outlive them.
    static TTempDir* FDir;
};
TTempDir* HelperOnDemo::FDir = nullptr;

TEST(MoneyS3Helper, TrimsTheRootAndEndsItWithOneSlash) {
    // Spaces, tabs and line ends are cut from both ends before the slash is considered:
    // "\t/data/money\r\n" becomes "/data/money" and then "/data/money/". A root that already ends
    // with a slash gets no second one.
    const std::pair<const char*, const char*> cases[] = {
        {" /data/money ", "/data/money/"},
        {"/data/money/", "/data/money/"},
        {"\t/data/money\r\n", "/data/money/"},
        {"", "/"},
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(TMoneyS3Helper(given).RootDirectory(), expected) << '"' << given << '"';
}

TEST(MoneyS3Helper, BuildsFolderAndTablePaths) {
    TMoneyS3Helper helper("/m");
    EXPECT_EQ(helper.FolderPath("", ""), "/m/");
    EXPECT_EQ(helper.FolderPath("ABC", ""), "/m/Agenda.ABC/");
    EXPECT_EQ(helper.FolderPath("ABC", "2026"), "/m/Agenda.ABC/Rok.2026/");
    // Only the file name is compared and the table is not opened, so the folders need not exist. A
    // bare name such as VFaktury gets the .DAT extension, while a name that already has one, such
    // as Data.XYZ below, is kept.
    EXPECT_EQ(helper.OpenMoneyTable("VFaktury", "ABC", "2026")->FileName(),
              "/m/Agenda.ABC/Rok.2026/VFaktury.DAT");
    EXPECT_EQ(helper.OpenMoneyTable("Data.XYZ", "ABC", "2026")->FileName(),
              "/m/Agenda.ABC/Rok.2026/Data.XYZ");
    EXPECT_EQ(helper.OpenMoneyTable("RelLinks", "ABC", "")->FileName(),
              "/m/Agenda.ABC/RelLinks.DAT");
}

TEST(MoneyS3Helper, NamesTheFirstMissingFolderWithItsSlash) {
    TTempDir dir;
    fs::create_directories(dir.Path() / "Agenda.A");
    std::string root = dir.Path().string();
    std::vector<std::string> list;
    EXPECT_EQ(Message([&] { TMoneyS3Helper(root + "/none").ListAgendasOrYears(list, ""); }),
              "Adresář \"" + root + "/none/\" nexistuje");
    // Both Agenda.B and the year folder inside it are missing, and the message names the outer
    // one, so the check goes from the root inwards.
    EXPECT_EQ(Message([&] { TMoneyS3Helper(root).CheckDirectories("B", "2026"); }),
              "Adresář \"" + root + "/Agenda.B/\" nexistuje");
    EXPECT_EQ(Message([&] { TMoneyS3Helper(root).CheckDirectories("A", "2026"); }),
              "Adresář \"" + root + "/Agenda.A/Rok.2026/\" nexistuje");
    // The failed listing above must leave the caller's list untouched.
    EXPECT_TRUE(list.empty());
}

TEST(MoneyS3Helper, ListsOnlyVisibleAgendaFoldersWithAKey) {
    TTempDir dir;
    const fs::path& root = dir.Path();
    // Agendax and Agenda lack the dot, "Agenda." has nothing after it, .Agenda.HID is hidden and
    // Rok.2026 has another prefix, so these are skipped. AGENDA.UP counts in spite of its case,
    // and the key is the rest after the first dot, which makes Agenda.ABC.1 the key ABC.1.
    for (const char* folder :
         {"Agenda", "Agenda.", "Agenda.ABC.1", ".Agenda.HID", "AGENDA.UP", "Agendax", "Rok.2026",
          "Agenda.NONAME", "Agenda.ININAME", "Agenda.FIRMA"})
        fs::create_directories(root / folder);
    WriteText((root / "Agenda.FILE").string(), "not a folder");
    // A configuration table without the company name gives "?", whereas an INI file without it,
    // like a folder with no configuration, gives an empty name.
    WriteConfigTable(root / "Agenda.NONAME/Agenda.dat", {{"IČ", "123"}}, "Údaje o firmě");
    WriteText((root / "Agenda.ININAME/Agenda.INI").string(), "[Údaje o firmě]\nIČ=1\n");
    WriteConfigTable(root / "Agenda.FIRMA/Agenda.dat", {{"Název", "Firma"}}, "Údaje o firmě");

    // The line put in beforehand shows that the listing appends to the list and does not clear it.
    std::vector<std::string> list = {"earlier=line"};
    TMoneyS3Helper(root.string()).ListAgendasOrYears(list, "");
    EXPECT_EQ(list.front(), "earlier=line");
    list.erase(list.begin());
    EXPECT_EQ(Sorted(list),
              (std::vector<std::string>{"ABC.1=", "FIRMA=Firma", "ININAME=", "NONAME=?", "UP="}));
}

TEST(MoneyS3Helper, KeepsTheFileSystemsOrder) {
    TTempDir dir;
    for (const char* key : {"K1", "K2", "K3", "K4", "K5", "K6"})
        fs::create_directories(dir.Path() / (std::string("Agenda.") + key));
    std::vector<std::string> expected;
    // The expectation comes from enumerating the same unchanged directory, not from a sorted list.
    // Position 7 is the length of "Agenda.", so Agenda.K3 becomes "K3=".
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        expected.push_back(entry.path().filename().string().substr(7) + "=");
    std::vector<std::string> list;
    TMoneyS3Helper(dir.Path().string()).ListAgendasOrYears(list, "");
    EXPECT_EQ(list, expected);
}

TEST_F(HelperOnDemo, ListsAgendasWithCompanyNamesAndYearsWithTheirAccountingYear) {
    TMoneyS3Helper helper(Root());
    std::vector<std::string> agendas;
    helper.ListAgendasOrYears(agendas, "");
    EXPECT_EQ(Sorted(agendas), (std::vector<std::string>{"JASMIN=Květinářství Jasmín s.r.o.",
                                                         "NOVAK=Novák stavby s.r.o.",
                                                         "PEKARNA=Pekárna U Mlýna, v.o.s."}));
    // The folder key and the accounting year are separate things: JASMIN has the folder Rok.25
    // whose configuration says 2025, hence "25=2025".
    const std::pair<const char*, std::vector<std::string>> years[] = {
        {"NOVAK", {"2025=2025", "2026=2026"}},
        {"JASMIN", {"25=2025", "26=2026"}},
        {"PEKARNA", {"2019=2019"}},  // from Rok.INI
    };
    for (const auto& [agenda, expected] : years) {
        std::vector<std::string> list;
        helper.ListAgendasOrYears(list, agenda);
        EXPECT_EQ(Sorted(list), expected) << agenda;
    }
}

TEST_F(HelperOnDemo, FindsTheYearFolderOfADate) {
    TMoneyS3Helper helper(Root());
    // The added 0.5 is noon, so a time of day must not disturb the choice of year.
    EXPECT_EQ(helper.YearKeyForDate("NOVAK", EncodeDate(2026, 6, 30) + 0.5), "2026");
    EXPECT_EQ(helper.YearKeyForDate("JASMIN", EncodeDate(2025, 1, 1)), "25");
    // A year without a folder is an ordinary result and gives an empty key, but a missing agenda
    // folder raises an error.
    EXPECT_EQ(helper.FindYearKey("NOVAK", 2007), "");
    EXPECT_EQ(Message([&] { helper.FindYearKey("NONE", 2026); }),
              "Adresář \"" + Root() + "/Agenda.NONE/\" nexistuje");
}

TEST(MoneyS3Helper, TakesTheFirstEnumeratedOfTwoFoldersOfTheSameYear) {
    TTempDir dir;
    // Folders A and B both claim 2005 and only C holds 2006, so the search for 2005 has two
    // candidates.
    for (const char* key : {"A", "B", "C"}) {
        fs::path year = dir.Path() / "Agenda.X" / (std::string("Rok.") + key);
        fs::create_directories(year);
        WriteConfigTable(year / "Rok.dat", {{"Účetní rok", key[0] == 'C' ? "2006" : "2005"}},
                         "Global");
    }
    TMoneyS3Helper helper(dir.Path().string());
    std::vector<std::string> list;
    helper.ListAgendasOrYears(list, "X");
    // Takes the text after the equals sign, so "B=2005" is compared as "2005". The first match
    // depends on the enumeration order and may be A or B.
    auto first2005 = std::find_if(list.begin(), list.end(), [](const std::string& line) {
        return line.substr(line.find('=') + 1) == "2005";
    });
    ASSERT_NE(first2005, list.end());
    // The keys are one letter long, so the first character of the line is the whole key. The
    // lookup must agree with the listing about which folder comes first.
    EXPECT_EQ(helper.FindYearKey("X", 2005), first2005->substr(0, 1));
    EXPECT_EQ(helper.FindYearKey("X", 2006), "C");
}

TEST_F(HelperOnDemo, ReadsConfigurationValuesFromTablesAndIniFiles) {
    TMoneyS3Helper helper(Root());
    EXPECT_EQ(helper.GetConfigValue("NOVAK", "2026", "Global", "Základní sazba DPH", "x"), "21");
    EXPECT_EQ(helper.GetConfigValue("NOVAK", "2026", "Global", "Neznámá", "x"), "x");
    EXPECT_EQ(helper.GetConfigValue("PEKARNA", "2019", "Global", "Snížená sazba DPH", "x"), "15");
    // The INI form reads a missing entry as empty, not as the caller's default.
    EXPECT_EQ(helper.GetConfigValue("PEKARNA", "", "Údaje o firmě", "Neznámá", "x"), "");
    // A year key without an agenda key is refused before a value is looked up, so the default "?"
    // is not returned.
    EXPECT_EQ(Message([&] { helper.GetConfigValue("", "2026", "Global", "Účetní rok", "?"); }),
              "Agenda nespecifikována");
    // Names of folders and files are matched without regard to case.
    EXPECT_EQ(helper.GetConfigValue("novak", "2026", "Údaje o firmě", "Název", "?"), "?");
    // With an empty year key the agenda's own configuration is read, which holds the company name.
    // The call above asked the year's configuration, where it is absent, and got the default.
    EXPECT_EQ(helper.GetConfigValue("novak", "", "Údaje o firmě", "Název", "?"),
              "Novák stavby s.r.o.");
}

TEST(MoneyS3Helper, PrefersTheTableWhenBothConfigurationFormsExist) {
    TTempDir dir;
    fs::path agenda = dir.Path() / "Agenda.A";
    fs::create_directories(agenda);
    WriteConfigTable(agenda / "Agenda.dat", {{"Název", "Z tabulky"}}, "Údaje o firmě");
    WriteText((agenda / "Agenda.INI").string(), "[Údaje o firmě]\nNázev=Z INI\n");
    EXPECT_EQ(
        TMoneyS3Helper(dir.Path().string()).GetConfigValue("A", "", "Údaje o firmě", "Název", "?"),
        "Z tabulky");
}

TEST_F(HelperOnDemo, ReadsCodeListsOfALeadingKey) {
    TMoneyS3Helper helper(Root());
    std::vector<std::string> list = {"kept"};
    // Field names are passed padded with blanks to ten characters, and the rows are limited to
    // those whose Typ equals 7. Each line is the key field, an equals sign and the label fields
    // joined by a semicolon.
    helper.ReadCodeList("UcDokTyp", "NOVAK", "2026", "Zkratka   ", "Zkratka   ;Nazev     ",
                        "Typ       ", {7}, list);
    EXPECT_EQ(list.front(), "kept");
    EXPECT_NE(std::find(list.begin(), list.end(), "ZAP=ZAP;Vzájemný zápočet"), list.end());
    // Four rows of type 7 plus the line that was there before.
    EXPECT_EQ(list.size(), 5u);
    // No row has type 9, so the list keeps its five lines.
    helper.ReadCodeList("UcDokTyp", "NOVAK", "2026", "Zkratka   ", "Nazev     ", "Typ       ", {9},
                        list);
    EXPECT_EQ(list.size(), 5u);
}

// Supplies an open table positioned on the first of two rows, ("", "x") and ("y", ""), so that
// each row has one empty field on a different side.
class KeyLabelLines : public ::testing::Test {
protected:
    void SetUp() override {
        fs::path file = FDir.Path() / "Pairs.dat";
        CreateTableFile(file, {{{"A", 'C', 10}, {"B", 'C', 10}}, {{{"A"}}}});
        TTableFileWriter writer(file);
        writer.AddRow({"", "x"});
        writer.AddRow({"y", ""});
        writer.Commit();
        FTable.SetFileName(file.string());
        FTable.Open();
    }
    TTempDir FDir;
    TMoneyTable FTable;
};

TEST_F(KeyLabelLines, JoinPutsASemicolonOnlyAfterSomeText) {
    // A is empty, so nothing precedes x and no semicolon is put in. In the next row A gives y, and
    // the semicolon follows even though B is empty.
    EXPECT_EQ(JoinFieldValues(FTable, "A;B"), "x");
    FTable.Next();
    EXPECT_EQ(JoinFieldValues(FTable, "A;B"), "y;");
    EXPECT_EQ(KeyLabelLine(FTable, "A", "B;A"), "y=y");
    // An empty name between two semicolons is an error, just like a field the table lacks.
    EXPECT_THROW(JoinFieldValues(FTable, "A;;B"), Exception);
    EXPECT_THROW(JoinFieldValues(FTable, "C"), Exception);
}

TEST_F(KeyLabelLines, AddsFromTheCurrentRowToTheEnd) {
    std::vector<std::string> list;
    FTable.Next();  // the last row, not yet past it
    ASSERT_FALSE(FTable.Eof());
    // The walk starts at the current row and does not rewind, so the first row is missing from the
    // result. The table stays open for its caller.
    AddKeyLabelLines(FTable, "A", "B", list);
    EXPECT_EQ(list, std::vector<std::string>{"y="});
    EXPECT_TRUE(FTable.IsOpen());
}

}  // namespace
