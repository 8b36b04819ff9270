/*
 * Checks how program parameters are searched for switches, how a settings file named among them
 * replaces the fallback, and how key=value lines are split and trimmed. The CmdLine tests install
 * a parameter list whose entry 0 stands for the program, then search it. A search leaves its
 * position in the global CmdLineIndex, and soContinue makes the next one go on from there, so the
 * order of the calls within a test matters.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/AuxProj.h"
#include "base/CmdLine.h"
#include "tests/base/TempDir.h"

namespace fs = std::filesystem;

namespace {

class CmdLine : public ::testing::Test {
protected:
    // The parameter list outlives a test, so it is emptied here; otherwise a later test could
    // search parameters left by this one.
    void TearDown() override { SetCmdLineParams({}); }
};

TEST_F(CmdLine, SwitchSearchMatchesTheBeginningOfASwitchInEitherCase) {
    SetCmdLineParams({"/opt/prog", "plain", "/Info", "-i:x.ini", "/I:y.ini"});
    EXPECT_EQ(CmdLineIndex, 0);
    EXPECT_TRUE(SearchCmdSwitch("I", 0));  // a name matches the beginning of the switch text
    EXPECT_EQ(CmdLineIndex, 2);
    EXPECT_TRUE(SearchCmdSwitch("i:", 0));
    EXPECT_EQ(CmdLineIndex, 3);
    // Respecting case, the search passes over -i:x.ini at 3 and stops at 4.
    EXPECT_TRUE(SearchCmdSwitch("I:", soCaseSensitive));
    EXPECT_EQ(CmdLineIndex, 4);
    EXPECT_FALSE(SearchCmdSwitch("I:", soContinue));
    EXPECT_EQ(CmdLineIndex, 5);  // one past the last parameter
    // Continuing from past the end stays there: it neither runs on nor starts again.
    EXPECT_FALSE(SearchCmdSwitch("I:", soContinue));
    EXPECT_EQ(CmdLineIndex, 5);
    EXPECT_FALSE(SearchCmdSwitch("Infox", 0));  // the switch is shorter than the name
    EXPECT_FALSE(SearchCmdSwitch("plain", 0));  // not a switch
}

TEST_F(CmdLine, EmptyNameYieldsTheParametersThatAreNoSwitches) {
    SetCmdLineParams({"prog", "/a", "one", "-b", "two"});
    std::string value;
    ASSERT_TRUE(CmdSwitchValue("", soValueAsIs, value));
    EXPECT_EQ(value, "one");
    // Goes on after "one" at 2, passes the switch -b and takes "two".
    ASSERT_TRUE(CmdSwitchValue("", soContinue | soUpperValue, value));
    EXPECT_EQ(value, "TWO");
    // A failed search leaves the caller's string alone, so a default set beforehand survives.
    value = "kept";
    EXPECT_FALSE(CmdSwitchValue("", soContinue, value));
    EXPECT_EQ(value, "kept");
}

TEST_F(CmdLine, SwitchValueIsCasedAsTheOptionsSay) {
    SetCmdLineParams({"prog", "/X:MixedČase"});
    // Upper case wins when both casings are asked for, and soValueAsIs overrides either. The
    // soLowerValue row shows the ASCII limit: M becomes m while Č stays.
    struct Case {
        TSearchOptions options;
        const char* value;
    } cases[] = {
        {0, "MixedČase"},
        {soUpperValue, "MIXEDČASE"},  // ASCII letters only
        {soLowerValue, "mixedČase"},
        {soUpperValue | soLowerValue, "MIXEDČASE"},
        {soUpperValue | soValueAsIs, "MixedČase"},
        {soLowerValue | soValueAsIs, "MixedČase"},
    };
    for (const Case& c : cases) {
        std::string value;
        ASSERT_TRUE(CmdSwitchValue("x:", c.options, value)) << c.options;
        EXPECT_EQ(value, c.value) << c.options;
    }
}

TEST_F(CmdLine, ParameterZeroIsNeverSearched) {
    SetCmdLineParams({"/I:self.ini"});
    EXPECT_FALSE(SearchCmdSwitch("I:", 0));
    // One past the last parameter again, here with the program as the only entry.
    EXPECT_EQ(CmdLineIndex, 1);
}

TEST_F(CmdLine, SettingsFileNamedOnTheCommandLine) {
    TTempDir dir;
    TCurrentDirGuard cwd(dir.Path());
    // Asked of the system rather than taken from dir, since a temporary path may run through a
    // symbolic link and the expected names must match the resolved spelling.
    const std::string work = fs::current_path().string();
    const std::string fallback = "/opt/Tools/Bulk.ini";
    // The first of two switches wins, and both the colon and the leading slash or dash are
    // required. The folder sub is not created here, so sub/.. is folded in the text alone.
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{}, fallback},
        {{"/i:my.ini"}, work + "/my.ini"},
        {{"-I:x.ini"}, work + "/x.ini"},
        {{"/I:a.ini", "/I:b.ini"}, work + "/a.ini"},
        {{"/Ia.ini"}, fallback},
        {{"I:x.ini"}, fallback},
        {{"/I:"}, fallback},  // no file name after the switch: ignored
        {{"other", "/I:sub/../Nastavení.ini"}, work + "/Nastavení.ini"},
        {{"/I:/srv/Data/S.INI"}, "/srv/Data/S.INI"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> params{"/opt/Tools/Bulk"};
        params.insert(params.end(), c.args.begin(), c.args.end());
        SetCmdLineParams(params);
        OpenProjIniFile(fallback, true);
        ASSERT_TRUE(ProjIniFile);
        EXPECT_EQ(ProjIniFile->FileName(), c.expected) << ::testing::PrintToString(c.args);
    }
    // ProjIniFile is global, so it is released before the temporary folder goes.
    ProjIniFile.reset();
}

TEST_F(CmdLine, DefaultSettingsFileLiesBesideTheExecutable) {
    TTempDir dir;
    TCurrentDirGuard cwd(dir.Path());
    const std::string work = fs::current_path().string();
    EXPECT_EQ(DefaultProjIniFileName("/opt/Tools/Bulk"), "/opt/Tools/Bulk.ini");
    EXPECT_EQ(DefaultProjIniFileName("/opt/Tools/Bulk.exe"), "/opt/Tools/Bulk.ini");
    // The dot in the folder v1.2 starts no extension; only the last path component counts.
    EXPECT_EQ(DefaultProjIniFileName("/opt/v1.2/davkovna"), "/opt/v1.2/davkovna.ini");
    EXPECT_EQ(DefaultProjIniFileName("./bin/../davkovna"), work + "/davkovna.ini");
    // A bare name came from the PATH: the running executable tells where it lies.
    fs::path self = fs::read_symlink("/proc/self/exe");
    // The expected name is the test program's own, not davkovna.ini. The link read above exists on
    // Linux.
    EXPECT_EQ(DefaultProjIniFileName("davkovna"), self.replace_extension(".ini").string());
}

TEST(StringRoutines, KeyAndValueOfLine) {
    // Only the first = divides, so the value may hold more of them; a line without one is all key.
    struct Case {
        const char* line;
        const char* key;
        const char* value;
    } cases[] = {
        {"abc", "abc", ""},
        {"  k = v=w  ", "k", "v=w"},
        {"=x", "", "x"},
        {"\tkey\t=\tvalue\r\n", "key", "value"},
        {"01=Firma s.r.o.", "01", "Firma s.r.o."},
        {"Č=Řád", "Č", "Řád"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyOfLine(c.line), c.key) << c.line;
        EXPECT_EQ(ValueOfLine(c.line), c.value) << c.line;
    }
}

TEST(StringRoutines, TrimSpacesDropsBlanksOnly) {
    // Only the space character goes; tabs and line ends stay, whereas KeyOfLine and ValueOfLine
    // strip those too.
    EXPECT_EQ(TrimSpaces("\tabc "), "\tabc");
    EXPECT_EQ(TrimSpaces("  a b  "), "a b");
    EXPECT_EQ(TrimSpaces("x\r\n"), "x\r\n");
    EXPECT_EQ(TrimSpaces("   "), "");
}

TEST(ProjectError, CarriesTheMessageUnchanged) {
    try {
        ProjError("Adresář neexistuje");
        FAIL() << "ProjError returned";
    } catch (const Exception& e) {
        // Caught through the base class, so the cast is what proves the type actually thrown.
        EXPECT_NE(dynamic_cast<const EProjError*>(&e), nullptr);
        EXPECT_EQ(e.Message(), "Adresář neexistuje");
    }
}

}  // namespace
