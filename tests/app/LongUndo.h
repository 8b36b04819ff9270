#pragma once
// What the window's long-run tests share: holding a run at a count until the user asks for the
// cancel, answering the question boxes, watching that the window serves its events, a digest of
// a table file's rows, and the undo of the newest run from the Info page's button in two goes
// (stopped half way with Esc, then finished).

#include <sqlite3.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/MainForm.h"
#include "app/RunDialog.h"
#include "contract/ReadSnapshots.h"
#include "journal/RunJournal.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/RunProgress.h"
#include "tests/base/SqlColumn.h"

// Holds the run before the unit after the `done`-th until the user has asked for the cancel, so
// that the dialog surely shows that count when the test presses "Přerušit".
inline std::function<void()> HoldAt(TMoneyS3Agenda& agenda, qint64 done) {
    return [&agenda, done] {
        if (agenda.FProgress->Selected() != done) return;
        EndReadSnapshots();  // the run waits here
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!agenda.FProgress->CancelRequested() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
}

// Answers the question box that opens next with Yes and returns its text in `text`.
inline void AnswerNextQuestionYes(QString& text, int triesLeft = 500) {
    QTimer::singleShot(10, [&text, triesLeft] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box && triesLeft > 0) return AnswerNextQuestionYes(text, triesLeft - 1);
        QVERIFY(box);
        text = box->text();
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    });
}

// A digest of every value of every row of a table file, with its row number, in row order: two
// digests are equal when the rows are (a dump of a year of 100,000 invoices would take some
// hundred megabytes).
inline QByteArray TableDigest(const std::string& file) {
    std::string select = "SELECT rowid";
    for (const std::string& column :
         SqlColumn(file, "SELECT name FROM pragma_table_info('data') ORDER BY cid"))
        select += " || '|' || quote(\"" + column + "\")";
    select += " FROM data ORDER BY rowid";
    sqlite3* db = nullptr;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, select.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            hash.addData(
                QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                               sqlite3_column_bytes(statement, 0)));
            hash.addData(QByteArrayView("\n"));
        }
    } else {
        hash.addData(QByteArrayView("unreadable"));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return hash.result();
}

// The events of a timer that fires every 20 ms, while it lives: the window serves its events
// when no gap between two of them is longer than 100 ms. The tests share a machine busy with
// other work, which may hold the process back now and then: a gap over 100 ms is allowed twice,
// and once more per full minute the watch lasts (a 100,000-row undo takes minutes), none of
// them as long as half a second. A window that does not serve its events during a run misses
// them for the whole run and fails at once.
class TEventGap {
public:
    TEventGap() : FStart(std::chrono::steady_clock::now()), FLast(FStart) {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            const auto now = std::chrono::steady_clock::now();
            const auto gap = now - FLast;
            FLongest = std::max(FLongest, gap);
            if (gap > std::chrono::milliseconds(100)) ++FLate;
            FLast = now;
        });
        FTimer.start(20);
    }
    bool Served() const {
        const auto minutes =
            std::chrono::duration_cast<std::chrono::minutes>(FLast - FStart).count();
        return FLate <= 2 + minutes && FLongest < std::chrono::milliseconds(500);
    }
    QString Text() const {
        return QStringLiteral("%1 s watched, longest gap %2 ms, %3 gaps over 100 ms")
            .arg(std::chrono::duration_cast<std::chrono::seconds>(FLast - FStart).count())
            .arg(std::chrono::duration_cast<std::chrono::milliseconds>(FLongest).count())
            .arg(FLate);
    }

private:
    QTimer FTimer;
    const std::chrono::steady_clock::time_point FStart;
    std::chrono::steady_clock::time_point FLast;
    std::chrono::steady_clock::duration FLongest{};
    int FLate = 0;
};

// The first go of the undo of `run` (the newest, of `rows` rows) from the Info page's button
// `undo` (the page shown): the window keeps serving its events all along, the dialog counts the
// rows of the rows to revert, Esc stops the undo half way, the log says so and the journal
// leaves the run "undoing". `gaps`: the watch's account, for the test's log.
inline void UndoFirstHalf(TForm1& window, QPushButton& undo, TMoneyS3Agenda& agenda,
                          const TJournalRun& run, const std::function<QString()>& pane,
                          QString& gaps) {
    const qint64 rows = run.Rows;
    const qint64 half = rows / 2;
    agenda.FBetweenDocuments = HoldAt(agenda, half);
    bool seen = false;
    QTimer watch;
    const QString halfWay = QStringLiteral("%1 z %2").arg(half).arg(rows);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TRunDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        seen = true;
        // The wait cursor stays over the window; the dialog shows the normal one.
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(window.cursor().shape(), Qt::WaitCursor);
        QCOMPARE(dialog->cursor().shape(), Qt::ArrowCursor);
        if (dialog->DoneLabel()->text() != halfWay) return;
        QTest::keyClick(dialog, Qt::Key_Escape);
        watch.stop();
    });
    watch.start(20);
    QString question;
    AnswerNextQuestionYes(question);
    {
        const TEventGap gap;  // while the window works on the click
        QTest::mouseClick(&undo, Qt::LeftButton);
        gaps = gap.Text();
        QVERIFY2(gap.Served(), qPrintable(gaps));
    }
    agenda.FBetweenDocuments = nullptr;
    QVERIFY(seen);
    QVERIFY2(question.startsWith(QStringLiteral("Vrátit běh %1:").arg(run.Id)),
             qPrintable(question));
    QTRY_VERIFY(pane().endsWith(
        QStringLiteral("Přerušeno uživatelem po %1 z %2 řádků\n").arg(half).arg(rows)));
    QCOMPARE(QString::fromStdString(agenda.UndoRuns().front().State), QStringLiteral("undoing"));
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);  // the wait is over
}

// The second go: a press on the button goes on from where the first stopped, the window serving
// its events, to the box that says the run is undone.
inline void UndoTheRest(QPushButton& undo, TMoneyS3Agenda& agenda, const TJournalRun& run,
                        QString& gaps) {
    QString question;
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
    {
        const TEventGap gap;
        QTest::mouseClick(&undo, Qt::LeftButton);
        gaps = gap.Text();
        QVERIFY2(gap.Served(), qPrintable(gaps));
    }
    QVERIFY2(question.startsWith(QStringLiteral("Dokončit vracení běhu %1:").arg(run.Id)),
             qPrintable(question));
    QCOMPARE(done, QStringLiteral("Běh %1 byl vrácen.").arg(run.Id));
    QCOMPARE(QString::fromStdString(agenda.UndoRuns().front().State), QStringLiteral("undone"));
}
