// The log pane as a real widget under the offscreen platform, fed from producer threads the
// way operations and the logger feed it, and read back as the user sees it.

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "log/LogTerm.h"
#include "log/Terminal.h"

namespace {

// Runs `produce` on a thread of its own and waits for it, so that everything it queues is
// waiting for the pane's next update.
template <typename F>
void FromProducer(F produce) {
    // The join returns before any captured reference can go out of scope. The calling thread runs
    // no event loop meanwhile, so updates meant for the pane pile up instead of being shown one by
    // one.
    std::thread producer(produce);
    producer.join();
}

// Linux lists one directory under /proc/self/task for each thread of the process, so the distance
// between the iterators is the number of threads alive at this moment.
int ThreadCount() {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                          std::filesystem::directory_iterator()));
}

// The settings are made between BeginLoading and Loaded, and SetTerminal is called by the tests
// only afterwards. The texts the tests expect, such as one line per message, depend on these
// flags.
void ConfigureAsSystemLog(TFileTermLogger& log) {
    log.BeginLoading();
    log.SetAutoOpen(true);
    log.LogFlags = {lfDivideNames, lfDivideChannels, lfAutoCR};
    log.MaxLineLength = 0;
    log.SetLogFile("NUL");
    log.Loaded();
}

}  // namespace

