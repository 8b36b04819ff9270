// The logger core: opening and closing, the message path with its lock and failure rules,
// the line formatting and the aggregation of repeats.

#include <thread>

#include "base/DateTime.h"
#include "base/Regional.h"
#include "tests/log/LogTestSupport.h"

namespace {

// The arguments of one LogMessage call, so that a test can list its messages as a table.
struct Message {
    std::string name;
    std::uint8_t channel;
    std::string text;
};

// Returns all that the target stream holds, earlier output included, not just what these messages
// added.
std::string Log(TMemoryLogger& logger, const std::vector<Message>& messages) {
    for (const Message& m : messages) logger.LogMessage(m.name, m.channel, m.text);
    return logger.target->text;
}

// Neither name nor channel is printed with these flags; a change of either shows only as an extra
// line end, and lfAutoCR ends each message.
const TLogFormatFlags kSystemFlags{lfDivideNames, lfDivideChannels, lfAutoCR};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Formatting

TEST(StreamLoggerFormat, SystemSettingsMarkEverySwitchOfChannelWithAnEmptyLine) {
    TMemoryLogger logger;
    logger.LogFlags = kSystemFlags;
    logger.MaxLineLength = 0;
    logger.SetAutoOpen(true);
    // The last channel starts as 0, so A on channel 1 already counts as a switch and gets a line
    // end first. B stays on channel 1 and gets none. E and C switch again, and as the line before
    // them is already ended, the extra line end shows as an empty line.
    EXPECT_EQ(Log(logger, {{"", 1, "A"}, {"", 1, "B"}, {"", 3, "E"}, {"", 1, "C"}}),
              "\r\nA\r\nB\r\n\r\nE\r\n\r\nC\r\n");
}

TEST(StreamLoggerFormat, StampNameAndChannelMakeOnePrefixedLine) {
    TRegionalSettings regional;
    regional.ShortDateFormat = "dd.MM.yyyy";
    SetRegional(regional);
    TMemoryLogger logger;
    logger.LogFlags = {lfInsertName, lfInsertChannel, lfStamp, lfAutoCR};
    logger.MaxLineLength = 0;
    logger.now = EncodeDate(2026, 3, 7) + EncodeTime(9, 5, 4, 32);
    logger.SetAutoOpen(true);
    // The prefix order is stamp, name, channel. Milliseconds are padded to three digits (32 gives
    // 032) and the channel to two.
    EXPECT_EQ(Log(logger, {{"X", 2, "ab"}}), "07.03.2026 09:05:04.032)X-02) ab\r\n");
}

// A limit of 0 means no limit. The title is printed on failure, since the parameter's index alone
// would not tell which rule broke.
struct FormatCase {
    const char* title;
    TLogFormatFlags flags;
    int maxLineLength;
    std::vector<Message> messages;
    std::string expected;
};

class StreamLoggerFormatCases : public ::testing::TestWithParam<FormatCase> {};

// Each case gets a new logger, because the last name, last channel and column carry over from
// message to message and would change the expected text.
TEST_P(StreamLoggerFormatCases, FormatsAsExpected) {
    const FormatCase& c = GetParam();
    TMemoryLogger logger;
    logger.LogFlags = c.flags;
    logger.MaxLineLength = c.maxLineLength;
    logger.SetAutoOpen(true);
    EXPECT_EQ(Log(logger, c.messages), c.expected) << c.title;
}

// CR and LF each start a new line by themselves, so a prefix lands between the two: "a\r\nb" gives
// a prefix before a, before the LF and before b. With a limit of 6 the prefix "01) " takes 4
// characters and leaves 2 for the text, hence ab, cd, ef. The last name starts empty, so a first
// message named "a" counts as a change and is divided off by a line end.
INSTANTIATE_TEST_SUITE_P(
    Rules, StreamLoggerFormatCases,
    ::testing::Values(
        FormatCase{"empty text gives a bare line end and sets the last channel",
                   kSystemFlags,
                   0,
                   {{"", 1, ""}, {"", 1, "x"}},
                   "\r\nx\r\n"},
        FormatCase{"a first message on channel 0 without name starts no new line",
                   kSystemFlags,
                   0,
                   {{"", 0, "a"}},
                   "a\r\n"},
        FormatCase{"a first message on channel 1 starts with a line end",
                   kSystemFlags,
                   0,
                   {{"", 1, "a"}},
                   "\r\na\r\n"},
        FormatCase{"text ending in CR LF plus lfAutoCR leaves an empty line",
                   {lfAutoCR},
                   0,
                   {{"", 0, "a\r\n"}},
                   "a\r\n\r\n"},
        FormatCase{"name and channel repeat at every line start, also before the LF of CR LF",
                   {lfInsertName, lfInsertChannel},
                   0,
                   {{"X", 2, "a\r\nb"}},
                   "X-02) a\rX-02) \nX-02) b"},
        FormatCase{"the line-length limit cuts 25 characters into 10, 10 and 5",
                   {},
                   10,
                   {{"", 0, "0123456789012345678901234"}},
                   "0123456789\r\n0123456789\r\n01234"},
        FormatCase{"the limit counts characters, never splitting one",
                   {},
                   3,
                   {{"", 0, "ččččč"}},
                   "ččč\r\nčč"},
        FormatCase{"the limit counts prefixes",
                   {lfInsertChannel},
                   6,
                   {{"", 1, "abcdef"}},
                   "01) ab\r\n01) cd\r\n01) ef"},
        FormatCase{"hexadecimal dump; a line end resets the column without a line break",
                   {lfHexadecimal, lfInsertChannel},
                   0,
                   {{"", 1, "A\rB"}},
                   "01)41 0D 01)42 "},
        FormatCase{"hexadecimal dump writes every byte of a character",
                   {lfHexadecimal},
                   0,
                   {{"", 0, "č"}},
                   "C4 8D "},
        FormatCase{"a change of name divides and prefixes",
                   {lfInsertName, lfDivideNames},
                   0,
                   {{"a", 0, "x"}, {"b", 0, "y"}},
                   "\r\na-x\r\nb-y"},
        FormatCase{"without division a change of name only prefixes",
                   {lfInsertName},
                   0,
                   {{"a", 0, "x"}, {"b", 0, "y"}},
                   "a-xb-y"},
        FormatCase{"a change of channel in mid-line only prefixes",
                   {lfInsertChannel},
                   0,
                   {{"", 1, "x"}, {"", 2, "y"}},
                   "01) x02) y"},
        FormatCase{"prefixes come at every line start of a long text",
                   {lfInsertChannel, lfAutoCR},
                   0,
                   {{"", 1, "abc\r\ndéf\nghi"}},
                   "01) abc\r01) \n01) déf\n01) ghi\r\n"},
        FormatCase{"a division in mid-line ends the line",
                   {lfDivideChannels},
                   0,
                   {{"", 0, "ab"}, {"", 2, "c"}},
                   "ab\r\nc"}));

// Inside a line the logger copies whole runs of text when nothing works per character (no
// line-length limit, no hexadecimal dump, no stream division); a limit too large to be reached
// takes the per-character path. Both must write the same bytes, line ends and bytes that are
// not UTF-8 included.
TEST(StreamLoggerFormat, RunsCopiedWholeWriteWhatThePerCharacterPathWrites) {
    // The broken text holds a valid two-byte character, a stray continuation byte, a byte that
    // UTF-8 never uses and a sequence cut short. "x\r" followed by "\nx" splits a line-end pair
    // across two messages.
    const std::vector<std::string> texts = {
        "abc",
        "Žluťoučký kůň úpěl ďábelské ódy;1234.50;-0.01;",
        "a\rb\nc\r\nd\n\re",
        "\r\n",
        "x\r",
        "\nx",
        std::string("\xC4\x8D\x80\xFF\xE2\x82", 6) + " tail after broken bytes",
        "čččččččččččččččč\r\nřřř\r",
        ""};
    for (const TLogFormatFlags& flags :
         {kSystemFlags, TLogFormatFlags{lfInsertChannel}, TLogFormatFlags{}}) {
        // One logger takes the whole list, so a wrong column or line-start state left by one text
        // shows in the next.
        auto logAll = [&](int maxLineLength) {
            TMemoryLogger logger;
            logger.LogFlags = flags;
            logger.MaxLineLength = maxLineLength;
            logger.SetAutoOpen(true);
            for (const std::string& text : texts) logger.LogMessage("", 1, text);
            return logger.target->text;
        };
        // The texts together stay far below a million characters, so the second run never breaks a
        // line and any difference comes from the path taken.
        EXPECT_EQ(logAll(0), logAll(1000000));
    }
}

// With the limit off the first text still has to advance the column, to 31. A limit of 33 then
// leaves room for two more characters, so "ab" ends the line and "cdef" starts the next. Counting
// bytes would put the break before "ab".
TEST(StreamLoggerFormat, RunsCopiedWholeCountTheirCharactersForALimitSetLater) {
    TMemoryLogger logger;
    logger.MaxLineLength = 0;
    logger.SetAutoOpen(true);
    logger.LogMessage("", 0, "Žluťoučký kůň úpěl ďábelské ódy");  // 31 characters
    logger.MaxLineLength = 33;
    logger.LogMessage("", 0, "abcdef");
    EXPECT_EQ(logger.target->text, "Žluťoučký kůň úpěl ďábelské ódyab\r\ncdef");
}

// A stamp skips the LF of a pair, unlike the name and channel prefixes, which are written between
// CR and LF. The expected text is built with StampText, so the test holds under whatever short
// date format is set.
TEST(StreamLoggerFormat, StampGoesBeforeTheTextButNotBeforeTheLfOfAPair) {
    TMemoryLogger logger;
    logger.LogFlags = {lfStamp};
    logger.now = EncodeDate(2026, 1, 2) + EncodeTime(3, 4, 5, 6);
    logger.SetAutoOpen(true);
    std::string stamp = TStreamLogger::StampText(logger.now) + ")";
    EXPECT_EQ(Log(logger, {{"", 0, "a\r\nb"}}), stamp + "a\r\n" + stamp + "b");
}

TEST(StreamLoggerFormat, DivideStreamAsksBeforeEachCharacterAndMayEditTheText) {
    TMemoryLogger logger;
    logger.LogFlags = {lfDivideStream};
    std::vector<int> asked;
    logger.OnDivideStream = [&](TStreamLogger*, const std::string&, std::uint8_t, std::string& text,
                                int& I, bool& divide) {
        asked.push_back(I);
        if (text[I - 1] == ';') {
            text[I - 1] = '|';
            divide = true;
        }
    };
    logger.SetAutoOpen(true);
    EXPECT_EQ(Log(logger, {{"", 0, "a;b"}}), "a\r\n|b");
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 3}));
}

