// The pick-an-item dialog as a user meets it: what it shows, what it pre-selects, and what the
// caller reads back after OK, Zpět, Esc, Enter, a double click or typing.

#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "app/dg_Lookup.h"

namespace {

QStringList Labels(const QListWidget& list) {
    QStringList labels;
    for (int row = 0; row < list.count(); ++row) labels << list.item(row)->text();
    return labels;
}

// The selected row, -1 for none.
int SelectedRow(const QListWidget& list) {
    // Reads the selection and not the current row, because a list can have a current item that is
    // not selected. Single selection is in force, so the front item is the whole answer.
    const QList<QListWidgetItem*> selected = list.selectedItems();
    return selected.isEmpty() ? -1 : list.row(selected.front());
}

// Runs `steps` once the dialog's modal loop has started, then exec()s it.
int ExecWith(TLookupDlg& dialog, const std::function<void()>& steps) {
    // The shot is queued before exec() and fires inside its event loop, so the steps meet a dialog
    // that is already modal. With the dialog as context, the shot is dropped if the dialog is
    // destroyed first.
    QTimer::singleShot(0, &dialog, [&dialog, steps] {
        // A dialog that never gets exposed skips the steps and is rejected below, so a caller that
        // expects Accepted fails instead of hanging.
        if (QTest::qWaitForWindowExposed(&dialog)) steps();
        // Whatever the steps did (a failed check returns early), the loop must end.
        if (dialog.isVisible()) dialog.reject();
    });
    // Returns the result of what the steps did, or Rejected when they left the dialog open. A
    // failed check inside the steps leaves only their lambda; the caller's own checks after this
    // call still run.
    return dialog.exec();
}

std::vector<std::string> Lines(const QStringList& lines) {
    std::vector<std::string> result;
    for (const QString& line : lines) result.push_back(line.toStdString());
    return result;
}

}  // namespace