class TerminalTest : public QObject {
    Q_OBJECT

private slots:
    void paneIsReadOnlyWithoutWordWrap() {
        TTerminal pane;
        QVERIFY(pane.isReadOnly());
        QCOMPARE(pane.lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(pane.MaxLines(), 100);
        pane.show();
        // The keys are sent only once the window is exposed, so that an empty text shows that the
        // pane refused them and not that it was not yet there.
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QTest::keyClicks(&pane, "typed");
        QCOMPARE(pane.toPlainText(), QString());
    }

    // Each row gives the characters sent and the whole text expected afterwards. For "ab\nc" the
    // cursor stands at column 2 after "ab", LF moves it down without changing the column, and "c"
    // therefore lands behind two blanks.
    void teletypeRules_data() {
        QTest::addColumn<QByteArray>("chars");
        QTest::addColumn<QString>("shown");
        QTest::newRow("CR returns to column 0 and overwrites") << QByteArray("ab\rx") << "xb";
        QTest::newRow("LF keeps the column") << QByteArray("ab\nc") << "ab\n  c";
        QTest::newRow("backspace moves without erasing") << QByteArray("abc\b\bX") << "aXc";
        // The first backspace goes from column 1 to 0 and the other two have no effect, so X
        // overwrites the "a".
        QTest::newRow("backspace stops at column 0") << QByteArray("a\b\b\bX") << "X";
        QTest::newRow("CR LF gives one line per output line")
            << QByteArray("one\r\ntwo\r\n") << "one\ntwo\n";
        QTest::newRow("tabs and control codes are characters")
            << QByteArray("a\tb\x07") << "a\tb\x07";
        // Each "č" takes two bytes in UTF-8. The "x" must replace one whole character; an
        // overwrite counted in bytes would leave half a letter behind.
        QTest::newRow("columns count characters, not bytes")
            << QByteArray("ččč\rx") << QString::fromUtf8("xčč");
    }
    // Every row gets a pane of its own, because the cursor column would otherwise carry over from
    // the row before. The text appears only after the event loop has run, hence the comparison
    // that retries until it matches or times out.
    void teletypeRules() {
        QFETCH(QByteArray, chars);
        QFETCH(QString, shown);
        TTerminal pane;
        FromProducer([&] { pane.AddChars(chars.toStdString()); });
        QTRY_COMPARE(pane.toPlainText(), shown);
    }

    // Five characters leave the cursor at column 5. Clearing removes the text but not that column,
    // so the next character is preceded by five blanks.
    void clearingKeepsTheCursorColumn() {
        TTerminal pane;
        pane.AddChars("abcde");
        QTRY_COMPARE(pane.toPlainText(), QString("abcde"));
        pane.clear();
        pane.AddChars("x");
        QTRY_COMPARE(pane.toPlainText(), QString("     x"));
    }

    // A whole line leaves the characters a fresh line to start on, and a whole line that comes
    // after "ab" ends that unfinished line first. The cursor column goes back to 0, so later
    // characters do not start indented by two.
    void charactersAfterAWholeLineStartBelowIt() {
        TTerminal pane;
        FromProducer([&] {
            pane.AddLine("whole");
            pane.AddChars("ab");
        });
        QTRY_COMPARE(pane.toPlainText(), QString("whole\nab"));
        pane.AddLine("next");
        QTRY_COMPARE(pane.toPlainText(), QString("whole\nab\nnext"));
        QCOMPARE(pane.CursorColumn(), 0);
    }

    // CR LF counts as one line end, a lone CR or LF as one each, so the text gets three
    // separators. They are line separators inside one block: as blocks of their own, the four
    // parts would exceed the limit of 2 and the "a" would be trimmed away.
    void lineEndsInsideAWholeLineStayInThatLine() {
        TTerminal pane;
        pane.SetMaxLines(2);
        pane.AddLine("a\r\nb\rc\nd");
        pane.AddLine("e");
        QTRY_COMPARE(pane.document()->blockCount(), 2);
        QCOMPARE(pane.document()->firstBlock().text(),
                 QString("a%1b%1c%1d").arg(QChar(QChar::LineSeparator)));
    }

    // Ten lines are first cut to 8, 9 and 10; the characters then add "x" and "y", which leaves
    // five lines despite the limit of 3. The next update trims to 10, x and y before it writes its
    // "z" behind the "y".
    void maxLinesDropsFromTheTopBeforeTheCharacters() {
        TTerminal pane;
        pane.SetMaxLines(3);
        // The worker may run a second, empty round right after the first one, which trims
        // again; every state the pane goes through is recorded.
        QStringList shown;
        // The five-line state may be gone by the time a retrying check looks at the pane, so the
        // check searches this list and not the current text.
        connect(pane.document(), &QTextDocument::contentsChanged, this,
                [&] { shown << pane.toPlainText(); });
        FromProducer([&] {
            for (int i = 1; i <= 10; ++i) pane.AddLine(std::to_string(i));
            pane.AddChars("x\r\ny");
        });
        QTRY_VERIFY(shown.contains(QString("8\n9\n10\nx\ny")));
        pane.AddChars("z");
        QTRY_COMPARE(pane.toPlainText(), QString("10\nx\nyz"));
    }

    void systemLogFromAProducerThreadShowsOneLinePerMessage() {
        TTerminal pane;
        pane.SetMaxLines(999999);
        TFileTermLogger log;
        ConfigureAsSystemLog(log);
        log.SetTerminal(&pane);
        // The text begins with an empty line, and another one separates the error from the 200
        // messages before it, because the second argument of LogMessage changes from 1 to 3 there.
        QString expected = "\n";
        for (int i = 0; i < 200; ++i) expected += QString("line %1\n").arg(i);
        expected += "\nerror\n";
        FromProducer([&] {
            for (int i = 0; i < 200; ++i) log.LogMessage("", 1, "line " + std::to_string(i));
            log.LogMessage("", 3, "error");
        });
        QTRY_COMPARE(pane.toPlainText(), expected);
        // The caret waits at the start of the empty last line, nothing selected.
        QCOMPARE(pane.textCursor().position(), pane.document()->lastBlock().position());
        QVERIFY(!pane.textCursor().hasSelection());
    }

    void producerKeepsLoggingWhileTheWindowShows() {
        TTerminal pane;
        pane.SetMaxLines(50);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        TFileTermLogger log;
        ConfigureAsSystemLog(log);
        log.SetTerminal(&pane);
        std::thread producer([&] {
            for (int i = 0; i < 2000; ++i) log.LogMessage("", 1, "m" + std::to_string(i));
        });
        // Waiting through qWait lets this thread process events while the producer is still
        // logging, so updates and new messages really overlap. A plain join here would show
        // everything only afterwards.
        while (!QTest::currentTestFailed() && !pane.toPlainText().endsWith("m1999\n"))
            QTest::qWait(5);
        producer.join();
        QTRY_VERIFY(pane.toPlainText().endsWith("m1999\n"));
        // Lines that came as characters are trimmed by the next update.
        pane.AddChars("");
        // The 50 blocks include the empty one behind the final line end, so 49 messages remain
        // visible.
        QTRY_COMPARE(pane.document()->blockCount(), 50);
        QVERIFY(pane.toPlainText().endsWith("m1999\n"));
        // The last line is in view.
        QScrollBar* bar = pane.verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum());
    }