TEST(StreamLoggerFormat, DivideStreamHandlerThatSkipsPastTheEndEndsTheMessage) {
    TMemoryLogger logger;
    logger.LogFlags = {lfDivideStream, lfAutoCR};
    logger.OnDivideStream = [](TStreamLogger*, const std::string&, std::uint8_t, std::string&,
                               int& I, bool&) { I = 100; };
    logger.SetAutoOpen(true);
    EXPECT_EQ(Log(logger, {{"", 0, "abc"}}), "\r\n");
}

// The channel is written as two upper-case hexadecimal digits, so 0xAB gives AB and 3 gives 03.
TEST(StreamLoggerFormat, ChannelTextHasABlankUnlessHexadecimal) {
    TMemoryLogger logger;
    EXPECT_EQ(logger.ChannelText(0xAB), "AB) ");
    logger.LogFlags = {lfHexadecimal};
    EXPECT_EQ(logger.ChannelText(3), "03)");
}

TEST(StreamLoggerFormat, StampTextUsesTheRegionalShortDate) {
    TRegionalSettings regional;
    regional.ShortDateFormat = "yyyy-MM-dd";
    SetRegional(regional);
    EXPECT_EQ(TStreamLogger::StampText(EncodeDate(2025, 12, 31) + EncodeTime(23, 59, 58, 7)),
              "2025-12-31 23:59:58.007");
    // The regional settings are shared by the whole process, so the defaults are put back for the
    // tests that follow.
    SetRegional(TRegionalSettings{});
}

