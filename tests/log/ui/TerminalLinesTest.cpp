// The log pane with more lines than its text document holds: the lines are all kept, shown,
// scrolled, selected and copied as the user does it, and clearing empties them all.

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <thread>

#include "log/Terminal.h"

namespace {

// Lines of 40 characters, so that 60,000 of them span several chunks of the line store.
std::string LineText(int i) {
    return QString("%1").arg(i, 5, 10, QLatin1Char('0')).toStdString() + std::string(35, 'x');
}

// Queues `count` whole lines from a producer thread and waits until the pane shows `shown` lines.
void Feed(TTerminal& pane, int from, int count, qsizetype shown) {
    std::thread producer([&] {
        for (int i = from; i < from + count; ++i) pane.AddLine(LineText(i));
    });
    producer.join();
    QTRY_COMPARE_WITH_TIMEOUT(pane.LineCount(), shown, 20000);
}

// The middle of a character cell of the viewport.
QPoint Cell(const TTerminal& pane, qsizetype line, int column) {
    const QFontMetrics metrics = pane.fontMetrics();
    const int width = metrics.horizontalAdvance(QLatin1Char('x'));
    return QPoint(4 + column * width + width / 2,
                  static_cast<int>(line - pane.TopLine()) * metrics.lineSpacing() +
                      metrics.lineSpacing() / 2);
}

}  // namespace

class TerminalLinesTest : public QObject {
    Q_OBJECT

private slots:
    void linesBeyondTheDocumentAreKeptScrolledSelectedAndCopied() {
        TTerminal pane;
        pane.SetMaxLines(30000);
        pane.resize(500, 300);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        Feed(pane, 0, 60000, 30000);

        // The oldest lines went from the top; the document holds the newest ones.
        QCOMPARE(pane.Line(0), QString::fromStdString(LineText(30000)));
        QCOMPARE(pane.Line(29999), QString::fromStdString(LineText(59999)));
        QCOMPARE(pane.document()->blockCount(), static_cast<int>(TTerminal::kDocumentLines));
        QCOMPARE(pane.document()->lastBlock().text(), QString::fromStdString(LineText(59999)));
        // The caret's line is in view at the bottom.
        QScrollBar* bar = pane.verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(pane.TopLine() > 29000);

        // Home shows the first line; a drag selects from there into the next line.
        QTest::keyClick(&pane, Qt::Key_Home);
        QCOMPARE(pane.TopLine(), qsizetype(0));
        QTest::mousePress(pane.viewport(), Qt::LeftButton, {}, Cell(pane, 0, 2));
        QTest::mouseMove(pane.viewport(), Cell(pane, 1, 3));
        QTest::mouseRelease(pane.viewport(), Qt::LeftButton, {}, Cell(pane, 1, 3));
        const QString expected = QString::fromStdString(LineText(30000)).mid(2) + "\n" +
                                 QString::fromStdString(LineText(30001)).left(3);
        QCOMPARE(pane.SelectedLines(), expected);
        QTest::keyClick(&pane, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);

        // Ctrl+A takes every line, also those the document no longer holds.
        QTest::keyClick(&pane, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&pane, Qt::Key_C, Qt::ControlModifier);
        const QStringList copied = QGuiApplication::clipboard()->text().split('\n');
        QCOMPARE(copied.size(), 30000);
        QCOMPARE(copied.front(), QString::fromStdString(LineText(30000)));
        QCOMPARE(copied.back(), QString::fromStdString(LineText(59999)));

        // New output ends the selection and shows the caret's line again.
        pane.AddLine(LineText(60000));
        QTRY_COMPARE(pane.Line(29999), QString::fromStdString(LineText(60000)));
        QVERIFY(!pane.HasSelectedLines());
        QCOMPARE(bar->value(), bar->maximum());
    }

    void clearingEmptiesEveryLine() {
        TTerminal pane;
        pane.SetMaxLines(999999);
        Feed(pane, 0, 25000, 25000);
        pane.clear();
        QCOMPARE(pane.LineCount(), qsizetype(0));
        Feed(pane, 7, 1, 1);
        QCOMPARE(pane.Line(0), QString::fromStdString(LineText(7)));
        QCOMPARE(pane.toPlainText(), QString::fromStdString(LineText(7)));
    }
};

QTEST_MAIN(TerminalLinesTest)
#include "TerminalLinesTest.moc"
