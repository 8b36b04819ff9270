// The program's path as started, which names the settings file: made absolute, found on the
// search path as a shell finds it, never replaced by the file a link leads to.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "base/AuxProj.h"
#include "base/CmdLine.h"
#include "base/ProgramPath.h"
#include "tests/base/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Sets PATH for the scope of a test.
class TPathGuard {
public:
    explicit TPathGuard(const std::string& value) {
        if (const char* old = std::getenv("PATH")) FOld = old;
        ::setenv("PATH", value.c_str(), 1);
    }
    ~TPathGuard() {
        if (FOld)
            ::setenv("PATH", FOld->c_str(), 1);
        else
            ::unsetenv("PATH");
    }
    TPathGuard(const TPathGuard&) = delete;
    TPathGuard& operator=(const TPathGuard&) = delete;

private:
    std::optional<std::string> FOld;
};

class ProgramPath : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"bin", "other", "noexec", "empty"})
            fs::create_directory(FDir.Path() / folder);
        // "bin/dav" is the running program under another name, as an installed link would be.
        fs::create_symlink(Self(), FDir.Path() / "bin" / "dav");
        WriteText(FDir.File("other/dav"), "#!/bin/sh\n");
        fs::permissions(FDir.File("other/dav"), fs::perms::owner_all);
        WriteText(FDir.File("noexec/dav"), "not a program\n");
        fs::permissions(FDir.File("noexec/dav"), fs::perms::owner_read | fs::perms::owner_write);
    }

    static std::string Self() { return fs::read_symlink("/proc/self/exe").string(); }
    std::string In(const std::string& relative) const { return FDir.File(relative); }

    TTempDir FDir;
};

TEST_F(ProgramPath, IsTheNameAsStartedMadeAbsolute) {
    const fs::path cwd = FDir.Path();
    const std::string bin = In("bin"), other = In("other"), noexec = In("noexec");
    struct Case {
        const char* argv0;
        std::string currentDir;
        std::optional<std::string> path;  // PATH; none: unset
        std::string expected;
    } cases[] = {
        {"/opt/Tools/Bulk", "/", "", "/opt/Tools/Bulk"},
        {"./bin/../dav", cwd, bin, In("dav")},
        {"bin/dav", cwd, "", In("bin/dav")},
        // Found on the search path: the folder where the shell found it, the link kept.
        {"dav", "/", "/nonexistent:" + bin, In("bin/dav")},
        {"dav", "/", noexec + ":" + bin, In("bin/dav")},  // not executable: skipped
        {"dav", bin, ":/nonexistent", In("bin/dav")},     // an empty entry is the current folder
        {"dav", cwd, "empty:bin", In("bin/dav")},         // a relative entry lies below it
        // Not found, or the first match is another program: the running executable.
        {"dav", "/", other + ":" + bin, Self()},
        {"dav", "/", In("empty"), Self()},
        {"dav", "/", std::nullopt, Self()},
        {"", "/", bin, Self()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgramPathOf(c.argv0, c.currentDir, c.path ? c.path->c_str() : nullptr),
                  c.expected)
            << c.argv0 << " in " << c.currentDir << " with PATH " << c.path.value_or("(unset)");
}

TEST_F(ProgramPath, NamesTheDefaultSettingsFile) {
    TPathGuard path("/nonexistent:" + In("bin"));
    EXPECT_EQ(DefaultProjIniFileName("dav"), In("bin/dav.ini"));
    TCurrentDirGuard cwd(FDir.Path());
    EXPECT_EQ(DefaultProjIniFileName("bin/dav"), (fs::current_path() / "bin" / "dav.ini").string());
}

// Sets (or, with a null value, unsets) an environment variable for the scope of a test.
class TEnvGuard {
public:
    TEnvGuard(const char* name, const char* value) : FName(name) {
        if (const char* old = std::getenv(name)) FOld = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~TEnvGuard() {
        if (FOld)
            ::setenv(FName, FOld->c_str(), 1);
        else
            ::unsetenv(FName);
    }
    TEnvGuard(const TEnvGuard&) = delete;
    TEnvGuard& operator=(const TEnvGuard&) = delete;

private:
    const char* FName;
    std::optional<std::string> FOld;
};

// /usr/bin is no place for a user's settings: an installed program keeps them where the desktop
// file has the window keep them.
TEST_F(ProgramPath, AnInstalledProgramKeepsItsSettingsInTheUsersConfigFolder) {
    fs::create_directories(FDir.Path() / "usr" / "bin");
    fs::create_directories(FDir.Path() / "usr" / "share" / "applications");
    WriteText(In("usr/share/applications/davkovna.desktop"), "[Desktop Entry]\n");
    {
        TEnvGuard config("XDG_CONFIG_HOME", In("config").c_str());
        EXPECT_EQ(DefaultProjIniFileName(In("usr/bin/davkovna")),
                  In("config/davkovna/davkovna.ini"));
        // Run from its build tree (or an unpacked folder), the file beside it.
        EXPECT_EQ(DefaultProjIniFileName(In("bin/davkovna")), In("bin/davkovna.ini"));
    }
    TEnvGuard config("XDG_CONFIG_HOME", nullptr);
    TEnvGuard home("HOME", In("home").c_str());
    EXPECT_EQ(DefaultProjIniFileName(In("usr/bin/davkovna")),
              In("home/.config/davkovna/davkovna.ini"));
}

TEST_F(ProgramPath, ATildeInTheSettingsSwitchIsTheHomeFolder) {
    TEnvGuard home("HOME", In("home").c_str());
    for (const char* word : {"-I:~/.config/d.ini", "/i:~/.config/d.ini"}) {
        SetCmdLineParams({"/opt/prog", word});
        OpenProjIniFile("/opt/prog.ini", true);
        EXPECT_EQ(ProjIniFile->FileName(), In("home/.config/d.ini")) << word;
    }
    SetCmdLineParams({"/opt/prog", "-I:"});
    EXPECT_TRUE(SettingsSwitchIsEmpty());
    SetCmdLineParams({"/opt/prog", "-I:~other/d.ini"});
    EXPECT_FALSE(SettingsSwitchIsEmpty());
    SetCmdLineParams(std::vector<std::string>{});
    ProjIniFile.reset();
}

}  // namespace