TEST(StreamLoggerFormat, DefaultsOfANewLogger) {
    // A TFileLogger is used because TMemoryLogger starts without lfHexadecimal: the tests that
    // leave its flags alone expect plain text.
    TFileLogger logger;
    EXPECT_EQ(logger.LogFlags, (TLogFormatFlags{lfInsertName, lfInsertChannel, lfDivideNames,
                                                lfDivideChannels, lfHexadecimal}));
    EXPECT_EQ(logger.MaxLineLength, 80);
    EXPECT_FALSE(logger.Active());
    EXPECT_FALSE(logger.AutoOpen());
}

// ---------------------------------------------------------------------------------------------
// Aggregation

TEST(StreamLoggerAggregate, RepeatsAreCountedAndNoticedBeforeTheNextMessage) {
    TMemoryLogger logger;
    logger.LogFlags = {lfAggregate, lfAutoCR};
    logger.SetAutoOpen(true);
    // The first A is written at once and the next two are only counted. B forces the notice out
    // before itself. The number counts repeats, not messages: three As give 2.
    EXPECT_EQ(Log(logger, {{"", 0, "A"}, {"", 0, "A"}, {"", 0, "A"}, {"", 0, "B"}}),
              "A\r\nA (repeated 2 times)\r\nB\r\n");
}

