// "Náhled změn" as a user opens it after a test run: the window's "Změny…", the filters, a click
// on a column's header, Ctrl+C and "Uložit jako CSV…" with the Czech file dialog.

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <sstream>

#include "app/ChangeView.h"
#include "app/MainForm.h"
#include "app/widgets/PageControl.h"
#include "base/AuxProj.h"
#include "log/Terminal.h"
#include "ops/ChangeList.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/ZaokrouhleniFaktur.h"
#include "ops/dm_MoneyS3.h"
#include "ops/fr_FilterVFaktury.h"
#include "tests/app/DemoWindow.h"

namespace {

// Chooses `path` in the file dialog that opens next and accepts it as its own button does;
// `title` gets the dialog's title.
void SaveInNextFileDialog(const QString& path, QString& title, int triesLeft = 200) {
    QTimer::singleShot(10, [path, &title, triesLeft] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog && triesLeft > 0) return SaveInNextFileDialog(path, title, triesLeft - 1);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();
    });
}

// The entries of one field, in the list's order, as the list writes itself.
QByteArray FieldCsv(const TChangeList& list, const std::string& field) {
    TChangeList entries;
    for (std::size_t i = 0; i < list.Size(); ++i) {
        const TChangeEntry entry = list.At(i);
        if (entry.Field == field)
            entries.Add(entry.Table, entry.Row, entry.Key, entry.Kind, entry.Field, entry.Old,
                        entry.New);
    }
    std::ostringstream csv;
    entries.WriteCsv(csv);
    return QByteArray::fromStdString(csv.str());
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class ChangeViewTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    std::unique_ptr<TMoneyS3DM> dm_;
    std::unique_ptr<TForm1> window_;

    void ShowPage(const char* name) {
        for (int i = 0; i < window_->PageControl()->count(); ++i)
            if (window_->PageControl()->widget(i)->objectName() == QLatin1String(name))
                window_->PageControl()->setCurrentIndex(i);
    }

    // The rounding's parameters as its page reads them.
    TZaokrouhleniFakturData RoundingParams() const {
        TZaokrouhleniFakturData params;
        window_->FilterFrame(QStringLiteral("ZaokrouhleniFaktur"))->ReadFilter(params.Filter);
        params.Limit = Money::FromDouble(
            window_->findChild<QDoubleSpinBox*>(QStringLiteral("ZaokrouhleniFakturyLimit"))
                ->value());
        return params;
    }

    // The list the same test run gives outside the window, as the command line makes it.
    const TChangeList& CommandLineList(TChangeList& list) const {
        TMoneyS3Agenda& agenda = *dm_->AgendaContext();
        const TZaokrouhleniFakturData params = RoundingParams();
        agenda.FTest = true;
        agenda.FChangeList = &list;
        agenda.ZaokrouhleniFaktur(params.Filter, params.Limit);
        agenda.FChangeList = nullptr;
        return list;
    }

    TChangeView* OpenView() {
        QTest::mouseClick(window_->ChangesButton(), Qt::LeftButton);
        // The view closed before goes on its own once the event loop deletes it.
        for (TChangeView* view : window_->findChildren<TChangeView*>())
            if (view->isVisible()) return QTest::qWaitForWindowExposed(view) ? view : nullptr;
        return nullptr;
    }

    void ClickHeader(QTableView* table, int column) {
        QHeaderView* header = table->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(column) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    QString Cell(TChangeView* view, int row, int column) const {
        return view->Model()->index(row, column).data().toString();
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        PrepareDemoData(dir_, "test_change_view", 30);
        OpenDemoWindow(dm_, window_);
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    void cleanupTestCase() { CloseDemoWindow(dm_, window_); }

    // After a test run on the demo: the view opened from "Změny…", one field chosen, its rows
    // saved; the file is the command line's list of that field.
    void aTestRunsChangesFilteredToAFieldSaveAsTheCommandLineListsThem() {
        QVERIFY(!window_->ChangesButton()->isEnabled());
        ShowPage("ZaokrouhleniFaktur");
        // A limit under which the demo has remainders to round, typed as a user types it.
        auto* limit =
            window_->findChild<QDoubleSpinBox*>(QStringLiteral("ZaokrouhleniFakturyLimit"));
        limit->setFocus();
        limit->selectAll();
        QTest::keyClicks(limit, QStringLiteral("10"));
        QTest::keyClick(limit, Qt::Key_Tab);
        QCOMPARE(limit->value(), 10.0);
        window_->StartTestAction()->trigger();
        QTRY_VERIFY(window_->Terminal()->toPlainText().contains(QStringLiteral("Nalezeno: ")));
        QVERIFY(!window_->Changes().Empty());
        QVERIFY(window_->ChangesButton()->isEnabled());

        TChangeView* view = OpenView();
        QVERIFY(view);
        QCOMPARE(view->windowTitle(), QStringLiteral("Náhled změn"));
        const auto all = static_cast<int>(window_->Changes().Size());
        QCOMPARE(view->Model()->rowCount(), all);
        QCOMPARE(view->TableFilter()->itemText(0), QStringLiteral("(vše)"));
        QCOMPARE(view->FieldFilter()->itemText(0), QStringLiteral("(vše)"));

        // The first field of the list, chosen with the keyboard.
        QComboBox* fields = view->FieldFilter();
        fields->setFocus();
        QTest::keyClick(fields, Qt::Key_Down);
        const QString field = fields->currentText();
        QVERIFY(field != QStringLiteral("(vše)"));
        const int shown = view->Model()->rowCount();
        QVERIFY(shown > 0 && shown < all);
        for (int row = 0; row < shown; ++row) QCOMPARE(Cell(view, row, 4), field);
        QVERIFY(
            view->CountLabel()->text().startsWith(QStringLiteral("Zobrazeno %1 z ").arg(shown)));

        const QString path = dir_.filePath(QStringLiteral("zmeny-pole.csv"));
        QString title;
        SaveInNextFileDialog(path, title);
        QTest::mouseClick(view->SaveButton(), Qt::LeftButton);
        QCOMPARE(title, QStringLiteral("Uložit změny jako CSV"));
        TChangeList commandLine;
        QCOMPARE(FileBytes(path), FieldCsv(CommandLineList(commandLine), field.toStdString()));
        view->close();
    }

    // A click on "Řádek" sorts the rows by number, a second click the other way; Ctrl+C takes
    // the selected rows whole, tab-separated; a file that cannot be made is named in the error.
    void headerSortsCopyTakesRowsAndAFailedSaveNamesTheFile() {
        QVERIFY(window_->ChangesButton()->isEnabled());
        TChangeView* view = OpenView();
        QVERIFY(view);
        QTableView* table = view->Table();
        const int rows = view->Model()->rowCount();
        ClickHeader(table, 1);
        for (int row = 1; row < rows; ++row)
            QVERIFY(Cell(view, row - 1, 1).toLongLong() <= Cell(view, row, 1).toLongLong());
        ClickHeader(table, 1);
        QVERIFY(Cell(view, 0, 1).toLongLong() >= Cell(view, rows - 1, 1).toLongLong());

        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(view->Model()->index(0, 2)).center());
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          table->visualRect(view->Model()->index(1, 5)).center());
        QApplication::clipboard()->clear();
        QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
        QString expected;
        for (int row = 0; row < 2; ++row) {
            QStringList cells;
            for (int column = 0; column < kChangeListColumnCount; ++column)
                cells.append(Cell(view, row, column));
            expected += cells.join(u'\t') + QStringLiteral("\r\n");
        }
        QCOMPARE(QApplication::clipboard()->text(), expected);

        const QString missing = dir_.filePath(QStringLiteral("neni/zmeny.csv"));
        try {
            view->SaveCsv(missing);
            QFAIL("saved into a missing folder");
        } catch (const EProjError& e) {
            const QString message = QString::fromUtf8(e.what());
            QVERIFY2(
                message.startsWith(QStringLiteral("Soubor \"%1\" nelze vytvořit").arg(missing)),
                qPrintable(message));
        }
        view->close();
    }
};

QTEST_MAIN(ChangeViewTest)
#include "ChangeViewTest.moc"
