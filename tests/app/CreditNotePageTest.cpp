// The page "Vystavení dobropisů" on the demo agenda as a user works it: the refusals of missing
// inputs, the series picked in the lookup, the date typed, a test run and the real run it
// announces, and a second real run that issues nothing.

#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "app/MainForm.h"
#include "app/dg_Lookup.h"
#include "app/widgets/DateEdit.h"
#include "app/widgets/EllipsisEdit.h"
#include "app/widgets/PageControl.h"
#include "base/AuxProj.h"
#include "base/CmdLine.h"
#include "base/Regional.h"
#include "demo/DemoData.h"
#include "log/Terminal.h"
#include "ops/dm_MoneyS3.h"
#include "tests/app/DemoWindow.h"
#include "tests/app/ModalBox.h"

namespace {

void TypeInto(QWidget* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

QStringList NewLines(const QString& pane, const QString& before) {
    return pane.mid(before.size()).split(u'\n', Qt::SkipEmptyParts);
}

// Runs `steps` on the lookup dialog that opens next, then ends it if the steps did not.
void OnNextLookup(const std::function<void(TLookupDlg&)>& steps, int triesLeft = 200) {
    QTimer::singleShot(10, [steps, triesLeft] {
        auto* dialog = qobject_cast<TLookupDlg*>(QApplication::activeModalWidget());
        if (!dialog && triesLeft > 0) return OnNextLookup(steps, triesLeft - 1);
        QVERIFY(dialog);
        steps(*dialog);
        if (dialog->isVisible()) dialog->reject();
    });
}

}  // namespace

class CreditNotePageTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    std::unique_ptr<TMoneyS3DM> dm_;
    std::unique_ptr<TForm1> window_;
    TEllipsisEdit* series_ = nullptr;
    TDateEdit* date_ = nullptr;

    QString PaneText() const { return window_->Terminal()->toPlainText(); }

    // Presses the action and returns the error box's text.
    QString Refusal(QAction* action) {
        QString text;
        OnNextMessageBox([&text](QMessageBox& box) { text = box.text(); });
        action->trigger();
        return text;
    }

    // Runs the page and returns the lines it added to the pane, up to its summary.
    QStringList RunPage(QAction* action) {
        const QString before = PaneText();
        action->trigger();
        [&] {
            QTRY_VERIFY(PaneText().mid(before.size()).contains(QStringLiteral("Nalezeno: ")));
        }();
        return NewLines(PaneText(), before);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        PrepareDemoData(dir_, "test_credit_note_page", 30);
        OpenDemoWindow(dm_, window_);
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        for (int i = 0; i < window_->PageControl()->count(); ++i)
            if (window_->PageControl()->widget(i)->objectName() ==
                QLatin1String("VystaveniDobropisu"))
                window_->PageControl()->setCurrentIndex(i);
        series_ =
            window_->findChild<TEllipsisEdit*>(QStringLiteral("VystaveniDobropisuCiselnaRada"));
        date_ = window_->findChild<TDateEdit*>(QStringLiteral("VystaveniDobropisuDatum"));
        QVERIFY(series_ && date_);
    }

    void cleanupTestCase() { CloseDemoWindow(dm_, window_); }

    void startAndTestAreEnabled() {
        QVERIFY(window_->StartAction()->isEnabled());
        QVERIFY(window_->StartTestAction()->isEnabled());
    }

    void refusesAMissingSeriesThenAMissingDate() {
        TypeInto(series_, QString());
        TypeInto(date_, QString());
        const QString before = PaneText();
        QCOMPARE(Refusal(window_->StartTestAction()), QStringLiteral("Číselná řada není zvolena."));
        TypeInto(series_, QStringLiteral("DBrrrr"));
        QCOMPARE(Refusal(window_->StartAction()), QStringLiteral("Účetní datum není zadáno."));
        QCOMPARE(PaneText(), before);
    }

    // The lookup lists the series of issued invoices (VF) only, with the current one selected;
    // OK puts the chosen key into the edit.
    void lookupOffersTheSeriesOfIssuedInvoices() {
        TypeInto(series_, QStringLiteral("DBrrrr=DBrrrr;Dobropisy"));
        QStringList labels;
        QString selected;
        OnNextLookup([&](TLookupDlg& dialog) {
            for (int row = 0; row < dialog.ListBox->count(); ++row)
                labels << dialog.ListBox->item(row)->text();
            if (QListWidgetItem* current = dialog.ListBox->currentItem())
                selected = current->text();
            dialog.ListBox->setCurrentRow(
                static_cast<int>(labels.indexOf(QStringLiteral("Dobr;Dobropisy (starý formát)"))));
            QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
        });
        series_->setFocus();
        QTest::keyClick(series_, Qt::Key_F4);
        QCOMPARE(labels, (QStringList{QStringLiteral("DBrrrr;Dobropisy vydaných faktur"),
                                      QStringLiteral("Dobr;Dobropisy (starý formát)"),
                                      QStringLiteral("FVrrrr;Faktury vydané"),
                                      QStringLiteral("ZFrr;Zálohové faktury")}));
        QCOMPARE(selected, QStringLiteral("DBrrrr;Dobropisy vydaných faktur"));
        QCOMPARE(series_->text(), QStringLiteral("Dobr"));
    }

    // A key-label line in the edit passes only its key; the date typed is the accounting date.
    void testRunThenRealRunThenNothingLeft() {
        TypeInto(series_, QStringLiteral("DBrrrr=DBrrrr;Dobropisy"));
        TypeInto(date_, QStringLiteral("30.06.2026"));
        const QStringList test = RunPage(window_->StartTestAction());
        QVERIFY(test.size() > 1);
        QVERIFY(test.last().endsWith(QStringLiteral(", Dobropisováno: 0")));
        const qsizetype toIssue =
            test.filter(QRegularExpression(QStringLiteral("^Faktura: "))).size();
        QVERIFY(toIssue > 0);

        const QStringList real = RunPage(window_->StartAction());
        QCOMPARE(real.size(), test.size());
        QCOMPARE(real.filter(QRegularExpression(QStringLiteral("^Faktura: FV.*->DB2026[0-9]{5}$")))
                     .size(),
                 toIssue);
        QCOMPARE(real.last(), QString(test.last())
                                  .replace(QStringLiteral("Dobropisováno: 0"),
                                           QStringLiteral("Dobropisováno: %1").arg(toIssue)));

        const QStringList again = RunPage(window_->StartAction());
        QCOMPARE(again.last(), test.last());
        QCOMPARE(again.filter(QRegularExpression(QStringLiteral("^Faktura: "))).size(), 0);
    }
};

QTEST_MAIN(CreditNotePageTest)
#include "CreditNotePageTest.moc"