    // Replacing text by the same text would look right but still emit signals, so the signals are
    // counted. A retrying comparison would succeed at once on a count of 0; the fixed wait gives
    // an unwanted change the time to happen.
    void unchangedTextIsNotReplacedAndAnUnmovedCaretNotMoved() {
        TTerminal pane;
        pane.AddChars("abc\r\n");
        QTRY_COMPARE(pane.toPlainText(), QString("abc\n"));
        QSignalSpy changes(pane.document(), &QTextDocument::contentsChange);
        QSignalSpy moves(&pane, &QPlainTextEdit::cursorPositionChanged);
        pane.AddChars("");
        QTest::qWait(100);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(moves.count(), 0);
        pane.AddChars("\r");  // moves nothing either: the cursor is at column 0
        QTest::qWait(100);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(moves.count(), 0);
    }

    // The new character must be appended and not typed over the selection. The document counts its
    // closing paragraph end as a character, so "hello\nx" has 8 and the last caret position is 7.
    void userSelectionIsReplacedByTheCaretAfterOutput() {
        TTerminal pane;
        pane.AddChars("hello\r\n");
        QTRY_COMPARE(pane.toPlainText(), QString("hello\n"));
        pane.selectAll();
        pane.AddChars("x");
        QTRY_COMPARE(pane.toPlainText(), QString("hello\nx"));
        QVERIFY(!pane.textCursor().hasSelection());
        QCOMPARE(pane.textCursor().position(), pane.document()->characterCount() - 1);
    }

    // The pane goes away in the middle of a stream of messages. Its destruction must detach it
    // from the log, and the producer must neither block nor write to the dead pane: another
    // thousand messages have to get through afterwards.
    void destroyingThePaneWhileAProducerLogsForgetsIt() {
        auto pane = std::make_unique<TTerminal>();
        TFileTermLogger log;
        ConfigureAsSystemLog(log);
        log.SetTerminal(pane.get());
        std::atomic<bool> stop{false};
        std::atomic<int> written{0};
        std::thread producer([&] {
            while (!stop) {
                log.LogMessage("", 1, "busy");
                ++written;
            }
        });
        while (written < 1000) QTest::qWait(1);
        pane.reset();
        QCOMPARE(log.Terminal(), static_cast<TTerminalSink*>(nullptr));
        int after = written;
        while (written < after + 1000) std::this_thread::yield();
        stop = true;
        producer.join();
    }

    void destroyingThePaneWhileItsWorkerWaitsForTheWindowReturns() {
        const int threadsBefore = ThreadCount();
        auto pane = std::make_unique<TTerminal>();
        // Each pane starts exactly one worker thread, which is the one that must be gone at the
        // end.
        QCOMPARE(ThreadCount(), threadsBefore + 1);
        // Queued without the window processing events: the worker hands an update over and
        // waits for this thread, which is about to destroy the pane.
        pane->AddChars("never shown");
        // Unlike qWait, this sleep processes no events, so the worker's update stays undelivered.
        // Destroying the pane must release the worker and not wait for it forever.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pane.reset();
        QCOMPARE(ThreadCount(), threadsBefore);  // the worker does not outlive the pane
    }

    // Ten blocks of 1000 lines with 122 characters each make 1,220,000 characters. The 10,000 line
    // ends give 10,001 blocks, counting the empty last one, and the line limit is set high enough
    // to trim none of them.
    void aMillionCharactersInOneUpdate() {
        TTerminal pane;
        pane.SetMaxLines(999999);
        std::string line(120, 'x');
        line += "\r\n";
        FromProducer([&] {
            std::string block;
            for (int i = 0; i < 1000; ++i) block += line;
            for (int i = 0; i < 10; ++i) pane.AddChars(block);
        });
        QTRY_COMPARE(pane.document()->blockCount(), 10001);
    }
};

QTEST_MAIN(TerminalTest)
#include "TerminalTest.moc"