TEST(StreamLoggerAggregate, OnlyTheSameTextNameAndChannelAggregate) {
    TMemoryLogger logger;
    logger.LogFlags = {lfAggregate, lfAutoCR};
    logger.SetAutoOpen(true);
    // Each message differs from the one before it in a single point: name, then channel, then
    // letter case. Each difference is enough to stop the aggregation.
    EXPECT_EQ(Log(logger, {{"", 0, "A"}, {"n", 0, "A"}, {"n", 1, "A"}, {"n", 1, "a"}}),
              "A\r\nA\r\nA\r\na\r\n");
}

TEST(StreamLoggerAggregate, PendingRepeatsOfAnAutoOpenLoggerComeOutAtItsEnd) {
    // Declared before the logger so that it outlives it: the notice is written while the logger is
    // being destroyed.
    TMemoryStream out;
    {
        TMemoryLogger logger;
        logger.target = &out;
        logger.LogFlags = {lfAggregate, lfAutoCR};
        logger.SetAutoOpen(true);
        Log(logger, {{"", 0, "A"}, {"", 0, "A"}});
        // Each message has already closed the logger again by now, so the missing notice shows
        // that these closings keep the count. Were it put out at each closing, repeats could never
        // add up.
        EXPECT_EQ(out.text, "A\r\n");
    }
    EXPECT_EQ(out.text, "A\r\nA (repeated 1 times)\r\n");
}

TEST(StreamLoggerAggregate, ClosingAnActiveLoggerPutsOutPendingRepeats) {
    TMemoryLogger logger;
    logger.LogFlags = {lfAggregate, lfAutoCR};
    logger.SetActive(true);
    Log(logger, {{"", 0, "A"}, {"", 0, "A"}, {"", 0, "A"}});
    // Unlike the closing after each message in auto-open mode, an explicit SetActive(false) writes
    // the notice, and it must do so while the stream is still open.
    logger.SetActive(false);
    EXPECT_EQ(logger.stream.text, "A\r\nA (repeated 2 times)\r\n");
}

// The notice contains the message itself, so the text must never serve as a format string: %s and
// %d would then ask for arguments that do not exist.
TEST(StreamLoggerAggregate, RepeatNoticeIsNotAFormatPattern) {
    TMemoryLogger logger;
    logger.LogFlags = {lfAggregate, lfAutoCR};
    logger.SetAutoOpen(true);
    EXPECT_EQ(Log(logger, {{"", 0, "100% %s %d"}, {"", 0, "100% %s %d"}, {"", 0, "x"}}),
              "100% %s %d\r\n100% %s %d (repeated 1 times)\r\nx\r\n");
}

// ---------------------------------------------------------------------------------------------
// Opening, closing and the message path