// Each test fills ItemLines with "key=label" lines and, where wanted, SelectedKeys before the
// dialog is shown, since showing is what builds the list. Tests of an outcome go through ExecWith,
// act on the real widgets, then compare the exec() result and the key left in SelectedKeys; the
// other two use a plain show().
class LookupDialogTest : public QObject {
    Q_OBJECT

private slots:
    void looksAsDrawn() {
        TLookupDlg dialog;
        dialog.ItemLines = {"K1=Alpha", "K2=Beta"};
        dialog.show();
        // Waits for an active window, not just an exposed one: focusWidget() below is null while
        // no window of the application has the focus.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Vyberte položku"));
        QCOMPARE(dialog.size(), QSize(385, 272));
        // Equal minimum and maximum mean the user cannot resize the dialog.
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        QCOMPARE(dialog.ListBox->geometry(), QRect(10, 10, 267, 257));
        QCOMPARE(dialog.OKBtn->geometry(), QRect(284, 15, 93, 31));
        QCOMPARE(dialog.Button2->geometry(), QRect(284, 64, 93, 31));
        QCOMPARE(dialog.OKBtn->text(), QStringLiteral("OK"));
        QCOMPARE(dialog.Button2->text(), QStringLiteral("Zpět"));
        QVERIFY(dialog.OKBtn->isDefault());
        QCOMPARE(dialog.ListBox->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(dialog.ListBox->visualItemRect(dialog.ListBox->item(0)).height(), 16);
        QCOMPARE(QApplication::focusWidget(), dialog.ListBox);
        QTest::keyClick(dialog.ListBox, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog.OKBtn);
        QTest::keyClick(dialog.OKBtn, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog.Button2);
    }

    // "key" goes into SelectedKeys before the dialog opens and "confirmed" is what stands there
    // after OK; "selected" is the row preselected in between, -1 for none.
    void showsLabelsAndPreselects_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("confirmed");
        QTest::newRow("the line of the key") << QStringList{"K1=Alpha", "K2=Beta"} << "K2"
                                             << QStringList{"Alpha", "Beta"} << 1 << "K2";
        // "K" begins both keys, yet neither line begins with "K=", so nothing is selected.
        QTest::newRow("the '=' counts")
            << QStringList{"K10=x", "K2=y"} << "K" << QStringList{"x", "y"} << -1 << "";
        QTest::newRow("letter case counts") << QStringList{"K1=Alpha", "K2=Beta"} << "k2"
                                            << QStringList{"Alpha", "Beta"} << -1 << "";
        // Rows 0 and 1 both have the key "A"; the later one, row 1, is selected.
        QTest::newRow("the last of several") << QStringList{"A=one", "A=two", "B=three"} << "A"
                                             << QStringList{"one", "two", "three"} << 1 << "A";
        // " K =a=b" gives the key " K " with its spaces and the label "a=b"; the second '='
        // belongs to the label.
        QTest::newRow("split at the first '=', untrimmed")
            << QStringList{" K =a=b", "plain"} << " K " << QStringList{"a=b", ""} << 0 << " K ";
        QTest::newRow("an empty key selects an empty key")
            << QStringList{"K1=Alpha", "=none"} << "" << QStringList{"Alpha", "none"} << 1 << "";
        QTest::newRow("no lines") << QStringList{} << "K1" << QStringList{} << -1 << "";
    }
    void showsLabelsAndPreselects() {
        QFETCH(QStringList, lines);
        QFETCH(QString, key);
        TLookupDlg dialog;
        dialog.ItemLines = Lines(lines);
        dialog.SelectedKeys = key.toStdString();
        // The steps may capture locals by reference, because exec() returns before this function
        // does.
        const int result = ExecWith(dialog, [&] {
            QTEST(Labels(*dialog.ListBox), "labels");
            QTEST(SelectedRow(*dialog.ListBox), "selected");
            QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QTEST(QString::fromStdString(dialog.SelectedKeys), "confirmed");
    }

    void cancellingKeepsTheCallersKey_data() {
        QTest::addColumn<bool>("byEsc");
        QTest::newRow("Zpět") << false;
        QTest::newRow("Esc") << true;
    }
    void cancellingKeepsTheCallersKey() {
        QFETCH(bool, byEsc);
        TLookupDlg dialog;
        dialog.ItemLines = {"K1=Alpha", "K2=Beta"};
        dialog.SelectedKeys = "K1";
        const int result = ExecWith(dialog, [&] {
            // Moves the selection to K2 first, so that a dialog which wrote the key on every
            // selection change, and not just on OK, would be caught by the check for K1.
            dialog.ListBox->setCurrentRow(1);
            if (byEsc)
                QTest::keyClick(dialog.ListBox, Qt::Key_Escape);
            else
                QTest::mouseClick(dialog.Button2, Qt::LeftButton);
        });
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(dialog.SelectedKeys, std::string("K1"));
    }

    void arrowsMoveAndEnterConfirms() {
        TLookupDlg dialog;
        dialog.ItemLines = {"K1=Alpha", "K2=Beta", "K3=Gamma"};
        const int result = ExecWith(dialog, [&] {
            QCOMPARE(SelectedRow(*dialog.ListBox), -1);
            QTest::keyClick(dialog.ListBox, Qt::Key_Down);  // nothing selected: the first item
            QCOMPARE(SelectedRow(*dialog.ListBox), 0);
            // From row 0, two steps down reach row 2 and one up returns to row 1, whose key is K2.
            QTest::keyClick(dialog.ListBox, Qt::Key_Down);
            QTest::keyClick(dialog.ListBox, Qt::Key_Down);
            QTest::keyClick(dialog.ListBox, Qt::Key_Up);
            QCOMPARE(SelectedRow(*dialog.ListBox), 1);
            QTest::keyClick(dialog.ListBox, Qt::Key_Return);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(dialog.SelectedKeys, std::string("K2"));
    }

    void typingJumpsToTheFirstItemBeginningWithTheText() {
        TLookupDlg dialog;
        dialog.ItemLines = {"1=Faktury vydané", "2=Dobropisy", "3=Faktury přijaté", "4=Pokladna",
                            "5=Dobropisy staré"};
        // Starts on row 3, so a search going forward from the selection would meet "Dobropisy
        // staré" (row 4) first; the row 1 expected below requires a search from the top.
        dialog.SelectedKeys = "4";
        const int result = ExecWith(dialog, [&] {
            QTest::keyClicks(dialog.ListBox, "dob");
            QCOMPARE(SelectedRow(*dialog.ListBox), 1);
            // Outlasts the keyboard input interval, so the next letters begin a new search text
            // instead of being added to "dob".
            QTest::qWait(QApplication::keyboardInputInterval() + 100);
            // "Faktury vydané" (row 0) fits until the final "p", which leaves "Faktury přijaté"
            // (row 2). The typed case does not matter, and the space is part of the text.
            QTest::keyClicks(dialog.ListBox, "faktury p");
            QCOMPARE(SelectedRow(*dialog.ListBox), 2);
            QTest::keyClicks(dialog.ListBox, "x");  // nothing begins so: the selection stays
            QCOMPARE(SelectedRow(*dialog.ListBox), 2);
            QTest::keyClick(dialog.ListBox, Qt::Key_Enter);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(dialog.SelectedKeys, std::string("3"));
    }

    void aDoubleClickOnAnItemConfirmsIt() {
        TLookupDlg dialog;
        dialog.ItemLines = {"K1=Alpha", "K2=Beta"};
        dialog.SelectedKeys = "K1";
        const int result = ExecWith(dialog, [&] {
            // Item views take mouse events on their viewport, and visualItemRect() gives its
            // coordinates there too.
            QWidget* viewport = dialog.ListBox->viewport();
            // Below the last item: nothing is selected there, and nothing happens.
            dialog.ListBox->clearSelection();
            // Two rows of 16 pixels end near y = 32, so y = 200 is empty space still inside the
            // list.
            QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(20, 200));
            QVERIFY(dialog.isVisible());
            const QPoint beta = dialog.ListBox->visualItemRect(dialog.ListBox->item(1)).center();
            QTest::mouseClick(viewport, Qt::LeftButton, {}, beta);
            QTest::mouseDClick(viewport, Qt::LeftButton, {}, beta);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(dialog.SelectedKeys, std::string("K2"));
    }

    void showingAgainRebuildsTheList() {
        TLookupDlg dialog;
        dialog.ItemLines = {"K1=Alpha"};
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.hide();
        dialog.ItemLines = {"K7=Omega", "K8=Psi"};
        dialog.SelectedKeys = "K8";
        // No wait follows: the list has to be rebuilt by the time show() returns.
        dialog.show();
        // The extra parentheses keep the comma in the braces from splitting the macro's arguments.
        QCOMPARE(Labels(*dialog.ListBox), (QStringList{"Omega", "Psi"}));
        QCOMPARE(SelectedRow(*dialog.ListBox), 1);
    }
};

QTEST_MAIN(LookupDialogTest)
#include "LookupDialogTest.moc"
