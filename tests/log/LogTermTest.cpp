// The terminal logger: what goes to the pane (through the pane's interface, recorded here)
// and to the file, and the system's configuration of its one logger.

#include "log/LogTerm.h"
#include "tests/log/LogTestSupport.h"

TEST(FileTermLogger, SystemLogSendsCharactersToThePaneAndNothingToAFile) {
    TRecordingSink pane;
    TFileTermLogger log;
    ConfigureSystemLog(log);
    log.SetTerminal(&pane);
    log.LogMessage("", 1, "A");
    log.LogMessage("", 3, "E");
    // The system's configuration puts a line break before the text as well as after it, and passes
    // both channels as characters.
    EXPECT_EQ(pane.calls, (std::vector<std::string>{"chars:\r\nA\r\n", "chars:\r\nE\r\n"}));
    EXPECT_FALSE(log.Active());
}

TEST(FileTermLogger, WholeLinesWithoutAutoCRAndTermChar) {
    struct Case {
        bool termChar;
        TLogFormatFlags flags;
        std::vector<std::string> expected;
    };
    // Only with both TermChar and lfAutoCR off does the text go out as a line. A break inside the
    // text does not split it: "a\r\nb" stays one call in every row.
    const Case cases[] = {
        {false, {}, {"line:a\r\nb", "line:c"}},
        {true, {}, {"chars:a\r\nb", "chars:c"}},
        {false, {lfAutoCR}, {"chars:a\r\nb\r\n", "chars:c\r\n"}},
    };
    for (const Case& c : cases) {
        TRecordingSink pane;
        TFileTermLogger log;
        log.LogFlags = c.flags;
        log.TermChar = c.termChar;
        log.SetAutoOpen(true);
        // The null device lets the logger open and write normally without leaving a file, so only
        // the pane's calls matter.
        log.SetLogFile("NUL");
        log.SetTerminal(&pane);
        log.LogMessage("", 0, "a\r\nb");
        log.LogMessage("", 0, "c");
        EXPECT_EQ(pane.calls, c.expected);
    }
}

TEST(FileTermLogger, WithoutPaneTheFileIsStillWritten) {
    TScratchDir dir;
    TFileTermLogger log;
    log.LogFlags = {lfAutoCR};
    log.SetAutoOpen(true);
    log.SetLogFile(dir / "app.log");
    log.LogMessage("", 0, "x");
    EXPECT_EQ(ReadFile(dir / "app.log"), "x\r\n");
}

TEST(FileTermLogger, FileThatCannotBeOpenedIsReportedAndThePaneStillGetsTheText) {
    TScratchDir dir;
    TRecordingSink pane;
    TFileTermLogger log;
    log.LogFlags = {lfAutoCR};
    log.SetAutoOpen(true);
    // The folder is never created, so each message fails to open the file.
    log.SetLogFile(dir / "missing/app.log");
    log.SetTerminal(&pane);
    std::vector<std::string> reported;
    log.OnException = [&](TLogger*, const Exception&, const std::string& name, std::uint8_t channel,
                          const std::string& text) {
        reported.push_back("[" + name + "]" + std::to_string(channel) + " " + text);
    };
    log.LogMessage("", 1, "a");
    log.LogMessage("", 1, "b");
    // The report carries channel 3 and the failing method's name, not the message's channel 1 and
    // text. Two entries show that the second message tried to open again.
    EXPECT_EQ(reported, (std::vector<std::string>{"[]3 TFileTermLogger.OpenConn",
                                                  "[]3 TFileTermLogger.OpenConn"}));
    // The failure is not echoed to the pane, which gets just the two messages.
    EXPECT_EQ(pane.calls, (std::vector<std::string>{"chars:a\r\n", "chars:b\r\n"}));
}

TEST(FileTermLogger, BadFileNamePatternStillReachesThePane) {
    TRecordingSink pane;
    TFileTermLogger log;
    log.LogFlags = {lfAutoCR};
    log.SetAutoOpen(true);
    // Here the name itself cannot be formed. No OnException is set, so the failure must stay
    // harmless without a handler too.
    log.SetLogFile("app%.log");
    log.SetTerminal(&pane);
    log.LogMessage("", 1, "a");
    EXPECT_EQ(pane.calls, (std::vector<std::string>{"chars:a\r\n"}));
}

TEST(FileTermLogger, APaneThatIsDestroyedIsForgotten) {
    TFileTermLogger log;
    log.LogFlags = {lfAutoCR};
    log.SetAutoOpen(true);
    log.SetLogFile("NUL");
    {
        // The inner block destroys the pane first; its destructor calls DetachListeners, which has
        // to clear the logger's pointer before "b" is logged.
        TRecordingSink pane;
        log.SetTerminal(&pane);
        log.LogMessage("", 0, "a");
        EXPECT_EQ(log.Terminal(), &pane);
    }
    EXPECT_EQ(log.Terminal(), nullptr);
    EXPECT_NO_THROW(log.LogMessage("", 0, "b"));
}

TEST(FileTermLogger, ALoggerDestroyedBeforeItsPaneIsNoLongerTold) {
    // Reverse order of the test above. There is no value to compare: the test passes if the pane's
    // destructor runs through without touching the logger.
    TRecordingSink pane;
    {
        TFileTermLogger log;
        log.SetTerminal(&pane);
    }
    // The pane's destructor would call a dead logger if it had not been detached.
    SUCCEED();
}

TEST(FileTermLogger, SwitchingPanesSendsOnlyToTheNewOne) {
    TRecordingSink one, two;
    TFileTermLogger log;
    log.LogFlags = {lfAutoCR};
    log.SetAutoOpen(true);
    log.SetLogFile("NUL");
    log.SetTerminal(&one);
    // Setting a pane replaces the previous one instead of adding to it.
    log.SetTerminal(&two);
    log.LogMessage("", 0, "x");
    EXPECT_TRUE(one.calls.empty());
    EXPECT_EQ(two.calls.size(), 1u);
}

TEST(FileTermLogger, PendingRepeatsReachThePaneAtTheEnd) {
    TRecordingSink pane;
    {
        // The pane outlives the logger here, because the held-back repeat is sent only when the
        // logger is destroyed. That must happen before the logger lets go of the pane.
        TFileTermLogger log;
        log.LogFlags = {lfAggregate, lfAutoCR};
        log.SetAutoOpen(true);
        log.SetLogFile("NUL");
        log.SetTerminal(&pane);
        log.LogMessage("", 0, "x");
        // Equal to the previous message, so it is counted and not sent. The count covers the extra
        // copies only: two equal messages give "repeated 1 times".
        log.LogMessage("", 0, "x");
    }
    EXPECT_EQ(pane.calls,
              (std::vector<std::string>{"chars:x\r\n", "chars:x (repeated 1 times)\r\n"}));
}
