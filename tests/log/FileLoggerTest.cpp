// The file logger on real files in a scratch folder: appending, rotation, the file-name
// pattern, the null device, the sharing rule and the failures that must not stop the caller.

#include <unistd.h>

#include "tests/log/LogTestSupport.h"

namespace fs = std::filesystem;

namespace {

// A file logger as the system configures it, on a real file, collecting its failures.
class FileLoggerTest : public ::testing::Test {
protected:
    // Each test's logger is a local that dies before the fixture, so the captured `this` stays
    // valid for as long as the handler can run. `logger` is still closed on return; a test sets
    // its limits before the first message.
    void Configure(TFileLogger& logger, const std::string& file) {
        logger.LogFlags = {lfAutoCR};
        logger.MaxLineLength = 0;
        logger.SetAutoOpen(true);
        logger.SetLogFile(file);
        logger.OnException = [this](TLogger*, const Exception& e, const std::string&, std::uint8_t,
                                    const std::string& text) {
            // The message text comes first, so a test can tell which message failed, as in "one:
            // Soubor".
            errors.push_back(text + ": " + e.what());
        };
    }

    TScratchDir dir;
    std::vector<std::string> errors;
};

}  // namespace

TEST(FileLoggerName, RotationNumberGoesIntoThePlaceholderOrIsAppended) {
    struct Case {
        const char* pattern;
        // Indexed by rotation number; 0 is the file being written, higher numbers are older
        // copies.
        const char* names[3];
    };
    // Without a placeholder, number 0 leaves the name bare and others are appended after a dot.
    // "%%" is a literal percent sign and no placeholder, so "100%%.log" gives "100%.log.1" for 1.
    const Case cases[] = {
        {"app.log", {"app.log", "app.log.1", "app.log.2"}},
        {"app%d.log", {"app0.log", "app1.log", "app2.log"}},
        {"app%.3d.log", {"app000.log", "app001.log", "app002.log"}},
        {"/var/log/app-%x", {"/var/log/app-0", "/var/log/app-1", "/var/log/app-2"}},
        {"100%%.log", {"100%.log", "100%.log.1", "100%.log.2"}},
    };
    for (const Case& c : cases) {
        TFileLogger logger;
        logger.SetLogFile(c.pattern);
        for (int n = 0; n < 3; ++n) EXPECT_EQ(logger.LogFileName(n), c.names[n]) << c.pattern;
    }
}

