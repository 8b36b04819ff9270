// The export and deletion pages run on the demo agenda as a user runs them: pick the page,
// press "&Test!" or "&Start!", answer the confirmation box, read the log pane.

#include <QAction>
#include <QInputDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "app/MainForm.h"
#include "app/widgets/PageControl.h"
#include "base/AuxProj.h"
#include "base/CmdLine.h"
#include "base/Regional.h"
#include "log/Terminal.h"
#include "demo/DemoData.h"
#include "ops/dm_MoneyS3.h"

namespace {

// Types `text` into the input box that opens next and presses OK (or Cancel).
void AnswerNextInputBox(const QString& text, bool ok = true) {
    QTimer::singleShot(0, [text, ok] {
        auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Potvrzení"));
        QCOMPARE(box->labelText(), QStringLiteral("Napište \"VYMAZAT\""));
        // The run is waiting for the user, not the user for the run.
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
        QTest::keyClicks(box->findChild<QLineEdit*>(), text);
        if (ok)
            box->accept();
        else
            box->reject();
    });
}

}  // namespace

class InvoiceOperationsTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    std::unique_ptr<TMoneyS3DM> dm_;
    std::unique_ptr<TForm1> window_;

    QString PaneText() const { return window_->Terminal()->toPlainText(); }

    void ShowPage(const char* name) {
        for (int i = 0; i < window_->PageControl()->count(); ++i)
            if (window_->PageControl()->widget(i)->objectName() == QLatin1String(name))
                window_->PageControl()->setCurrentIndex(i);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        SetCmdLineParams({"test_invoice_operations"});
        SetRegional({',', "dd.MM.yyyy"});
        const std::string root = dir_.filePath("Money").toStdString();
        TDemoOptions options;
        options.InvoicesPerYear = 30;
        CreateDemoTree(root, options);
        const QString ini = dir_.filePath("davkovna.ini");
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[Money]\nRootDirectory=%1\nAgenda=NOVAK=Novák stavby s.r.o.\n"
                                  "Rok=2026=2026\n")
                       .arg(QString::fromStdString(root))
                       .toUtf8());
        file.close();
        OpenProjIniFile(ini.toStdString(), true);
        dm_ = std::make_unique<TMoneyS3DM>();
        MoneyS3DM = dm_.get();
        window_ = std::make_unique<TForm1>(*dm_);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    void cleanupTestCase() {
        window_.reset();
        MoneyS3DM = nullptr;
        dm_.reset();
        ProjIniFile.reset();
    }

    void exportTestRunShowsTheLinesInThePane() {
        ShowPage("ExportFaktur");
        QVERIFY(window_->StartTestAction()->isEnabled());
        window_->StartTestAction()->trigger();
        QTRY_VERIFY(PaneText().contains(QStringLiteral("Nalezeno: ")));
        QVERIFY(PaneText().contains(QStringLiteral("Doklad;KUhradeSDP;Proplatit;")));
    }

    void wrongConfirmationEndsTheDeletionSilently() {
        ShowPage("VymazaniFaktur");
        const QString before = PaneText();
        AnswerNextInputBox(QStringLiteral("vymazat"));
        window_->StartAction()->trigger();
        AnswerNextInputBox(QStringLiteral("VYMAZAT"), false);
        window_->StartAction()->trigger();
        QTest::qWait(200);
        QCOMPARE(PaneText(), before);
    }

    void confirmedDeletionMarksTheSelectionAndExportNoLongerFindsIt() {
        ShowPage("VymazaniFaktur");
        AnswerNextInputBox(QStringLiteral("VYMAZAT"));
        window_->StartAction()->trigger();
        QTRY_VERIFY(PaneText().contains(QStringLiteral("Castka: ")));
        ShowPage("ExportFaktur");
        window_->StartTestAction()->trigger();
        QTRY_VERIFY(PaneText().endsWith(QStringLiteral("Nalezeno: 0")) ||
                    PaneText().contains(QStringLiteral("Nalezeno: 0\n")));
    }
};

QTEST_MAIN(InvoiceOperationsTest)
#include "InvoiceOperationsTest.moc"
