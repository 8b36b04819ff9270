// The page "Vzájemné zápočty" on the demo agenda as a user runs it: the refusals in the error
// box, the internal document type picked in the lookup, a test run and the real run in the log
// pane.

#include <QAction>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "app/MainForm.h"
#include "app/dg_Lookup.h"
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

// Replaces the content by keystrokes, as a user would, so the edit's own change handling runs.
// Ctrl+A and Delete empty it first; an empty `text` therefore just clears the edit.
void TypeInto(QWidget* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

}  // namespace

// Qt Test runs the slots in the order they are declared, all on the one window that initTestCase
// opens. Text typed by one slot stays in the page for the next, so each slot types the fields it
// depends on.
class OffsetPageTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    std::unique_ptr<TMoneyS3DM> dm_;
    std::unique_ptr<TForm1> window_;

    QString PaneText() const { return window_->Terminal()->toPlainText(); }
    QLineEdit* Edit(const char* name) const {
        return window_->findChild<QLineEdit*>(QLatin1String(name));
    }
    // Presses "&Start!" or "&Test!" and returns the text of the error box that shows.
    QString Refusal(QAction* action) {
        // Shared with the callback, which a timer runs later and which may outlive this call when
        // the wait below gives up. The callback has to be armed before trigger(): a modal box
        // opened inside it would hold the call until somebody presses OK.
        auto text = std::make_shared<QString>();
        OnNextMessageBox([text](QMessageBox& box) { *text = box.text(); });
        action->trigger();
        // QTRY_VERIFY leaves its function with a plain `return;`, which does not compile in one
        // returning QString, hence the void lambda. On a timeout the failure is recorded and the
        // empty text is returned.
        [&] { QTRY_VERIFY(!text->isEmpty()); }();
        return *text;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        PrepareDemoData(dir_, "test_offset_page", 30);
        OpenDemoWindow(dm_, window_);
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        // The page is looked up by object name, so the test does not depend on the order of the
        // tabs.
        for (int i = 0; i < window_->PageControl()->count(); ++i)
            if (window_->PageControl()->widget(i)->objectName() == QLatin1String("VzajemneZapocty"))
                window_->PageControl()->setCurrentIndex(i);
    }

    void cleanupTestCase() { CloseDemoWindow(dm_, window_); }

    // With both fields empty the type is the one complained about; once it is filled in, the date
    // is. This fixes the order of the checks, and covers a refusal from the test action as well as
    // from the real one.
    void refusesMissingTypeThenMissingDate() {
        QVERIFY(window_->StartAction()->isEnabled());
        QVERIFY(window_->StartTestAction()->isEnabled());
        TypeInto(Edit("VzajemneZapoctyTypDokladu"), QString());
        TypeInto(Edit("VzajemneZapoctyDatum"), QString());
        QCOMPARE(Refusal(window_->StartTestAction()), QStringLiteral("Typ dokladu není zvolen."));
        TypeInto(Edit("VzajemneZapoctyTypDokladu"), QStringLiteral("ZAP"));
        QCOMPARE(Refusal(window_->StartAction()), QStringLiteral("Účetní datum není zadáno."));
    }

    // F4 in the edit opens the lookup with the internal document types of the working year,
    // the current code selected; OK puts the chosen code into the edit.
    void lookupOffersTheInternalDocumentTypes() {
        QStringList labels;
        QString selected;
        // Armed before F4 because the lookup is modal: the lambda runs in the dialog's event loop
        // while keyClick has not yet returned. That is also why capturing the locals by reference
        // works and why they are filled when the checks below read them.
        QTimer::singleShot(50, [&] {
            auto* dialog = qobject_cast<TLookupDlg*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            for (int i = 0; i < dialog->ListBox->count(); ++i)
                labels << dialog->ListBox->item(i)->text();
            // Read before setCurrentItem below moves the selection.
            if (dialog->ListBox->currentItem()) selected = dialog->ListBox->currentItem()->text();
            // The semicolon ends the code in a label, so the prefix matches exactly the code ZAP3.
            const auto zap3 =
                dialog->ListBox->findItems(QStringLiteral("ZAP3;"), Qt::MatchStartsWith);
            QCOMPARE(zap3.size(), 1);
            dialog->ListBox->setCurrentItem(zap3[0]);
            QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
        });
        QLineEdit* edit = Edit("VzajemneZapoctyTypDokladu");
        TypeInto(edit, QStringLiteral("ZAP"));
        QTest::keyClick(edit, Qt::Key_F4);
        labels.sort();  // code point order: "ZAP3;" before "ZAP;"
        QCOMPARE(labels, (QStringList{QStringLiteral("ID;Interní doklad"),
                                      QStringLiteral("KURZ;Kurzové rozdíly"),
                                      QStringLiteral("ZAP3;Zápočet s číslem dokladu"),
                                      QStringLiteral("ZAP;Vzájemný zápočet")}));
        QCOMPARE(selected, QStringLiteral("ZAP;Vzájemný zápočet"));
        QCOMPARE(edit->text(), QStringLiteral("ZAP3"));
    }

    void testRunThenRealRunReportTheSamePairs() {
        TypeInto(Edit("VzajemneZapoctyTypDokladu"), QStringLiteral("ZAP"));
        TypeInto(Edit("VzajemneZapoctyDatum"), QStringLiteral("30.06.2026"));
        // Remembers how much the pane already held, so that the invoice pair is searched only in
        // what the test run adds.
        const QString before = PaneText();
        window_->StartTestAction()->trigger();
        QTRY_VERIFY(PaneText().contains(QStringLiteral("Nalezeno: 2, vystaveno dokladů: 0")));
        QVERIFY(PaneText()
                    .mid(before.size())
                    .contains(QStringLiteral("Faktura: FV202600002/DB202600002")));
        window_->StartAction()->trigger();
        // The count of 2 issued documents tells this summary from the test run's, which says 0 and
        // is still in the pane. Finding 2 pairs again shows that the test run left them open.
        QTRY_VERIFY(PaneText().contains(QStringLiteral("Nalezeno: 2, vystaveno dokladů: 2")));
        QVERIFY(PaneText().contains(
            QStringLiteral("Faktura/dobropis: FV202600002/DB202600002->ID2026")));
    }
};

QTEST_MAIN(OffsetPageTest)
#include "OffsetPageTest.moc"
