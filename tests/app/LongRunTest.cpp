// Long runs in the window: on a demo year of 20,000 invoices the operation runs on its worker
// while the progress dialog shows, and "Přerušit" stops it between two documents. The log pane
// then holds the lines of exactly the documents done, and the table files are sound. The undo
// of a deletion of the whole year runs the same way from the Info page's button.

#include <QAction>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

#include "app/MainForm.h"
#include "app/RunDialog.h"
#include "app/widgets/PageControl.h"
#include "base/AuxProj.h"
#include "base/CmdLine.h"
#include "base/Regional.h"
#include "contract/ReadSnapshots.h"
#include "demo/DemoData.h"
#include "journal/RunJournal.h"
#include "log/Terminal.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/RunProgress.h"
#include "ops/dm_MoneyS3.h"
#include "ops/fr_FilterVFaktury.h"
#include "tests/app/DemoWindow.h"
#include "tests/base/SqlColumn.h"

namespace {

constexpr int kInvoices = 20000;

// Holds the run before the document after the `done`-th until the user has asked for the
// cancel, so that the dialog surely shows that count when the test presses "Přerušit".
std::function<void()> HoldAt(TMoneyS3Agenda& agenda, qint64 done) {
    return [&agenda, done] {
        if (agenda.FProgress->Selected() != done) return;
        EndReadSnapshots();  // the run waits here
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!agenda.FProgress->CancelRequested() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
}

// Presses "Přerušit" once the progress dialog shows `done` documents. `seen` tells whether the
// dialog showed at all. The watch ends with the returned timer, in the test that made it.
std::unique_ptr<QTimer> CancelWhenDialogShows(qint64 done, bool& seen) {
    auto timer = std::make_unique<QTimer>();
    QTimer* watch = timer.get();
    QObject::connect(watch, &QTimer::timeout, [watch, done, &seen] {
        auto* dialog = qobject_cast<TRunDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        seen = true;
        if (dialog->DoneLabel()->text() != QString::number(done)) return;
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
        watch->stop();
    });
    watch->start(20);
    return timer;
}

// Answers the question box that opens next with Yes and returns its text in `text`.
void AnswerNextQuestionYes(QString& text, int triesLeft = 500) {
    QTimer::singleShot(10, [&text, triesLeft] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box && triesLeft > 0) return AnswerNextQuestionYes(text, triesLeft - 1);
        QVERIFY(box);
        text = box->text();
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    });
}

// Every value of every row of a table file, with its row number, in row order.
std::vector<std::string> TableDump(const std::string& file) {
    std::string select = "SELECT rowid";
    for (const std::string& column :
         SqlColumn(file, "SELECT name FROM pragma_table_info('data') ORDER BY cid"))
        select += " || '|' || quote(\"" + column + "\")";
    return SqlColumn(file, select + " FROM data ORDER BY rowid");
}

// The events of a timer that fires every 20 ms, while it lives: the window serves its events
// when no gap between two of them is longer than 100 ms. A machine busy with other work (the
// tests share it) may hold the process back once or twice; a window that does not serve its
// events during a run misses them for the whole run.
class TEventGap {
public:
    TEventGap() : FLast(std::chrono::steady_clock::now()) {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            const auto now = std::chrono::steady_clock::now();
            const auto gap = now - FLast;
            FLongest = std::max(FLongest, gap);
            if (gap > std::chrono::milliseconds(100)) ++FLate;
            FLast = now;
        });
        FTimer.start(20);
    }
    // Fails with the longest gap unless the timer kept its pace but for two hiccups of less
    // than half a second.
    bool Served() const { return FLate <= 2 && FLongest < std::chrono::milliseconds(500); }
    QString Text() const {
        return QStringLiteral("longest gap %1 ms, %2 gaps over 100 ms")
            .arg(std::chrono::duration_cast<std::chrono::milliseconds>(FLongest).count())
            .arg(FLate);
    }

private:
    QTimer FTimer;
    std::chrono::steady_clock::time_point FLast;
    std::chrono::steady_clock::duration FLongest{};
    int FLate = 0;
};

void AnswerNextInputBox(const QString& text) {
    QTimer::singleShot(0, [text] {
        auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        QVERIFY(box);
        QTest::keyClicks(box->findChild<QLineEdit*>(), text);
        box->accept();
    });
}

}  // namespace

class LongRunTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    std::string year_;
    std::unique_ptr<TMoneyS3DM> dm_;
    std::unique_ptr<TForm1> window_;

    QString PaneText() const { return window_->Terminal()->toPlainText(); }
    QStringList NewLines(const QString& before) const {
        return PaneText().mid(before.size()).split(u'\n', Qt::SkipEmptyParts);
    }
    TMoneyS3Agenda& Agenda() const { return *dm_->AgendaContext(); }
    std::string YearFile(const char* table) const { return year_ + table + ".dat"; }
    // The rows marked deleted, as "rowid;Doklad" (a number may also have a deleted twin).
    std::set<std::string> Deleted() const {
        const std::vector<std::string> rows = SqlColumn(
            YearFile("VFaktury"), "SELECT rowid || ';' || Doklad FROM data WHERE FlagDel <> 0");
        return {rows.begin(), rows.end()};
    }

    void ShowPage(const char* name) {
        for (int i = 0; i < window_->PageControl()->count(); ++i)
            if (window_->PageControl()->widget(i)->objectName() == QLatin1String(name))
                window_->PageControl()->setCurrentIndex(i);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        const std::string root = PrepareDemoData(dir_, "test_long_run", kInvoices);
        year_ = root + "/Agenda.NOVAK/Rok.2026/";
        OpenDemoWindow(dm_, window_);
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    void cleanupTestCase() { CloseDemoWindow(dm_, window_); }

    void cleanup() { Agenda().FBetweenDocuments = nullptr; }

    void aShortRunShowsNoDialog() {
        ShowPage("ExportFaktur");
        TVFakturyFilterFrame* filter = window_->FilterFrame(QStringLiteral("ExportFaktur"));
        const QString first = QString::fromStdString(
            SqlColumn(YearFile("VFaktury"), "SELECT Doklad FROM data WHERE FlagDel = 0").front());
        filter->SeznamDokladu()->setPlainText(first);
        bool seen = false;
        const auto watch = CancelWhenDialogShows(0, seen);
        const QString before = PaneText();
        window_->StartTestAction()->trigger();
        QTRY_VERIFY(PaneText().endsWith(QStringLiteral("Nalezeno: 1\n")));
        QVERIFY(!seen);
        QCOMPARE(NewLines(before).size(), 3);  // the header, the invoice, the count
        filter->SeznamDokladu()->clear();
    }

    void anExportIsCancelledFromTheDialog() {
        constexpr qint64 kDone = 300;
        ShowPage("ExportFaktur");
        Agenda().FBetweenDocuments = HoldAt(Agenda(), kDone);
        bool seen = false;
        const auto watch = CancelWhenDialogShows(kDone, seen);
        const QString before = PaneText();
        window_->StartTestAction()->trigger();
        QVERIFY(seen);
        const QString last = QStringLiteral("Přerušeno uživatelem po %1 dokladech").arg(kDone);
        QTRY_VERIFY(PaneText().endsWith(last + u'\n'));
        const QStringList lines = NewLines(before);
        QCOMPARE(lines.size(), kDone + 2);  // the header, the invoices done, the cancel
        QVERIFY(lines.first().startsWith(QStringLiteral("Doklad;KUhradeSDP;")));
        QVERIFY(!lines.join(u'\n').contains(QStringLiteral("Nalezeno")));
    }

    void aDeletionIsCancelledFromTheDialog() {
        constexpr qint64 kDone = 120;
        ShowPage("VymazaniFaktur");
        const std::set<std::string> deletedBefore = Deleted();
        Agenda().FBetweenDocuments = HoldAt(Agenda(), kDone);
        bool seen = false;
        const auto watch = CancelWhenDialogShows(kDone, seen);
        AnswerNextInputBox(QStringLiteral("VYMAZAT"));
        const QString before = PaneText();
        window_->StartAction()->trigger();
        QVERIFY(seen);
        const QString last = QStringLiteral("Přerušeno uživatelem po %1 dokladech").arg(kDone);
        QTRY_VERIFY(PaneText().endsWith(last + u'\n'));

        const QStringList lines = NewLines(before);
        QCOMPARE(lines.size(), kDone + 1);
        std::set<std::string> reported;
        for (const QString& line : lines.mid(0, kDone))
            reported.insert(line.section(u';', 0, 0).toStdString());
        std::set<std::string> marked;
        for (const std::string& row : Deleted())
            if (!deletedBefore.count(row)) marked.insert(row.substr(row.find(';') + 1));
        QCOMPARE(marked.size(), static_cast<size_t>(kDone));
        QVERIFY(marked == reported);
        QCOMPARE(IntegrityCheck(YearFile("VFaktury")), std::string("ok"));
        QCOMPARE(IntegrityCheck(YearFile("UcDenik")), std::string("ok"));
    }

    // A deletion of 999 invoices (some 3,500 rows; a real run writes rows slowly enough that a
    // deletion of 100,000 rows would keep the test busy for minutes) undone from the Info page:
    // the window keeps serving its events all along, the dialog counts the rows of the rows to
    // revert, Esc stops the undo half way with the journal saying so, and a second press goes
    // on from there to the tables as they were.
    void anUndoRunsLongAndGoesOnAfterACancel() {
        const std::vector<std::string> fakturyBefore = TableDump(YearFile("VFaktury"));
        const std::vector<std::string> denikBefore = TableDump(YearFile("UcDenik"));
        Agenda().FTest = false;
        TFakturyFilter filter;
        filter.FPrefixAllow = "FV202600";
        const qsizetype summaries = PaneText().count(QStringLiteral("Nalezeno: "));
        Agenda().VymazaniFaktur(filter);
        // The pane shows what the run wrote once the window serves it.
        QTRY_COMPARE(PaneText().count(QStringLiteral("Nalezeno: ")), summaries + 1);
        const TJournalRun deletion = Agenda().UndoRuns().front();
        const qint64 rows = deletion.Rows;
        QVERIFY2(rows >= 2000, qPrintable(QString::number(rows)));
        const qint64 half = rows / 2;
        ShowPage("TabSheet1");
        auto* undo = window_->findChild<QPushButton*>(QStringLiteral("UndoLastRun"));
        QVERIFY(undo);

        Agenda().FBetweenDocuments = HoldAt(Agenda(), half);
        bool seen = false;
        QTimer watch;
        const QString halfWay = QStringLiteral("%1 z %2").arg(half).arg(rows);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<TRunDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            seen = true;
            // The wait cursor stays over the window; the dialog shows the normal one.
            QVERIFY(!QApplication::overrideCursor());
            QCOMPARE(window_->cursor().shape(), Qt::WaitCursor);
            QCOMPARE(dialog->cursor().shape(), Qt::ArrowCursor);
            if (dialog->DoneLabel()->text() != halfWay) return;
            QTest::keyClick(dialog, Qt::Key_Escape);
            watch.stop();
        });
        watch.start(20);
        QString question;
        AnswerNextQuestionYes(question);
        const QString before = PaneText();
        auto gap = std::make_unique<TEventGap>();  // while the window works on the click
        QTest::mouseClick(undo, Qt::LeftButton);
        QVERIFY2(gap->Served(), qPrintable(gap->Text()));
        QVERIFY(seen);
        QVERIFY2(question.startsWith(QStringLiteral("Vrátit běh %1:").arg(deletion.Id)),
                 qPrintable(question));
        QTRY_VERIFY(PaneText().endsWith(
            QStringLiteral("Přerušeno uživatelem po %1 z %2 řádků\n").arg(half).arg(rows)));
        QCOMPARE(QString::fromStdString(Agenda().UndoRuns().front().State),
                 QStringLiteral("undoing"));
        QVERIFY(TableDump(YearFile("VFaktury")) != fakturyBefore ||
                TableDump(YearFile("UcDenik")) != denikBefore);
        QCOMPARE(window_->cursor().shape(), Qt::ArrowCursor);  // the wait is over

        Agenda().FBetweenDocuments = nullptr;
        AnswerNextQuestionYes(question);
        QString done;
        QTimer answer;  // the box that says the undo is done, whenever it comes
        QObject::connect(&answer, &QTimer::timeout, [&done] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->text().startsWith(QStringLiteral("Běh "))) return;
            done = box->text();
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        answer.start(20);
        gap = std::make_unique<TEventGap>();
        QTest::mouseClick(undo, Qt::LeftButton);
        QVERIFY2(gap->Served(), qPrintable(gap->Text()));
        QVERIFY2(question.startsWith(QStringLiteral("Dokončit vracení běhu %1:").arg(deletion.Id)),
                 qPrintable(question));
        QCOMPARE(done, QStringLiteral("Běh %1 byl vrácen.").arg(deletion.Id));
        QCOMPARE(QString::fromStdString(Agenda().UndoRuns().front().State),
                 QStringLiteral("undone"));
        QVERIFY(TableDump(YearFile("VFaktury")) == fakturyBefore);
        QVERIFY(TableDump(YearFile("UcDenik")) == denikBefore);
    }
};

QTEST_MAIN(LongRunTest)
#include "LongRunTest.moc"
