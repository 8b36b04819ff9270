// The question at start about documents that a killed run left unfinished, as a user meets it:
// a credit-note run is killed in the middle of a document; the window, opened on the agenda,
// asks, naming the document and the run. "Ponechat" leaves the document for the next real run
// (the journal still holds it unfinished); opened again and answered "Dokončit nyní", the window
// takes it back and says so in the log, and the next start asks nothing.

#include <sys/wait.h>
#include <unistd.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "app/MainForm.h"
#include "base/DateTime.h"
#include "journal/RunJournal.h"
#include "log/Terminal.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/dm_MoneyS3.h"
#include "tests/app/DemoWindow.h"
#include "tests/ops/FaultyEngine.h"

namespace {

// Reads the question that opens next and answers it with `button`.
void AnswerNextQuestion(QString& text, QMessageBox::StandardButton button, int triesLeft = 300) {
    QTimer::singleShot(10, [&text, button, triesLeft] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box && triesLeft > 0) return AnswerNextQuestion(text, button, triesLeft - 1);
        QVERIFY(box);
        text = box->text();
        QTest::mouseClick(box->button(button), Qt::LeftButton);
    });
}

}  // namespace

class TRecoveryQuestionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        FRoot = PrepareDemoData(FFolder, "davkovna", 20);
        // A real credit-note run, killed right after its fourth table write: in the middle of
        // its first credit note.
        const pid_t child = ::fork();
        if (child == 0) {
            const TFaultyEngines faults({TFault{"", 4, false, true}});
            try {
                TMoneyS3Agenda agenda(FRoot, "NOVAK", "2026", nullptr);
                TFakturyFilter filter;
                filter.FPrefixAllow = "FV2026000";
                filter.FNeuhrazene = 1;
                filter.FDobropisy = false;
                agenda.VystaveniDobropisu(filter, "DBrrrr", EncodeDate(2026, 6, 30));
            } catch (...) {
            }
            ::_exit(1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), kKilledStatus);
        QCOMPARE(Waiting(), size_t{1});
    }

    void PonechatLeavesTheDocument() {
        QString question;
        AnswerNextQuestion(question, QMessageBox::No);
        OpenDemoWindow(FDM, FWindow);
        QTRY_VERIFY(!question.isEmpty());
        for (const char* part : {"nedokončené doklady", "FV2026000", "(běh 1: Vystavení dobropisů"})
            QVERIFY2(question.contains(QString::fromUtf8(part)), qPrintable(question));
        QTRY_VERIFY(Log().contains(QStringLiteral("Nedokončené doklady ponechány")));
        QCOMPARE(Waiting(), size_t{1});
        Close();
    }

    void DokoncitTakesItBackAndLogsIt() {
        QString question;
        AnswerNextQuestion(question, QMessageBox::Yes);
        OpenDemoWindow(FDM, FWindow);
        QTRY_VERIFY(Log().contains(QStringLiteral("Vráceno nedokončených dokladů: 1")));
        QVERIFY2(Log().contains(QStringLiteral("Nedokončený doklad FV2026000")), qPrintable(Log()));
        QCOMPARE(Waiting(), size_t{0});
        Close();
        // Nothing waits: the next start asks nothing.
        OpenDemoWindow(FDM, FWindow);
        QTest::qWait(200);
        QVERIFY(!QApplication::activeModalWidget());
        Close();
    }

private:
    size_t Waiting() const { return TRunJournal::WaitingUnits(FRoot + "/Agenda.NOVAK/").size(); }
    QString Log() const { return FWindow->Terminal()->toPlainText(); }
    void Close() {
        CloseDemoWindow(FDM, FWindow);
        OpenProjIniFile(FFolder.filePath("davkovna.ini").toStdString(), true);
    }

    QTemporaryDir FFolder;
    std::string FRoot;
    std::unique_ptr<TMoneyS3DM> FDM;
    std::unique_ptr<TForm1> FWindow;
};

QTEST_MAIN(TRecoveryQuestionTest)
#include "RecoveryQuestionTest.moc"
