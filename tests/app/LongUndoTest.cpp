// The undo of 100,000 rows in the window: a real run of the pre-posting code change over every
// invoice of a demo year of 100,000 (one row each, the cheapest real run of that size) is undone
// from the Info page's button while the window keeps serving its events, stopped half way with
// Esc, and finished by a second press, leaving the invoices as they were. It takes minutes (the
// run and the undo commit every row durably): ctest label "long", run once by scripts/test.sh in
// the normal build. test_long_run drives the same path with some 3,500 rows.

#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <memory>

#include "app/MainForm.h"
#include "app/widgets/PageControl.h"
#include "journal/RunJournal.h"
#include "log/Terminal.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/OpravaFaktury.h"
#include "ops/dm_MoneyS3.h"
#include "tests/app/DemoWindow.h"
#include "tests/app/LongUndo.h"

namespace {

constexpr int kInvoices = 100000;
constexpr qint64 kRows = 100000;

}  // namespace

class LongUndoTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    std::string year_;
    std::unique_ptr<TMoneyS3DM> dm_;
    std::unique_ptr<TForm1> window_;

    TMoneyS3Agenda& Agenda() const { return *dm_->AgendaContext(); }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        const std::string root = PrepareDemoData(dir_, "test_long_undo", kInvoices);
        year_ = root + "/Agenda.NOVAK/Rok.2026/";
        OpenDemoWindow(dm_, window_);
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    void cleanupTestCase() { CloseDemoWindow(dm_, window_); }

    void cleanup() { Agenda().FBetweenDocuments = nullptr; }

    void anUndoOf100000RowsKeepsTheWindowServingAndGoesOnAfterACancel() {
        const std::string faktury = year_ + "VFaktury.dat";
        const QByteArray before = TableDigest(faktury);
        Agenda().FTest = false;
        TOpravaDobropisuData data;
        data.ZmenaPredkontace = true;
        data.NovaPredkontace = "DLOUHY";
        CheckOpravaFaktury(data);
        auto start = std::chrono::steady_clock::now();
        Agenda().OpravaFaktury(data.Filter, data);
        auto seconds = [&start] {
            return std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::steady_clock::now() - start)
                .count();
        };
        const TJournalRun run = Agenda().UndoRuns().front();
        qInfo("the run wrote %lld rows in %lld s", static_cast<long long>(run.Rows),
              static_cast<long long>(seconds()));
        QVERIFY2(run.Rows >= kRows, qPrintable(QString::number(run.Rows)));

        for (int i = 0; i < window_->PageControl()->count(); ++i)
            if (window_->PageControl()->widget(i)->objectName() == QLatin1String("TabSheet1"))
                window_->PageControl()->setCurrentIndex(i);
        auto* undo = window_->findChild<QPushButton*>(QStringLiteral("UndoLastRun"));
        QVERIFY(undo);
        const auto pane = [this] { return window_->Terminal()->toPlainText(); };
        QString gaps;
        start = std::chrono::steady_clock::now();
        UndoFirstHalf(*window_, *undo, Agenda(), run, pane, gaps);
        qInfo("first go: %lld s, %s", static_cast<long long>(seconds()), qPrintable(gaps));
        if (QTest::currentTestFailed()) return;
        QVERIFY(TableDigest(faktury) != before);
        start = std::chrono::steady_clock::now();
        UndoTheRest(*undo, Agenda(), run, gaps);
        qInfo("second go: %lld s, %s", static_cast<long long>(seconds()), qPrintable(gaps));
        if (QTest::currentTestFailed()) return;
        QVERIFY(TableDigest(faktury) == before);
    }
};

QTEST_MAIN(LongUndoTest)
#include "LongUndoTest.moc"
