// The operation pages run on the demo agenda as a user runs them: pick the page, fill its
// inputs, press "&Test!" or "&Start!", answer the confirmation or error box, read the log pane.

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "app/MainForm.h"
#include "app/widgets/PageControl.h"
#include "base/AuxProj.h"
#include "base/CmdLine.h"
#include "base/Regional.h"
#include "demo/DemoData.h"
#include "log/Terminal.h"
#include "money/DBMoney.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/dm_MoneyS3.h"
#include "ops/fr_FilterVFaktury.h"
#include "tests/app/DemoWindow.h"
#include "tests/app/ModalBox.h"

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

// Reads the error box that opens next, then presses its OK button.
void ReadNextErrorBox(QString& text) {
    OnNextMessageBox([&text](QMessageBox& box) { text = box.text(); });
}

void TypeInto(QWidget* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// The pane's lines from `from` on (the text it showed before a run), without empty ones.
QStringList NewLines(const QString& pane, const QString& before) {
    return pane.mid(before.size()).split(u'\n', Qt::SkipEmptyParts);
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
        PrepareDemoData(dir_, "test_invoice_operations", 30);
        OpenDemoWindow(dm_, window_);
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    void cleanupTestCase() { CloseDemoWindow(dm_, window_); }

    void exportTestRunShowsTheLinesInThePane() {
        ShowPage("ExportFaktur");
        QVERIFY(window_->StartTestAction()->isEnabled());
        window_->StartTestAction()->trigger();
        QTRY_VERIFY(PaneText().contains(QStringLiteral("Nalezeno: ")));
        QVERIFY(PaneText().contains(QStringLiteral("Doklad;KUhradeSDP;Proplatit;")));
    }

    // Refused without a code, then run with one: the test run and the real run report the same.
    void opravaFakturyPageRefusesABlankCodeAndChangesTheCodes() {
        ShowPage("OpravaFaktury");
        QVERIFY(window_->StartAction()->isEnabled());
        auto* change = window_->findChild<QCheckBox*>(QStringLiteral("OpravaDobropisuPredkontace"));
        auto* code = window_->findChild<QLineEdit*>(QStringLiteral("OpravaDobropisuPredkontaceTo"));
        change->setChecked(true);
        TypeInto(code, QStringLiteral("   "));
        const QString before = PaneText();
        QString error;
        ReadNextErrorBox(error);
        window_->StartAction()->trigger();
        QCOMPARE(error, QStringLiteral("Špatná předkontace."));
        QCOMPARE(PaneText(), before);

        TypeInto(code, QStringLiteral("3DB"));
        window_->FilterFrame(QStringLiteral("OpravaFaktury"))->Faktury()->setChecked(false);
        window_->StartTestAction()->trigger();
        QTRY_VERIFY(PaneText().mid(before.size()).contains(QStringLiteral("Nalezeno: ")));
        const QStringList test = NewLines(PaneText(), before);
        QVERIFY(test.size() > 1);
        QVERIFY(test.first().startsWith(QStringLiteral("Oprava predkontace: DB")));
        QVERIFY(test.last().startsWith(QStringLiteral("Nalezeno: %1/").arg(test.size() - 1)));
        const QString afterTest = PaneText();
        window_->StartAction()->trigger();
        QTRY_COMPARE(NewLines(PaneText(), afterTest).size(), test.size());
        QCOMPARE(NewLines(PaneText(), afterTest), test);
    }

    void opravaVSPageNeedsThePrefixAndRewritesSymbols() {
        ShowPage("OpravaVSFaktury");
        QVERIFY(window_->StartTestAction()->isEnabled());
        const QString before = PaneText();
        QString error;
        ReadNextErrorBox(error);
        window_->StartTestAction()->trigger();
        QCOMPARE(error, QStringLiteral("Prefix není zadaný."));
        QCOMPARE(PaneText(), before);

        TVFakturyFilterFrame* filter = window_->FilterFrame(QStringLiteral("OpravaVSFaktury"));
        TypeInto(filter->PrefixAllow(), QStringLiteral("FV"));
        // The demo holds a few symbols that are no numbers (they would stop the run); the
        // symbol range passes them over.
        filter->VSAll()->setChecked(false);
        window_->StartAction()->trigger();
        QTRY_VERIFY(PaneText().mid(before.size()).contains(QStringLiteral("Nalezeno: ")));
        const QStringList lines = NewLines(PaneText(), before);
        QVERIFY(lines.size() > 1);
        QVERIFY(lines.first().startsWith(QStringLiteral("Faktura: FV")));
        QCOMPARE(lines.last(), QStringLiteral("Nalezeno: %1").arg(lines.size() - 1));
        // Every symbol is kept now: a second run rewrites nothing.
        const QString afterRun = PaneText();
        window_->StartAction()->trigger();
        QTRY_COMPARE(NewLines(PaneText(), afterRun), QStringList{QStringLiteral("Nalezeno: 0")});
    }

    // Ten and a half typed into the limit reaches the operation as exactly 10.5000: a remainder
    // of 10.49 is written off, one of 10.50 is not.
    void korekcePageTakesTheLimitFromTheSpinEdit() {
        {
            TMoneyS3Agenda& agenda = *dm_->AgendaContext();
            auto faktury = agenda.OpenAgendaTable("VFaktury", agenda.FRok);
            faktury->Open();
            for (const double open : {10.49, 10.50}) {
                while (faktury->FieldNamed("FlagDel").GetBool()) faktury->Next();
                faktury->Edit();
                faktury->FieldNamed("Proplatit").SetMoney(Money::FromDouble(open));
                faktury->Post();
                faktury->Next();
            }
        }
        ShowPage("KorekceFaktury");
        auto* limit = window_->findChild<QDoubleSpinBox*>(QStringLiteral("KorekceFakturyLimit"));
        TypeInto(limit, QStringLiteral("10,5"));
        QCOMPARE(limit->value(), 10.5);
        const QString before = PaneText();
        window_->StartTestAction()->trigger();
        QTRY_VERIFY(PaneText().mid(before.size()).contains(QStringLiteral("Nalezeno: ")));
        const QStringList lines = NewLines(PaneText(), before);
        QVERIFY(
            lines.contains(QRegularExpression(QStringLiteral("^Faktura: .*, Korekce: 10,49$"))));
        QVERIFY(!PaneText().contains(QStringLiteral("Korekce: 10,50")));
        QCOMPARE(lines.last(), QStringLiteral("Nalezeno: %1").arg(lines.size() - 1));
    }

    // Half a unit typed into the limit reaches the operation as exactly 0.5000: a document
    // without payments of 100.49 is rounded by -0.49, one of 100.50 (half to even: -0.50) is
    // neither corrected nor reported.
    void zaokrouhleniPageTakesTheLimitFromTheSpinEdit() {
        QStringList numbers;
        {
            TMoneyS3Agenda& agenda = *dm_->AgendaContext();
            auto faktury = agenda.OpenAgendaTable("VFaktury", agenda.FRok);
            faktury->Open();
            faktury->Last();
            for (const double amount : {100.49, 100.50}) {
                while (faktury->FieldNamed("FlagDel").GetBool()) faktury->Prior();
                faktury->Edit();
                // A number of its own: no payment row names it.
                faktury->FieldNamed("Cislo").SetInt(numbers.size() + 900001);
                faktury->FieldNamed("KUhradeSDP").SetMoney(Money::FromDouble(amount));
                faktury->Post();
                numbers << QString::fromStdString(faktury->FieldNamed("Doklad").GetText());
                faktury->Prior();
            }
        }
        ShowPage("ZaokrouhleniFaktur");
        QVERIFY(window_->StartTestAction()->isEnabled());
        auto* limit =
            window_->findChild<QDoubleSpinBox*>(QStringLiteral("ZaokrouhleniFakturyLimit"));
        TypeInto(limit, QStringLiteral("0,5"));
        QCOMPARE(limit->value(), 0.5);
        const QString before = PaneText();
        window_->StartTestAction()->trigger();
        QTRY_VERIFY(PaneText().mid(before.size()).contains(QStringLiteral("Nalezeno: ")));
        const QStringList test = NewLines(PaneText(), before);
        QVERIFY(
            test.contains(QStringLiteral("Faktura: %1, Korekce: -0,49, Uhrad: 0").arg(numbers[0])));
        QVERIFY(!PaneText().contains(QStringLiteral("Faktura: %1,").arg(numbers[1])));

        const QString afterTest = PaneText();
        window_->StartAction()->trigger();
        QTRY_COMPARE(NewLines(PaneText(), afterTest).size(), test.size());
        QCOMPARE(NewLines(PaneText(), afterTest), test);
        TMoneyS3Agenda& agenda = *dm_->AgendaContext();
        auto faktury = agenda.OpenAgendaTable("VFaktury", agenda.FRok);
        faktury->SetIndexFieldNames("Cislo");
        faktury->Open();
        QVERIFY(faktury->SeekKey({900001}));
        QCOMPARE(faktury->FieldNamed("KUhradeSDP").GetMoney().Raw(), Money::FromUnits(100).Raw());
        QVERIFY(faktury->FieldNamed("KorekceCen").GetBool());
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
