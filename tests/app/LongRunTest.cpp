// Long runs in the window: on a demo year of 20,000 invoices the operation runs on its worker
// while the progress dialog shows, and "Přerušit" stops it between two documents. The log pane
// then holds the lines of exactly the documents done, and the table files are sound. The undo
// of a deletion runs the same way from the Info page's button (test_long_undo does it with
// 100,000 rows).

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
#include "tests/app/LongUndo.h"
#include "tests/base/SqlColumn.h"

namespace {

constexpr int kInvoices = 20000;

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

    // A deletion of 999 invoices (some 3,500 rows) undone from the Info page in two goes, Esc
    // stopping the first half way: the path of the 100,000-row undo of test_long_undo, short
    // enough for the sanitizer builds, and with deleted rows inserted again.
    void anUndoRunsLongAndGoesOnAfterACancel() {
        const QByteArray fakturyBefore = TableDigest(YearFile("VFaktury"));
        const QByteArray denikBefore = TableDigest(YearFile("UcDenik"));
        Agenda().FTest = false;
        TFakturyFilter filter;
        filter.FPrefixAllow = "FV202600";
        const qsizetype summaries = PaneText().count(QStringLiteral("Nalezeno: "));
        Agenda().VymazaniFaktur(filter);
        // The pane shows what the run wrote once the window serves it.
        QTRY_COMPARE(PaneText().count(QStringLiteral("Nalezeno: ")), summaries + 1);
        const TJournalRun deletion = Agenda().UndoRuns().front();
        QVERIFY2(deletion.Rows >= 2000, qPrintable(QString::number(deletion.Rows)));
        ShowPage("TabSheet1");
        auto* undo = window_->findChild<QPushButton*>(QStringLiteral("UndoLastRun"));
        QVERIFY(undo);
        const auto pane = [this] { return PaneText(); };
        QString gaps;
        UndoFirstHalf(*window_, *undo, Agenda(), deletion, pane, gaps);
        qInfo("first go: %s", qPrintable(gaps));
        if (QTest::currentTestFailed()) return;
        QVERIFY(TableDigest(YearFile("VFaktury")) != fakturyBefore ||
                TableDigest(YearFile("UcDenik")) != denikBefore);
        UndoTheRest(*undo, Agenda(), deletion, gaps);
        qInfo("second go: %s", qPrintable(gaps));
        if (QTest::currentTestFailed()) return;
        QVERIFY(TableDigest(YearFile("VFaktury")) == fakturyBefore);
        QVERIFY(TableDigest(YearFile("UcDenik")) == denikBefore);
    }
};

QTEST_MAIN(LongRunTest)
#include "LongRunTest.moc"