TEST(LoggerLifecycle, AutoOpenRunsAWholeOpenWriteCloseCyclePerMessage) {
    TMemoryLogger logger;
    logger.SetAutoOpen(true);
    std::vector<std::string> events;
    // The handlers are called with the logger itself, so one handler can serve several
    // connections.
    logger.BeforeOpen = [&](TConnection* c) {
        events.push_back(c == &logger ? "BeforeOpen" : "?");
    };
    logger.AfterOpen = [&](TConnection*) { events.push_back("AfterOpen"); };
    logger.BeforeClose = [&](TConnection*) { events.push_back("BeforeClose"); };
    logger.AfterClose = [&](TConnection*) { events.push_back("AfterClose"); };
    logger.LogMessage("", 0, "a");
    logger.LogMessage("", 0, "b");
    EXPECT_EQ(events,
              (std::vector<std::string>{"BeforeOpen", "AfterOpen", "BeforeClose", "AfterClose",
                                        "BeforeOpen", "AfterOpen", "BeforeClose", "AfterClose"}));
    EXPECT_FALSE(logger.Active());
    EXPECT_EQ(logger.stream.text, "ab");
    EXPECT_EQ(logger.stream.seeks, 2);  // each opening appends
}

// Whether the logger can write at all is decided before the filter is asked, so a switched-off
// logger costs no handler call and opens nothing.
TEST(LoggerLifecycle, InactiveLoggerWithoutAutoOpenIgnoresMessagesUnasked) {
    TMemoryLogger logger;
    bool asked = false;
    logger.AcceptChannel = [&](TLogger*, const std::string&, std::uint8_t, bool&) { asked = true; };
    logger.LogMessage("", 1, "a");
    EXPECT_FALSE(asked);
    EXPECT_TRUE(logger.calls.empty());
}

TEST(LoggerLifecycle, AcceptChannelKeepsRejectedChannelsOut) {
    TMemoryLogger logger;
    logger.SetAutoOpen(true);
    logger.AcceptChannel = [](TLogger*, const std::string&, std::uint8_t channel, bool& accept) {
        // The flag arrives as true, so a handler that does nothing accepts the message; only
        // setting it to false rejects.
        EXPECT_TRUE(accept);
        if (channel == 3) accept = false;
    };
    EXPECT_EQ(Log(logger, {{"", 1, "a"}, {"", 3, "error"}, {"", 1, "b"}}), "ab");
    EXPECT_EQ(logger.calls.size(), 4u);  // no open for the rejected message
}

// A failing filter is not handled like a failing opening or write: its exception goes to whoever
// called LogMessage, and nothing is written.
TEST(LoggerLifecycle, AnExceptionOfAcceptChannelReachesTheWriter) {
    TMemoryLogger logger;
    logger.SetAutoOpen(true);
    logger.AcceptChannel = [](TLogger*, const std::string&, std::uint8_t, bool&) {
        throw Exception("filter failed");
    };
    EXPECT_THROW(logger.LogMessage("", 1, "a"), Exception);
    EXPECT_EQ(logger.stream.text, "");
}

// A logger is either held open or opened for each message. The mode can be changed only while it
// is closed, which is why the same call succeeds after SetActive(false).
TEST(LoggerLifecycle, SettingAutoOpenOnAnActiveLoggerRaises) {
    TMemoryLogger logger;
    logger.SetActive(true);
    try {
        logger.SetAutoOpen(true);
        FAIL();
    } catch (const EConnectError& e) {
        EXPECT_STREQ(e.what(), "Spojení je aktivní");
    }
    logger.SetActive(false);
    EXPECT_NO_THROW(logger.SetAutoOpen(true));
}

// CloseConn runs even though OpenConn failed, so an implementation must be able to close a
// connection that was only partly opened. LogMessage does not throw; the handler receives the
// error with the message that was lost. No failure state remains, so the next message simply opens
// again.
TEST(LoggerLifecycle, FailedOpeningClosesAgainStaysInactiveAndRetriesNextTime) {
    TMemoryLogger logger;
    logger.SetAutoOpen(true);
    logger.failOpen = true;
    std::vector<std::string> reported;
    logger.OnException = [&](TLogger* sender, const Exception& e, const std::string& name,
                             std::uint8_t channel, const std::string& text) {
        EXPECT_EQ(sender, &logger);
        reported.push_back(std::string(e.what()) + "|" + name + "|" + std::to_string(channel) +
                           "|" + text);
    };
    logger.LogMessage("src", 7, "hello");
    EXPECT_EQ(reported, (std::vector<std::string>{"cannot open|src|7|hello"}));
    EXPECT_EQ(logger.calls, (std::vector<std::string>{"OpenConn", "CloseConn"}));
    EXPECT_FALSE(logger.Active());
    logger.failOpen = false;
    logger.LogMessage("", 0, "x");
    EXPECT_EQ(logger.stream.text, "x");
}