TEST_F(FileLoggerTest, NameThatIsNoPatternForOneIntegerFailsToOpen) {
    // Broken conversions, conversions of another type and two integers are all refused. The error
    // surfaces with the first message, since setting the name does not open the file.
    for (std::string bad : {"app%.log", "app%", "app%s.log", "app%f.log", "a%d%d.log"}) {
        // The list is shared by all rounds; emptied here, a size of 1 speaks for this pattern
        // alone.
        errors.clear();
        TFileLogger logger;
        Configure(logger, dir / bad);
        EXPECT_NO_THROW(logger.LogMessage("", 1, "text"));
        ASSERT_EQ(errors.size(), 1u) << bad;
        EXPECT_NE(errors[0].find("text: Formát"), std::string::npos) << errors[0];
        EXPECT_FALSE(logger.Active());
    }
    // A refused pattern must not fall back to creating a file under the raw name either.
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

TEST_F(FileLoggerTest, AppendsToAnExistingFileAndClosesItAfterEachMessage) {
    WriteFile(dir / "app.log", "old\r\n");
    TFileLogger logger;
    Configure(logger, dir / "app.log");
    logger.LogMessage("", 0, "a");
    EXPECT_EQ(ReadFile(dir / "app.log"), "old\r\na\r\n");
    // Auto-open holds the file only while one message is written, which lets the test read, delete
    // or rename it in between.
    EXPECT_FALSE(logger.Active());
    logger.LogMessage("", 0, "b");
    EXPECT_EQ(ReadFile(dir / "app.log"), "old\r\na\r\nb\r\n");
    EXPECT_TRUE(errors.empty());
}

TEST_F(FileLoggerTest, AFullFileRotatesThroughNumberedCopies) {
    TFileLogger logger;
    Configure(logger, dir / "app.log");
    logger.MaxFileSize = 1000;
    logger.RotateCount = 2;
    WriteFile(dir / "app.log", std::string(990, 'x'));
    WriteFile(dir / "app.log.1", "one");
    WriteFile(dir / "app.log.2", "two");
    // The size is judged after the write: 990 + 20 + 2 for the line break is 1012, over 1000. The
    // message therefore stays whole at the end of the old file instead of opening the new one.
    logger.LogMessage("", 0, std::string(20, 'y'));  // reaches the limit: rotates
    // With two copies kept, "one" moves up from .1 and replaces "two", the oldest. Copies have to
    // move from the highest number down, or each would overwrite the next.
    EXPECT_EQ(ReadFile(dir / "app.log.2"), "one");
    EXPECT_EQ(ReadFile(dir / "app.log.1"), std::string(990, 'x') + std::string(20, 'y') + "\r\n");
    EXPECT_EQ(ReadFile(dir / "app.log"), "");
    logger.LogMessage("", 0, "next");
    EXPECT_EQ(ReadFile(dir / "app.log"), "next\r\n");
    EXPECT_TRUE(errors.empty());
}

TEST_F(FileLoggerTest, RotationWithAPlaceholderAndMissingCopies) {
    TFileLogger logger;
    Configure(logger, dir / "app%d.log");
    logger.MaxFileSize = 10;
    logger.RotateCount = 3;
    // Each message takes 9 + 2 = 11 bytes, over the limit of 10, so every one rotates. After five,
    // messages 4, 3 and 2 sit in copies 1 to 3, while 0 and 1 have dropped off the end. The early
    // rotations find no copies to move, which must not count as an error.
    for (int i = 0; i < 5; ++i) logger.LogMessage("", 0, "message " + std::to_string(i));
    EXPECT_EQ(ReadFile(dir / "app0.log"), "");
    EXPECT_EQ(ReadFile(dir / "app1.log"), "message 4\r\n");
    EXPECT_EQ(ReadFile(dir / "app2.log"), "message 3\r\n");
    EXPECT_EQ(ReadFile(dir / "app3.log"), "message 2\r\n");
    EXPECT_FALSE(fs::exists(dir / "app4.log"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(FileLoggerTest, WithoutCopiesAFullFileIsStartedAnew) {
    TFileLogger logger;
    Configure(logger, dir / "app.log");
    logger.MaxFileSize = 5;
    // 5 + 2 = 7 bytes reach the limit of 5, and with RotateCount left at its default the text is
    // dropped. The later "ab" takes 4 bytes and stays.
    logger.LogMessage("", 0, "full!");
    EXPECT_EQ(ReadFile(dir / "app.log"), "");
    logger.LogMessage("", 0, "ab");
    EXPECT_EQ(ReadFile(dir / "app.log"), "ab\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST_F(FileLoggerTest, WithoutALimitTheFileGrows) {
    TFileLogger logger;
    Configure(logger, dir / "app.log");
    for (int i = 0; i < 100; ++i) logger.LogMessage("", 0, std::string(100, 'z'));
    // 100 characters and the line break make 102 bytes a message; MaxFileSize keeps its default,
    // which sets no limit.
    EXPECT_EQ(fs::file_size(dir / "app.log"), 100u * 102u);
}

TEST_F(FileLoggerTest, ChangingTheFileOfAnActiveLoggerContinuesInTheNewFile) {
    TFileLogger logger;
    logger.LogFlags = {lfAutoCR};
    logger.SetLogFile(dir / "one.log");
    int opened = 0, closed = 0;
    logger.AfterOpen = [&](TConnection*) { ++opened; };
    logger.AfterClose = [&](TConnection*) { ++closed; };
    // Opened by hand rather than through Configure, whose auto-open would close the file after
    // each message and leave no active logger to switch.
    logger.SetActive(true);
    logger.LogMessage("", 0, "a");
    logger.SetLogFile(dir / "two.log");
    EXPECT_TRUE(logger.Active());
    logger.LogMessage("", 0, "b");
    EXPECT_EQ(ReadFile(dir / "one.log"), "a\r\n");
    // Read while the logger still has the file open, so a message must reach the file at once and
    // not wait in a buffer for the close.
    EXPECT_EQ(ReadFile(dir / "two.log"), "b\r\n");
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(closed, 0);  // the old file is released without the close notifications
    logger.SetLogFile("");
    EXPECT_FALSE(logger.Active());
}

TEST_F(FileLoggerTest, NulInAnyCaseDiscardsTheOutput) {
    for (std::string name : {"NUL", "nul", "Nul"}) {
        TFileLogger logger;
        Configure(logger, name);
        // Any message exceeds one byte, so this also proves that the null device is never rotated.
        logger.MaxFileSize = 1;
        logger.LogMessage("", 1, "gone");
        // The name is relative: a logger that took it literally would have left a file in the
        // working directory.
        EXPECT_FALSE(fs::exists(name));
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(FileLoggerTest, MissingFolderIsReportedEveryTimeAndNeverRaises) {
    TFileLogger logger;
    Configure(logger, dir / "no/such/folder/app.log");
    EXPECT_NO_THROW(logger.LogMessage("", 1, "one"));
    EXPECT_NO_THROW(logger.LogMessage("", 1, "two"));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("one: Soubor"), std::string::npos) << errors[0];
    // Once the folder exists the same logger recovers without being configured again, as each
    // message makes a fresh attempt to open.
    fs::create_directories(dir / "no/such/folder");
    logger.LogMessage("", 1, "three");
    EXPECT_EQ(ReadFile(dir / "no/such/folder/app.log"), "three\r\n");
}

TEST_F(FileLoggerTest, ReadOnlyFolderIsReported) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    fs::create_directory(dir / "ro");
    // Replaces the permissions, leaving no write access. The folder stays empty, so the scratch
    // folder can still remove it afterwards.
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    TFileLogger logger;
    Configure(logger, dir / "ro/app.log");
    EXPECT_NO_THROW(logger.LogMessage("", 1, "x"));
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(FileLoggerTest, FullDiskIsReportedAndTheNextMessageTriesAgain) {
    TFileLogger logger;
    // This Linux device opens normally and fails each write for lack of space, so the failure
    // comes from writing, not from opening.
    Configure(logger, "/dev/full");
    EXPECT_NO_THROW(logger.LogMessage("", 1, "x"));
    EXPECT_NO_THROW(logger.LogMessage("", 1, "y"));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("na disku není místo"), std::string::npos) << errors[0];
    // A failed write must also close the file, or the next message would not start with a new
    // open.
    EXPECT_FALSE(logger.Active());
}

TEST_F(FileLoggerTest, FileDeletedOrRenamedBetweenMessagesIsStartedAgain) {
    TFileLogger logger;
    Configure(logger, dir / "app.log");
    logger.LogMessage("", 0, "a");
    // Had the logger kept the file open, "b" would go to the deleted file and be lost.
    fs::remove(dir / "app.log");
    logger.LogMessage("", 0, "b");
    EXPECT_EQ(ReadFile(dir / "app.log"), "b\r\n");
    fs::rename(dir / "app.log", dir / "kept.log");
    logger.LogMessage("", 0, "c");
    EXPECT_EQ(ReadFile(dir / "kept.log"), "b\r\n");
    EXPECT_EQ(ReadFile(dir / "app.log"), "c\r\n");
    EXPECT_TRUE(errors.empty());
}

TEST_F(FileLoggerTest, ExistingFileIsFoundWhateverTheCaseOfItsName) {
    // On a case-sensitive file system a plain open of "app.log" would create a second file beside
    // this one.
    WriteFile(dir / "App.LOG", "old\r\n");
    TFileLogger logger;
    Configure(logger, dir / "app.log");
    logger.LogMessage("", 0, "new");
    EXPECT_EQ(ReadFile(dir / "App.LOG"), "old\r\nnew\r\n");
}

TEST_F(FileLoggerTest, AFileSpelledInAnotherCaseIsRotatedToo) {
    WriteFile(dir / "App.LOG", std::string(8, 'o'));
    TFileLogger logger;
    Configure(logger, dir / "app.log");
    logger.MaxFileSize = 10;
    logger.RotateCount = 1;
    logger.LogMessage("", 0, "new");
    // 8 + 3 + 2 = 13 bytes pass the limit of 10. The copy and the new file take the configured
    // spelling, and the old spelling disappears.
    EXPECT_EQ(ReadFile(dir / "app.log.1"), "oooooooonew\r\n");
    EXPECT_TRUE(fs::exists(dir / "app.log"));
    EXPECT_FALSE(fs::exists(dir / "App.LOG"));
}

TEST_F(FileLoggerTest, AFileHeldByAnotherLoggerIsRefusedNotInterleaved) {
    TFileLogger holder;
    Configure(holder, dir / "app.log");
    // Turns off what Configure set, so that the holder keeps the file between messages.
    holder.SetAutoOpen(false);
    holder.SetActive(true);
    holder.LogMessage("", 0, "holder");

    TFileLogger other;
    Configure(other, dir / "app.log");
    // Both loggers live in one process, so the sharing rule must hold there too; fcntl record
    // locks, for instance, would not conflict. The refused text is not queued: "other" never
    // reaches the file.
    other.LogMessage("", 0, "other");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("zapisuje do něj jiný log"), std::string::npos) << errors[0];

    holder.SetActive(false);
    other.LogMessage("", 0, "later");
    EXPECT_EQ(ReadFile(dir / "app.log"), "holder\r\nlater\r\n");
}

TEST_F(FileLoggerTest, AFolderAsFileNameIsReported) {
    TFileLogger logger;
    // A folder cannot be opened for writing, so the open itself fails.
    Configure(logger, dir.Path().string());
    EXPECT_NO_THROW(logger.LogMessage("", 0, "x"));
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(FileLoggerTest, EmptyFileNameFailsToOpen) {
    TFileLogger logger;
    Configure(logger, "");
    // The empty name is accepted when set and fails only here, through OnException.
    logger.LogMessage("", 0, "x");
    EXPECT_EQ(errors.size(), 1u);
}
