/*
 * Exercises INI settings files in two forms: TMemIniFile keeps changes in memory until UpdateFile,
 * while TIniFile reads and writes the disk at each call. The tests write raw text into a scratch
 * folder, change values through one of these forms or through the global ProjIniFile, and compare
 * the resulting bytes. For the global object the command line has to be set first; ProjIniStartup
 * then opens the file and ProjIniShutdown writes it back and drops the object. Steps that give up
 * root or end in a fatal signal run in a forked child, so the test process keeps its rights and
 * survives.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "base/AuxProj.h"
#include "base/CmdLine.h"
#include "tests/base/TempDir.h"

namespace fs = std::filesystem;

namespace {

class SettingsFile : public ::testing::Test {
protected:
    // The settings object, the never-write-back flag and the command line are globals that outlive
    // a test. Left set, the flag would stop the write-back of whichever test runs next. This runs
    // before FDir is destroyed, so the object is gone before its folder is.
    void TearDown() override {
        ProjIniFile.reset();
        ProjIniNeverWriteBack = false;
        SetCmdLineParams({});
    }

    // Combines what a careless write-back would lose: comments, blanks around '=', a value that
    // itself contains '=', an empty line and a section the program does not know. Tests also
    // compare the file with it to show that nothing was touched.
    std::string SampleText() const {
        return "; settings of Dávkovna\n"
               "[Money]\n"
               "RootDirectory=/srv/money\n"
               "Agenda = 01=Firma s.r.o.\n"
               "; the year\n"
               "Rok=2026=Rok 2026\n"
               "\n"
               "[Unknown]\n"
               "Keep=me\n";
    }

    TTempDir FDir;
    // Has to stay below FDir, because members are initialised in order of declaration and the name
    // is built from the folder. No file exists under it until a test writes one.
    std::string FName = FDir.File("davkovna.ini");
};

TEST_F(SettingsFile, MissingFileGivesDefaultsAndUpdateCreatesIt) {
    TMemIniFile ini(FName);
    EXPECT_EQ(ini.ReadString("Money", "Agenda", "def"), "def");
    EXPECT_EQ(ini.ReadInteger("Save", "PageIdx", 7), 7);
    EXPECT_TRUE(ini.ReadBool("Save", "X", true));
    EXPECT_FALSE(ini.SectionExists("Money"));
    ini.WriteString("Money", "Agenda", "01=Firma");
    ini.WriteInteger("Save", "PageIdx", -3);
    ini.WriteBool("Save", "Faktury", true);
    EXPECT_FALSE(fs::exists(FName));  // the in-memory form writes only on update
    ini.UpdateFile();
    // Sections and keys appear in the order they were first written, with an empty line between
    // sections and true stored as 1.
    EXPECT_EQ(ReadText(FName), "[Money]\nAgenda=01=Firma\n\n[Save]\nPageIdx=-3\nFaktury=1\n");
}

TEST_F(SettingsFile, WriteBackKeepsEveryLineItDidNotChange) {
    WriteText(FName, SampleText());
    TMemIniFile ini(FName);
    EXPECT_EQ(ini.ReadString("Money", "Agenda", ""), "01=Firma s.r.o.");
    // A line splits at its first '=', so Rok reads as "2026=Rok 2026"; ValueOfLine then takes what
    // follows the next '='.
    EXPECT_EQ(ValueOfLine(ini.ReadString("Money", "Rok", "")), "Rok 2026");
    ini.WriteString("Money", "Rok", "2027=Rok 2027");
    // A new key goes below the last key of its section and above the empty line, so the gap before
    // [Unknown] survives.
    ini.WriteString("Money", "Sklad", "S1");
    ini.UpdateFile();
    EXPECT_EQ(ReadText(FName),
              "; settings of Dávkovna\n"
              "[Money]\n"
              "RootDirectory=/srv/money\n"
              "Agenda = 01=Firma s.r.o.\n"
              "; the year\n"
              "Rok=2027=Rok 2027\n"
              "Sklad=S1\n"
              "\n"
              "[Unknown]\n"
              "Keep=me\n");
}

TEST_F(SettingsFile, NamesCompareWithoutCaseIncludingCzechLetters) {
    // The file starts with a byte-order mark. Were it taken as part of the first line, the header
    // of the first section would not be recognised and the lookups below would give their
    // defaults.
    WriteText(FName, "\xEF\xBB\xBF[Účetnictví]\nČÍSLO=5\nŘada=FV\n[money]\nagenda=01\n");
    TMemIniFile ini(FName);
    EXPECT_EQ(ini.ReadInteger("ÚČETNICTVÍ", "číslo", 0), 5);
    EXPECT_EQ(ini.ReadString("účetnictví", "řADA", ""), "FV");
    EXPECT_EQ(ini.ReadString("Money", "Agenda", ""), "01");
    EXPECT_TRUE(ini.SectionExists("MONEY"));
    ini.WriteString("MONEY", "AGENDA", "02");  // changes the existing line, keeps its spelling
    ini.UpdateFile();
    EXPECT_EQ(ReadText(FName),  // the byte-order mark stays too
              "\xEF\xBB\xBF[Účetnictví]\nČÍSLO=5\nŘada=FV\n[money]\nagenda=02\n");
}

TEST_F(SettingsFile, IntegersAndBooleans) {
    // Decimal text must fit a signed int, so 2147483648 gives the default. Hexadecimal may fill
    // all 32 bits and is taken as a bit pattern, so 0xffffffff is -1 while 0x100000000, one bit
    // longer, gives the default. Blanks around a number are ignored, but a blank after the sign is
    // not accepted.
    struct Case {
        const char* text;
        int expected;  // -99 is the default passed
    } cases[] = {
        {"12", 12},
        {"-7", -7},
        {"+4", 4},
        {"0x1F", 31},
        {"0X10", 16},
        {"0xffffffff", -1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", -99},
        {"0x100000000", -99},
        {"0x", -99},
        {"0x1G", -99},
        {"12abc", -99},
        {"1.5", -99},
        {"$10", -99},
        {"", -99},
        {"- 1", -99},
        {" 42 ", 42},
        {"\xff\xfe", -99},
    };
    std::string text = "[N]\n";
    // Each case gets a key made from its index, so the fourth becomes the line "k3=0x1F" and is
    // read back under the same name.
    for (size_t i = 0; i < std::size(cases); ++i)
        text += "k" + std::to_string(i) + "=" + cases[i].text + "\n";
    WriteText(FName, text);
    TMemIniFile ini(FName);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ini.ReadInteger("N", "k" + std::to_string(i), -99), cases[i].expected)
            << cases[i].text;

    WriteText(FName, "[B]\nzero=0\ntwo=2\nhex=0x0\nword=yes\n");
    TIniFile direct(FName);
    EXPECT_FALSE(direct.ReadBool("B", "zero", true));
    // Any number other than zero counts as true, not just 1.
    EXPECT_TRUE(direct.ReadBool("B", "two", false));
    EXPECT_FALSE(direct.ReadBool("B", "hex", true));
    EXPECT_TRUE(direct.ReadBool("B", "word", true));  // no number: the default
    EXPECT_FALSE(direct.ReadBool("B", "word", false));
    EXPECT_FALSE(direct.ReadBool("B", "missing", false));
}

TEST_F(SettingsFile, GarbageIsSkippedAndKeptWhileTheRestLoads) {
    const std::string longValue(3 * 1024 * 1024, 'x');
    // Mixes broken lines, bytes that are not UTF-8, both kinds of line end, a value of 3 MiB and a
    // last line without a line end. Reading has to get past all of it to reach "ok=1".
    const std::string text =
        "garbage before any section\n"
        "[Broken\n"
        "k=v\n"
        "a line without equals\n"
        "=no key\n"
        "\xff\xfe=not UTF-8\n"
        "[Good]\r\n"
        "bad=\xC3(\n"
        "long=" +
        longValue +
        "\n"
        "num=\x80\x81\n"
        "]]]\n"
        "ok=1";
    WriteText(FName, text);
    TMemIniFile ini(FName);
    EXPECT_EQ(ini.ReadString("Broken", "k", ""), "v");  // a header without ']' still counts
    EXPECT_EQ(ini.ReadString("Good", "bad", ""), "\xEF\xBF\xBD(");  // U+FFFD for the bad byte
    EXPECT_EQ(ini.ReadString("Good", "long", "").size(), longValue.size());
    // The value decodes to no number, so the default 3 comes back.
    EXPECT_EQ(ini.ReadInteger("Good", "num", 3), 3);
    EXPECT_EQ(ini.ReadInteger("Good", "ok", 0), 1);
    // Only lines with a key before '=' are listed: "a line without equals" and "=no key" are left
    // out. The two bad bytes of the last key each read as U+FFFD.
    EXPECT_EQ(ini.ReadSection("Broken"),
              (std::vector<std::string>{"k", "\xEF\xBF\xBD\xEF\xBF\xBD"}));
    // Replacement characters exist only in what the reads return. The write-back puts out the
    // original bytes, including the single CRLF line end among the LF ones.
    ini.UpdateFile();
    // Nothing lost; the last line gets its line end. (Compared as a flag: no megabytes in logs.)
    EXPECT_TRUE(ReadText(FName) == text + "\n");
}

TEST_F(SettingsFile, DuplicatesFirstLineWinsAndAllStay) {
    const std::string text = "[S]\na=1\na=2\n[Other]\nx=0\n[s]\nb=3\na=4\n";
    WriteText(FName, text);
    TMemIniFile ini(FName);
    EXPECT_EQ(ini.ReadString("S", "a", ""), "1");
    EXPECT_EQ(ini.ReadString("S", "b", ""), "3");  // found in the second occurrence
    EXPECT_EQ(ini.ReadSection("S"), (std::vector<std::string>{"a", "b"}));
    // The section's two occurrences are read as one, and a key is listed once with the value of
    // its first line: a=1 hides both a=2 and a=4.
    EXPECT_EQ(ini.ReadSectionValues("S"), (std::vector<std::string>{"a=1", "b=3"}));
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"S", "Other"}));
    // A write changes the same line a read would find, so a=1 becomes a=9 while a=2 and a=4 stay
    // as they are.
    ini.WriteString("S", "a", "9");
    ini.WriteString("S", "c", "5");  // a new key goes to the first occurrence
    ini.UpdateFile();
    EXPECT_EQ(ReadText(FName), "[S]\na=9\na=2\nc=5\n[Other]\nx=0\n[s]\nb=3\na=4\n");
    // Erasing removes both [S] and [s], since section names compare without case. Removing only
    // the first would bring b=3 and a=4 back into view.
    ini.EraseSection("s");
    EXPECT_FALSE(ini.SectionExists("S"));
    EXPECT_EQ(ini.ReadString("S", "b", "gone"), "gone");
    ini.UpdateFile();
    EXPECT_EQ(ReadText(FName), "[Other]\nx=0\n");
}

TEST_F(SettingsFile, EraseAndRewriteASectionAsTheSettingsDialogDoes) {
    WriteText(FName, "[Users]\r\nCount=3\r\n0=Jana\r\n1=Petr\r\n2=Eva\r\n[File]\r\nSklad=a\r\n");
    TMemIniFile ini(FName);
    ini.EraseSection("Users");
    ini.WriteInteger("Users", "Count", 2);
    ini.WriteString("Users", "0", "Jana");
    // An empty value is still a value: the key exists and is written as "1=", unlike a deleted
    // key.
    ini.WriteString("Users", "1", "");
    EXPECT_TRUE(ini.ValueExists("Users", "1"));
    ini.DeleteKey("File", "Sklad");
    EXPECT_FALSE(ini.ValueExists("File", "Sklad"));
    ini.UpdateFile();
    // Deleting its last key leaves the header [File] in place. The erased section loses its old
    // position and is added at the end after an empty line, and the new lines take over the CRLF
    // ends of the file.
    EXPECT_EQ(ReadText(FName), "[File]\r\n\r\n[Users]\r\nCount=2\r\n0=Jana\r\n1=\r\n");
}

TEST_F(SettingsFile, ValuesCannotBreakTheLineStructure) {
    TMemIniFile ini(FName);
    // Written as it stands, this value would add a section [Money] with its own Agenda when the
    // file is next read. Each CR and LF becomes a blank instead, so "\n" gives one blank and
    // "\r\n" two.
    ini.WriteString("Save", "Seznam", "FV1\nFV2\r\n[Money]\nAgenda=evil");
    // Names are refused rather than altered, because they could not be read back: '=' would end
    // the key early, ';' would start a comment and ']' would close the header.
    EXPECT_THROW(ini.WriteString("Save", "a=b", "x"), EIniFileError);
    EXPECT_THROW(ini.WriteString("Save", "", "x"), EIniFileError);
    EXPECT_THROW(ini.WriteString("Save", ";c", "x"), EIniFileError);
    EXPECT_THROW(ini.WriteString("Sa]ve", "k", "x"), EIniFileError);
    ini.UpdateFile();
    // Read through a second object, so the check sees what is in the file and not what the first
    // one holds in memory.
    TMemIniFile again(FName);
    EXPECT_EQ(again.ReadSections(), std::vector<std::string>{"Save"});
    EXPECT_EQ(again.ReadString("Save", "Seznam", ""), "FV1 FV2  [Money] Agenda=evil");
}

TEST_F(SettingsFile, DirectFormReadsAndWritesTheFileEachTime) {
    WriteText(FName, SampleText());
    TIniFile direct(FName);
    // Loads its copy now, before the direct form writes; that is why it still lacks Sklad further
    // down.
    TMemIniFile memory(FName);
    EXPECT_TRUE(direct.IsDirect());
    EXPECT_FALSE(memory.IsDirect());
    direct.WriteString("Money", "Sklad", "S2");
    EXPECT_EQ(TMemIniFile(FName).ReadString("Money", "Sklad", ""), "S2");  // on disk at once
    EXPECT_EQ(memory.ReadString("Money", "Sklad", "none"), "none");  // loaded before the change
    WriteText(FName, "[Money]\nSklad=S3\n");
    EXPECT_EQ(direct.ReadString("Money", "Sklad", ""), "S3");  // sees the file as it is now
    direct.UpdateFile();                                       // nothing to do
    EXPECT_EQ(ReadText(FName), "[Money]\nSklad=S3\n");
}

TEST_F(SettingsFile, WriteBackKeepsThePermissionsOfTheFile) {
    WriteText(FName, SampleText());
    // The write-back puts a new file in the place of the old one, so the mode has to be carried
    // over. Otherwise a private file could become readable by others.
    fs::permissions(FName, fs::perms::owner_read | fs::perms::owner_write);
    TMemIniFile ini(FName);
    ini.WriteString("Money", "Sklad", "S1");
    ini.UpdateFile();
    EXPECT_EQ(fs::status(FName).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(SettingsFile, ALinkStaysALinkAndItsTargetIsUpdated) {
    const std::string target = FDir.File("real.ini");
    WriteText(target, SampleText());
    // Replacing the file under the link's own name would turn the link into a plain file and leave
    // the target outdated, so the write must go to the file the link leads to.
    fs::create_symlink(target, FName);
    TMemIniFile ini(FName);
    ini.WriteString("Money", "Sklad", "S1");
    ini.UpdateFile();
    EXPECT_TRUE(fs::is_symlink(FName));
    EXPECT_EQ(TMemIniFile(target).ReadString("Money", "Sklad", ""), "S1");
}

TEST_F(SettingsFile, AFileThatCannotBeReadIsNeverOverwritten) {
    // Reads fall back to defaults just as for a missing file, but the two cases part on update: a
    // missing file is created, whereas one that exists and could not be read is refused, as its
    // contents would be lost.
    fs::create_directory(FName);  // something that exists but is no readable file
    TMemIniFile ini(FName);
    EXPECT_EQ(ini.ReadString("Money", "Agenda", "def"), "def");
    ini.WriteString("Money", "Agenda", "01");
    EXPECT_THROW(ini.UpdateFile(), EIniFileError);
    EXPECT_TRUE(fs::is_directory(FName));
    TIniFile direct(FName);
    EXPECT_THROW(direct.WriteString("Money", "Agenda", "01"), EIniFileError);
}

// Runs `body` in a child process and returns its wait status.
template <typename Body>
int InChild(Body body) {
    // The child leaves through _exit, so it neither returns into the test framework nor runs the
    // fixture's destructor, which would delete the folder the parent still examines. Assertions
    // that fail in the child are not seen by the parent; a body reports trouble by calling _exit
    // with a code of its own.
    pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// Shows whether a failed write-back left another file behind. The order of the names is
// unspecified, which does not matter while a single entry is expected.
std::vector<std::string> FolderEntries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    return names;
}

TEST_F(SettingsFile, ReadOnlyFolderLeavesTheOldFileAndRaisesNothing) {
    WriteText(FName, SampleText());
    fs::permissions(FName, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::others_read);
    // Without write rights on the folder no new file can be created beside the old one. Reading
    // and entering stay allowed for others, because the child may run as another user and must
    // still load the settings.
    fs::permissions(FDir.Path(), fs::perms::owner_read | fs::perms::owner_exec |
                                     fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    int status = InChild([&] {
        // Root may write anywhere; the user "nobody" meets the folder's rights as anyone would.
        if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(3);
        SetCmdLineParams({"/opt/prog", "/I:" + FName});
        ProjIniStartup("/opt/prog");
        // The exit code tells which step failed: 3 the change of user, 4 the reading of the
        // settings, 5 a settings object that survived the shutdown.
        if (ProjIniFile->ReadString("Money", "Agenda", "") != "01=Firma s.r.o.") ::_exit(4);
        ProjIniFile->WriteString("Money", "Agenda", "02=Jiná");
        ProjIniShutdown();  // must swallow the failure
        ::_exit(ProjIniFile ? 5 : 0);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadText(FName), SampleText());
    EXPECT_EQ(FolderEntries(FDir.Path()), std::vector<std::string>{"davkovna.ini"});
}

TEST_F(SettingsFile, AFileWithoutWriteRightsIsNotReplaced) {
    // Root may write any file, but a file nobody may write is still left alone.
    for (fs::perms mode : {fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                           fs::perms::owner_read, fs::perms::owner_read | fs::perms::owner_exec}) {
        WriteText(FName, SampleText());
        fs::permissions(FName, mode);
        TMemIniFile ini(FName);
        ini.WriteString("Money", "Agenda", "02=Jiná");
        EXPECT_THROW(ini.UpdateFile(), EIniFileError);
        TIniFile direct(FName);
        EXPECT_THROW(direct.WriteString("Money", "Agenda", "02=Jiná"), EIniFileError);

        // At shut-down the refusal passes silently, as every failure of the write-back does.
        SetCmdLineParams({"/opt/prog", "/I:" + FName});
        ProjIniStartup("/opt/prog");
        ProjIniFile->WriteString("Money", "Agenda", "02=Jiná");
        ProjIniShutdown();

        EXPECT_EQ(ReadText(FName), SampleText());
        EXPECT_EQ(fs::status(FName).permissions() & fs::perms::all, mode);
        EXPECT_EQ(FolderEntries(FDir.Path()), std::vector<std::string>{"davkovna.ini"});
        // The next round writes this name afresh, and without root's rights it could not open a
        // file that has no write permission.
        fs::remove(FName);
    }
}

// The owner and group of the settings file, or -1 when it cannot be read.
std::pair<uid_t, gid_t> OwnerOf(const std::string& fileName) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0) return {uid_t(-1), gid_t(-1)};
    return {st.st_uid, st.st_gid};
}

TEST_F(SettingsFile, AnotherUsersFileKeepsItsOwnerOrStaysAsItIs) {
    // Only root can give a file to another user and then take on a different user in the child, so
    // the test is skipped for others.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
    constexpr uid_t kOwner = 4321, kUser = 65534;
    // A folder everyone may write, as a shared folder or a copied tree often is.
    fs::permissions(FDir.Path(), fs::perms::all);
    struct Case {
        fs::perms mode;
        uid_t writer;  // the user who runs the program
        bool replaced;
    } cases[] = {
        // The user may not write the file: the folder's rights must not let the rename do it.
        {fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read, kUser, false},
        // The user may write it, but the new file could not be given to its owner.
        {fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
             fs::perms::others_write,
         kUser, false},
        // Root gives the new file back to the owner.
        {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, 0, true},
    };
    for (const Case& c : cases) {
        WriteText(FName, SampleText());
        ASSERT_EQ(::chown(FName.c_str(), kOwner, kOwner), 0);
        fs::permissions(FName, c.mode);
        int status = InChild([&] {
            // The group has to change first: once the user is no longer root, the process may not
            // change its group. This cannot be undone, hence the child.
            if (c.writer != 0 && (::setgid(c.writer) != 0 || ::setuid(c.writer) != 0)) ::_exit(3);
            SetCmdLineParams({"/opt/prog", "/I:" + FName});
            ProjIniStartup("/opt/prog");
            ProjIniFile->WriteString("Money", "Agenda", "02=Jiná");
            ProjIniShutdown();
        });
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        // The new value is searched for, not a whole text, so one check serves both outcomes:
        // present when the file was replaced, absent when it was left alone.
        EXPECT_EQ(ReadText(FName).find("02=Jiná") != std::string::npos, c.replaced);
        // Owner and mode must be the same in all cases, whether the file was replaced or refused.
        EXPECT_EQ(OwnerOf(FName), std::make_pair(kOwner, gid_t(kOwner)));
        EXPECT_EQ(fs::status(FName).permissions() & fs::perms::all, c.mode);
        EXPECT_EQ(FolderEntries(FDir.Path()), std::vector<std::string>{"davkovna.ini"});
        fs::remove(FName);
    }
}

// Lets writes of this process fail with EFBIG beyond `bytes`, as a full disk would mid-write.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes) {
        // By default SIGXFSZ ends the process. Ignored, it lets the write return an error that the
        // code under test can handle.
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &FOld);
        rlimit limit = FOld;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without special rights.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &FOld);
        // Comes after the limit is restored, so there is no moment when the low limit meets the
        // default handler.
        std::signal(SIGXFSZ, FOldHandler);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit FOld{};
    void (*FOldHandler)(int);
};

TEST_F(SettingsFile, FailureMidWriteLeavesTheOldFileIntact) {
    WriteText(FName, SampleText());
    TMemIniFile ini(FName);
    // Far larger than the 4096 bytes allowed below, so the write begins and then fails part of the
    // way through.
    ini.WriteString("Save", "Big", std::string(200000, 'b'));
    {
        // The inner block ends the limit before the checks, so it covers nothing but the update.
        TFileSizeLimit limit(4096);
        EXPECT_THROW(ini.UpdateFile(), EIniFileError);
    }
    EXPECT_EQ(ReadText(FName), SampleText());
    EXPECT_EQ(FolderEntries(FDir.Path()), std::vector<std::string>{"davkovna.ini"});

    // At shut-down the same failure passes silently.
    SetCmdLineParams({"/opt/prog", "-I:" + FName});
    ProjIniStartup("/opt/prog");
    ProjIniFile->WriteString("Save", "Big", std::string(200000, 'b'));
    {
        TFileSizeLimit limit(4096);
        ProjIniShutdown();
    }
    EXPECT_FALSE(ProjIniFile);
    EXPECT_EQ(ReadText(FName), SampleText());
}

TEST_F(SettingsFile, ProcessDyingMidWriteLeavesTheOldFileIntact) {
    WriteText(FName, SampleText());
    // Here the signal keeps its default action, so the write ends in the death of the process and
    // no error handling or destructor gets to run.
    int status = InChild([&] {
        TMemIniFile ini(FName);
        ini.WriteString("Save", "Big", std::string(200000, 'b'));
        rlimit limit{4096, RLIM_INFINITY};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &limit);  // SIGXFSZ kills the process in the middle of writing
        ini.UpdateFile();
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // Proves that the child died from the size limit and not from some other crash, which would
    // make the next check meaningless.
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(ReadText(FName), SampleText());
}

TEST_F(SettingsFile, StartupAndShutdownWriteTheSettingsBack) {
    const std::string exe = FDir.File("davkovna");
    SetCmdLineParams({exe});
    // With no settings switch on the command line, the file is named after the program and lies
    // beside it: "davkovna" leads to "davkovna.ini", which is FName.
    ProjIniStartup(exe);
    ASSERT_TRUE(ProjIniFile);
    EXPECT_EQ(ProjIniFile->FileName(), FName);
    EXPECT_FALSE(ProjIniFile->IsDirect());
    EXPECT_TRUE(ProjIniAutoUpdate);
    ProjIniFile->WriteInteger("Save", "PageIdx", 4);
    ProjIniShutdown();
    EXPECT_FALSE(ProjIniFile);
    EXPECT_EQ(TMemIniFile(FName).ReadInteger("Save", "PageIdx", 0), 4);
}

TEST_F(SettingsFile, CommandLineFrontEndReadsButNeverWritesBack) {
    WriteText(FName, SampleText());
    // Has to be set before the startup, which then leaves ProjIniAutoUpdate off.
    ProjIniNeverWriteBack = true;
    SetCmdLineParams({"/opt/davkovna-cli", "/I:" + FName});
    ProjIniStartup("/opt/davkovna-cli");
    EXPECT_FALSE(ProjIniAutoUpdate);
    EXPECT_EQ(ProjIniFile->ReadString("Money", "RootDirectory", ""), "/srv/money");
    // The change is accepted in memory and dropped at shutdown, so the caller gets no error but
    // the file stays as it was.
    ProjIniFile->WriteString("Money", "RootDirectory", "/elsewhere");
    ProjIniShutdown();
    EXPECT_EQ(ReadText(FName), SampleText());
}

TEST_F(SettingsFile, ReopeningDropsUnsavedChanges) {
    SetCmdLineParams({"/opt/prog"});
    OpenProjIniFile(FName, true);
    ProjIniFile->WriteString("Money", "Agenda", "01");
    // The second argument chooses the form: true buffers changes in memory, false works directly
    // on the file. Opening again replaces the global object without writing out what the old one
    // had buffered.
    OpenProjIniFile(FName, false);
    EXPECT_TRUE(ProjIniFile->IsDirect());
    EXPECT_FALSE(fs::exists(FName));
    EXPECT_EQ(ProjIniFile->ReadString("Money", "Agenda", "none"), "none");
}

}  // namespace