// Here the caller asked for the opening itself, so the exception goes to the caller, but only
// after the same clean-up by CloseConn.
TEST(LoggerLifecycle, DirectOpeningPassesTheFailureOn) {
    TMemoryLogger logger;
    logger.failOpen = true;
    EXPECT_THROW(logger.SetActive(true), EConnectError);
    EXPECT_FALSE(logger.Active());
    EXPECT_EQ(logger.calls, (std::vector<std::string>{"OpenConn", "CloseConn"}));
}

// A failed write gives one report per message and does not reach the caller. The closing half of
// the cycle still runs, so the logger is not left open.
TEST(LoggerLifecycle, WriteFailureIsReportedAndTheLoggerClosesAgain) {
    TMemoryLogger logger;
    logger.SetAutoOpen(true);
    logger.stream.failWrites = true;
    int reports = 0;
    logger.OnException = [&](TLogger*, const Exception&, const std::string&, std::uint8_t,
                             const std::string&) { ++reports; };
    EXPECT_NO_THROW(logger.LogMessage("", 0, "a"));
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(logger.Active());
    logger.OnException = nullptr;
    EXPECT_NO_THROW(logger.LogMessage("", 0, "b"));  // silent without a handler
}

// While loading, SetActive only records the wish, so other settings can still arrive in any order;
// Loaded then does the opening.
TEST(LoggerLifecycle, ActiveRequestedWhileLoadingTakesEffectWhenLoadingEnds) {
    TMemoryLogger logger;
    logger.BeginLoading();
    logger.SetActive(true);
    EXPECT_FALSE(logger.Active());
    EXPECT_TRUE(logger.calls.empty());
    logger.Loaded();
    EXPECT_TRUE(logger.Active());
}

TEST(LoggerLifecycle, ActiveLoggerStaysOpenBetweenMessages) {
    TMemoryLogger logger;
    logger.SetActive(true);
    Log(logger, {{"", 0, "a"}, {"", 0, "b"}});
    // Two messages, one OpenConn and no CloseConn: an active logger skips the cycle that auto-open
    // runs for each message.
    EXPECT_EQ(logger.calls, (std::vector<std::string>{"OpenConn"}));
    EXPECT_TRUE(logger.Active());
}

TEST(LoggerLifecycle, FormattingStateSurvivesClosing) {
    TMemoryLogger logger;
    logger.LogFlags = {lfDivideChannels};
    logger.SetAutoOpen(true);
    // The logger closes between a and b, yet b follows without a division because the last channel
    // is remembered. If closing reset it to 0, b would count as a switch and start a new line. c
    // does switch channels, so it ends the line that "ab" left open.
    EXPECT_EQ(Log(logger, {{"", 1, "a"}, {"", 1, "b"}, {"", 2, "c"}}), "\r\nab\r\nc");
}

TEST(LoggerLifecycle, MessagesOfManyThreadsNeverInterleave) {
    TMemoryLogger logger;
    logger.LogFlags = {lfAutoCR};
    logger.SetAutoOpen(true);
    const std::string text(64, 'x');
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            std::string mine = text;
            // The first character marks the writing thread. A piece of another message inside a
            // line would change its length or put a digit among the 63 x characters.
            mine[0] = static_cast<char>('0' + t);
            for (int i = 0; i < 500; ++i) logger.LogMessage("", 0, mine);
        });
    // The stream is read only after every writer has ended, so the check needs no lock.
    for (auto& w : writers) w.join();
    std::istringstream lines(logger.stream.text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ASSERT_EQ(line.size(), text.size() + 1) << line;  // the text and its CR
        ASSERT_EQ(line.substr(1, 63), text.substr(1, 63));
        ++count;
    }
    // Four threads with 500 messages each give 2000 lines. A lower count would mean lost messages,
    // which the checks on single lines cannot show.
    EXPECT_EQ(count, 2000);
}
