// The settings dialog driven as a user drives it, on a demo Money S3 tree and a real settings
// file on disk: what it shows, the labels its code fields read from the data, the pickers and
// their checks, what OK and Zpět leave in the file, and the main window's "&Nastavení" command
// with what the next run then works on.

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "app/MainForm.h"
#include "app/dg_Config.h"
#include "app/dg_Lookup.h"
#include "app/widgets/BrowseEdit.h"
#include "app/widgets/EllipsisEdit.h"
#include "app/widgets/PageControl.h"
#include "base/AuxProj.h"
#include "base/CmdLine.h"
#include "base/Regional.h"
#include "demo/DemoData.h"
#include "log/Terminal.h"
#include "ops/dm_MoneyS3.h"
#include "tests/app/ModalBox.h"

namespace {

// Runs `steps` on the modal dialog of type T that opens next.
template <typename T>
void OnNextModal(const std::function<void(T&)>& steps, int triesLeft = 200) {
    // The caller arms this before the action that opens the dialog, because a modal dialog holds
    // that action until it closes; the timer then fires inside the dialog's own event loop. With
    // the default 200 tries at 10 ms each, the wait gives up after about two seconds.
    QTimer::singleShot(10, [steps, triesLeft] {
        // A modal widget of another type casts to null and counts as a try. So a step that runs
        // inside one dialog can wait here for a second one opening above it.
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog && triesLeft > 0) return OnNextModal<T>(steps, triesLeft - 1);
        // A failed check returns from this lambda alone. The failure is recorded, but the test
        // function that armed the timer goes on.
        QVERIFY(dialog);
        steps(*dialog);
        // Whatever the steps did (a failed check returns early), the dialog must end.
        if (dialog->isVisible()) dialog->reject();
    });
}

// Picks the item with the label in the lookup dialog that opens next, by a click, then OK.
// `labels` receives what the list showed.
void PickInNextLookup(const QString& label, QStringList* labels = nullptr) {
    // The lambda keeps a copy of `label` but only the pointer `labels`, so the list must live
    // until the lookup has closed. Texts are appended; a caller that compares a second lookup
    // clears the list first.
    OnNextModal<TLookupDlg>([label, labels](TLookupDlg& lookup) {
        QListWidget* list = lookup.ListBox;
        // The whole text must match, letter case included, so "Sklad" would not find "Sklad
        // nářadí".
        const QList<QListWidgetItem*> found = list->findItems(label, Qt::MatchExactly);
        if (labels)
            for (int row = 0; row < list->count(); ++row) labels->append(list->item(row)->text());
        // Stops here when the label is missing or doubled, before front() is called on an empty
        // list. OnNextModal then rejects the lookup, so the test is not left hanging.
        QCOMPARE(found.size(), 1);
        // An item view takes mouse events in its viewport, and visualItemRect() gives its
        // rectangle in the same coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(found.front()).center());
        QTest::mouseClick(lookup.OKBtn, Qt::LeftButton);
    });
}

// Clicks the trailing button of an edit ("…" or the browse button).
void ClickButtonOf(QLineEdit* edit) {
    // The callers read the result right after this click. That works because the click returns
    // only once the dialog it opened has been closed by the steps armed beforehand.
    auto* button = edit->findChild<QToolButton*>();
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Replaces the whole content and leaves the focus in the edit. No Enter or Tab follows, so a code
// field still holds the bare key until the test confirms or leaves it. An empty `text` just
// empties the field.
void TypeInto(QWidget* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Gives the raw bytes on disk, independent of what ProjIniFile holds in memory. A file that cannot
// be opened reads as empty.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// findChildren() searches the whole tree, so labels on tabs that are not in front are listed too.
QStringList LabelTexts(const QWidget& parent) {
    QStringList texts;
    for (const QLabel* label : parent.findChildren<QLabel*>()) texts << label->text();
    return texts;
}

}  // namespace

// Each test first calls WriteSettings, then ShowDialog for the dialog alone or StartWindow for the
// whole window. The demo tree is made once and shared, while the settings file, the dialog and the
// window are made anew for each test and dropped in cleanup().
class ConfigDialogTest : public QObject {
    Q_OBJECT

private:
    // Declared first and so destroyed last, after the objects that work on the files in it; its
    // destructor removes the folder.
    QTemporaryDir dir_;
    QString root_;
    QString iniPath_;
    std::unique_ptr<TConfigDlg> dialog_;
    // The window is built on a reference to this module, so the module stands before window_ and
    // outlives it even when the members are destroyed without cleanup().
    std::unique_ptr<TMoneyS3DM> dm_;
    std::unique_ptr<TForm1> window_;

    // The settings file on disk, with the demo tree as the root where "%1" stands.
    void WriteSettings(const QString& text) {
        // Truncate drops what an earlier call wrote, so the file holds exactly the given text, in
        // UTF-8.
        QFile file(iniPath_);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // arg() is called only where the marker stands, because QString::arg warns about a text
        // that has no place for its argument.
        file.write((text.contains(u"%1") ? text.arg(root_) : text).toUtf8());
        file.close();
        // Replaces the global ProjIniFile with one read from the new file. ShowDialog dereferences
        // that pointer and cleanup() resets it, so a test has to come through here before it shows
        // the dialog.
        OpenProjIniFile(iniPath_.toStdString(), true);
    }

    // The dialog on the settings, shown (not modal, so the test can type into it).
    TConfigDlg& ShowDialog() {
        dialog_ = std::make_unique<TConfigDlg>(*ProjIniFile);
        dialog_->show();
        // A warning instead of QVERIFY: the macro leaves the function with a bare return, which a
        // function returning a reference cannot have. The same holds for the other helpers that
        // return a value.
        if (!QTest::qWaitForWindowExposed(dialog_.get())) qWarning("dialog not exposed");
        return *dialog_;
    }

    // The module is made and published in the global MoneyS3DM before the window is constructed on
    // it; cleanup() undoes the steps in the opposite order.
    TForm1& StartWindow() {
        dm_ = std::make_unique<TMoneyS3DM>();
        MoneyS3DM = dm_.get();
        window_ = std::make_unique<TForm1>(*dm_);
        window_->show();
        window_->activateWindow();
        if (!QTest::qWaitForWindowActive(window_.get())) qWarning("window not active");
        return *window_;
    }

    // The export page of the active window (the offscreen platform does not give the window
    // back its activation when a dialog closes; a user's click does).
    void ShowExportPage() {
        window_->activateWindow();
        if (!QTest::qWaitForWindowActive(window_.get())) qWarning("window not active");
        // The page is found by its object name, so the test does not depend on the order of the
        // tabs. If no page had the name, the current one would stay.
        TPageControl* pages = window_->PageControl();
        for (int i = 0; i < pages->count(); ++i)
            if (pages->widget(i)->objectName() == QLatin1String("ExportFaktur"))
                pages->setCurrentIndex(i);
    }

    // Presses Alt+T on the export page and returns what the run added to the log pane.
    QString ExportTestRun() {
        // The page must be in front before the key is sent, since Alt+T starts the test run of the
        // page being shown.
        ShowExportPage();
        TTerminal* pane = window_->Terminal();
        // The pane keeps the lines of earlier runs. Cutting off this length leaves the new lines
        // only; otherwise a second run in the same test would find the first run's "Nalezeno: "
        // and stop waiting at once.
        const QString before = pane->toPlainText();
        QTest::keyClick(window_.get(), Qt::Key_T, Qt::AltModifier);
        if (!QTest::qWaitFor(
                [&] { return pane->toPlainText().mid(before.size()).contains("Nalezeno: "); }))
            qWarning("no summary line");
        // After a timeout this still returns whatever was logged so far, so the caller's own check
        // fails on the real text.
        return pane->toPlainText().mid(before.size());
    }

    // Presses Alt+T on the export page and returns the error box's text.
    QString ExportRefusal() {
        ShowExportPage();
        QString error;
        // Armed before the key press, because the box may open while the key is still being
        // handled. `error` stays empty until the box has been read, which is what the wait below
        // tests.
        OnNextMessageBox([&error](QMessageBox& box) { error = box.text(); });
        QTest::keyClick(window_.get(), Qt::Key_T, Qt::AltModifier);
        if (!QTest::qWaitFor([&] { return !error.isEmpty(); })) qWarning("no error box");
        return error;
    }

private slots:
    // Runs once before the tests. The settings path is only named here; WriteSettings creates the
    // file.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        SetCmdLineParams({"test_config_dialog"});
        // The decimal comma, the date format and the Czech locale are fixed, so the results do not
        // follow the settings of the machine that runs the test.
        SetRegional({',', "dd.MM.yyyy"});
        QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));
        root_ = dir_.filePath(QStringLiteral("Money"));
        TDemoOptions options;
        // Twelve invoices a year keep the tree small, yet give the export runs documents of both
        // 2025 and 2026 to list.
        options.InvoicesPerYear = 12;
        CreateDemoTree(root_.toStdString(), options);
        iniPath_ = dir_.filePath(QStringLiteral("davkovna.ini"));
    }

    // Qt Test calls this after each test and each data row, failed ones included. The order
    // matters: the window goes before the module it refers to, the global pointer is cleared
    // before the module is destroyed, and the file is removed after the object opened on it.
    void cleanup() {
        dialog_.reset();
        window_.reset();
        MoneyS3DM = nullptr;
        dm_.reset();
        ProjIniFile.reset();
        QFile::remove(iniPath_);
    }

    void looksAsDrawn() {
        WriteSettings("");
        TConfigDlg& d = ShowDialog();
        QCOMPARE(d.windowTitle(), QStringLiteral("Nastavení parametrů"));
        QCOMPARE(d.size(), QSize(548, 398));
        // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
        QCOMPARE(d.minimumSize(), d.maximumSize());
        QCOMPARE(d.PageControl->size(), QSize(548, 297));
        QCOMPARE(d.PageControl->count(), 3);
        QCOMPARE(d.PageControl->tabText(0), QStringLiteral("Money S3"));
        QCOMPARE(d.PageControl->tabText(1), QStringLiteral("Uživatelé"));
        QCOMPARE(d.PageControl->tabText(2), QStringLiteral("Přenos"));
        // Taken from the whole dialog, so the labels of all three tabs are checked without
        // switching between them.
        const QStringList labels = LabelTexts(d);
        for (const char* label :
             {"Kořenový adresář Money S3", "Agenda", "Rok", "Sklad pro přenos",
              "Cenové hladiny [Hl1;Hl2;Hl3;Hl4;Hl5]", "Typ objednávky pro přenos do Money",
              "Typ poptávky pro přenos do Money", "Seznam přihlašovaných uživatelů", "Sklad",
              "Příjemky", "Příjemky (položky)", "Výdejky", "Výdejky (položky)", "Inventura",
              "INI soubor (parametr /I:<soubor>)"})
            QVERIFY2(labels.contains(QString::fromUtf8(label)), label);
        QCOMPARE(d.MoneySDPH->text(), QStringLiteral("Exportovat ceny s DPH"));
        QCOMPARE(d.MoneyDir->Kind(), TBrowseEdit::bkFolder);
        for (TBrowseEdit* file :
             {d.SkladDB, d.PrijemDB, d.Prijem2DB, d.VydejDB, d.Vydej2DB, d.InventuraDB}) {
            QCOMPARE(file->Kind(), TBrowseEdit::bkFile);
            QCOMPARE(file->Filter(), QStringLiteral("DB files (*.db);;All files (*.*)"));
        }
        QCOMPARE(d.OKBtn->text(), QStringLiteral("OK"));
        QCOMPARE(d.CancelBtn->text(), QStringLiteral("Zpět"));
        QVERIFY(d.OKBtn->isDefault());
        QVERIFY(d.INIEdit->isReadOnly());
        QCOMPARE(d.INIEdit->text(), QFileInfo(iniPath_).absoluteFilePath());

        // The tab key walks the page in the order root, codes, price levels, types, check box.
        const QList<QWidget*> order = {d.MoneyDir,     d.MoneyAgenda, d.MoneyRok,     d.MoneySklad,
                                       d.MoneyHladiny, d.MoneyTypObj, d.MoneyTypPopt, d.MoneySDPH};
        d.MoneyDir->setFocus();
        // Starts at 1 because order[0] was given the focus by hand. Each Tab goes to the widget
        // that has the focus at that moment, as it would from a keyboard.
        for (qsizetype i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), order[i]);
        }
        // The settings file's name is never on the tab path.
        for (int i = 0; i < 20; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(QApplication::focusWidget() != d.INIEdit);
        }
    }

    // The stored values come back; the code fields' labels are read afresh from the data.
    void showsTheStoredValuesWithFreshLabels() {
        // A code field is stored as code=label after the key's own equals sign:
        // "Agenda=NOVAK=Stará firma" has the key Agenda, the code NOVAK and an outdated label. The
        // labels here are wrong on purpose, so a dialog that just echoed the file would fail.
        WriteSettings(
            "[Money]\nRootDirectory=%1\nAgenda=NOVAK=Stará firma\nRok=2025=1999\n"
            "Sklad=2=Starý sklad\nSklad.Hladiny=A;B;C\nTyp.Objednavka=OV=x\n"
            "Typ.Poptavka=XX=y\nSklad.SDPH=1\n[File]\nSklad=/data/sklad.db\nInventura=inv.db\n"
            "[Users]\nCount=3\n0=novak\n1=svoboda\n");
        TConfigDlg& d = ShowDialog();
        QCOMPARE(d.MoneyDir->text(), root_);
        QCOMPARE(d.MoneyAgenda->text(), QStringLiteral("NOVAK=Novák stavby s.r.o."));
        QCOMPARE(d.MoneyRok->text(), QStringLiteral("2025=2025"));
        QCOMPARE(d.MoneySklad->text(), QStringLiteral("2=Sklad stavebnin Modřice"));
        QCOMPARE(d.MoneyHladiny->text(), QStringLiteral("A;B;C"));
        QCOMPARE(d.MoneyTypObj->text(), QStringLiteral("OV=Objednávka vydaná"));
        // The code XX is not among the inquiry types of the data. The code is kept and the stored
        // label "y" gives way to a question mark.
        QCOMPARE(d.MoneyTypPopt->text(), QStringLiteral("XX=?"));
        QVERIFY(d.MoneySDPH->isChecked());
        QCOMPARE(d.SkladDB->text(), QStringLiteral("/data/sklad.db"));
        QCOMPARE(d.InventuraDB->text(), QStringLiteral("inv.db"));
        QCOMPARE(d.PrijemDB->text(), QString());
        // "Count" 3 with only the keys 0 and 1: three lines, the last one empty.
        QCOMPARE(d.Users->blockCount(), 3);
        // The text ends with a line break, and the empty block after it is the third line.
        QCOMPARE(d.Users->toPlainText(), QStringLiteral("novak\nsvoboda\n"));
    }

    // Each row runs the test below once, with cleanup() in between. The column names and types
    // must match its QFETCH lines.
    void codeFieldsRebuildTheirLabelsAsTheUserTypes_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a warehouse") << "MoneySklad"
                                     << "3"
                                     << "3=Sklad nářadí";
        // Warehouse 1 exists and 12 does not. The field must not settle on "1" while the user is
        // still typing, so the result is "12=?" and not the label of warehouse 1.
        QTest::newRow("typed on at the key") << "MoneySklad"
                                             << "12"
                                             << "12=?";
        QTest::newRow("an unknown warehouse") << "MoneySklad"
                                              << "9"
                                              << "9=?";
        // A key that cannot be a warehouse number ends in the same question mark as an unknown
        // number; no error box is expected.
        QTest::newRow("not a number") << "MoneySklad"
                                      << "x"
                                      << "x=?";
        QTest::newRow("emptied warehouse") << "MoneySklad"
                                           << ""
                                           << "=?";
        QTest::newRow("an order type") << "MoneyTypObj"
                                       << "OPI"
                                       << "OPI=Objednávka přijatá – e-shop";
        // PP is a valid code, but of an inquiry. Each of the two type fields accepts codes of its
        // own kind only.
        QTest::newRow("an inquiry type is no order type") << "MoneyTypObj"
                                                          << "PP"
                                                          << "PP=?";
        QTest::newRow("an inquiry type") << "MoneyTypPopt"
                                         << "PV"
                                         << "PV=Poptávka vydaná";
        QTest::newRow("letter case counts") << "MoneyTypPopt"
                                            << "pv"
                                            << "pv=?";
        // An empty year key reads the agenda's own configuration, which has no year.
        QTest::newRow("emptied year") << "MoneyRok"
                                      << ""
                                      << "=?";
    }
    void codeFieldsRebuildTheirLabelsAsTheUserTypes() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        // Agenda and year are valid, so a question mark in a row comes from the typed key and not
        // from data that could not be reached.
        WriteSettings("[Money]\nRootDirectory=%1\nAgenda=NOVAK=x\nRok=2025=x\nSklad=1=x\n");
        TConfigDlg& d = ShowDialog();
        // Found by object name, which equals the name of the dialog's member; this lets the data
        // rows name the field as text.
        auto* edit = d.findChild<QLineEdit*>(field);
        TypeInto(edit, typed);
        QCOMPARE(edit->text(), typed);  // as typed until the key is checked
        // OK is the dialog's default button, so the field has to take Enter for itself; otherwise
        // the dialog would close with the key just typed.
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(edit->text(), shown);
        QVERIFY(d.isVisible());  // Enter checked the key; it did not press OK
    }

    // Keys typed are never lost: while a key is typed the label beside the field tells what it
    // reads as (no box takes the next letters); leaving the field checks it.
    void typedKeysAreCheckedWhenTheFieldIsLeft() {
        WriteSettings("[Money]\nRootDirectory=%1\n");
        TConfigDlg& d = ShowDialog();
        auto* state = d.findChild<QLabel*>(QStringLiteral("MoneyAgendaState"));
        QVERIFY(state);
        d.MoneyAgenda->setFocus();
        QTest::keyClicks(d.MoneyAgenda, QStringLiteral("N"));
        // "N" alone names no agenda. The label says so while the letters that follow still reach
        // the field.
        QVERIFY2(state->text().contains(QStringLiteral("nexistuje")), qPrintable(state->text()));
        QTest::keyClicks(d.MoneyAgenda, QStringLiteral("OVAK"));
        QCOMPARE(state->text(), QStringLiteral("NOVAK=Novák stavby s.r.o."));
        QCOMPARE(d.MoneyAgenda->text(), QStringLiteral("NOVAK"));
        QTest::keyClick(d.MoneyAgenda, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d.MoneyRok));
        // Sent to whatever has the focus right after Tab: the check of the agenda must neither
        // keep the focus nor swallow the first digits of the year.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2025"));
        QCOMPARE(d.MoneyAgenda->text(), QStringLiteral("NOVAK=Novák stavby s.r.o."));
        QCOMPARE(state->text(), QString());
        // The year has not been left yet, so the field holds the bare key and its label is shown
        // beside it. After the Tab below the field itself reads "2025=2025".
        QCOMPARE(d.MoneyRok->text(), QStringLiteral("2025"));
        QCOMPARE(d.findChild<QLabel*>(QStringLiteral("MoneyRokState"))->text(),
                 QStringLiteral("2025=2025"));
        QTest::keyClick(d.MoneyRok, Qt::Key_Tab);
        QCOMPARE(d.MoneyRok->text(), QStringLiteral("2025=2025"));
    }

    // "Agenda nespecifikována" reaches the user in a box that shows its text, whether the
    // settings hold no agenda or the user empties the field and leaves it.
    void theEmptyAgendaBoxShowsItsText_data() {
        // "empty" tells the test whether it has to empty the field itself. In the "loaded" row the
        // stored agenda is already empty and the box comes from opening the dialog.
        QTest::addColumn<QString>("settings");
        QTest::addColumn<bool>("empty");
        QTest::newRow("loaded") << "[Money]\nRootDirectory=%1\nAgenda=\nRok=2025=2025\n" << false;
        QTest::newRow("emptied") << "[Money]\nRootDirectory=%1\nAgenda=NOVAK=x\nRok=2025=x\n"
                                 << true;
    }
    void theEmptyAgendaBoxShowsItsText() {
        QFETCH(QString, settings);
        QFETCH(bool, empty);
        WriteSettings(settings);
        QString text;
        bool painted = false;
        // Armed before ShowDialog, because in the "loaded" row the box appears without any action
        // of the user.
        OnNextMessageBox([&text, &painted](QMessageBox& box) {
            QVERIFY(QTest::qWaitForWindowExposed(&box));
            // The name QMessageBox gives internally to the label that holds its text.
            auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            QVERIFY(label);
            text = label->text();
            QVERIFY(label->isVisible());
            // The box's window as the platform holds it (the pixels it was last painted with),
            // not a fresh rendering of the widget, which paints whatever the window shows.
            QTest::qWait(100);
            // One pixel that differs from the top left corner proves that something was drawn;
            // both loops stop there. A blank window, or an empty image, leaves `painted` false.
            const QImage image = box.screen()->grabWindow(box.winId()).toImage();
            for (int y = 0; y < image.height() && !painted; ++y)
                for (int x = 0; x < image.width() && !painted; ++x)
                    painted = image.pixel(x, y) != image.pixel(0, 0);
        });
        TConfigDlg& d = ShowDialog();
        if (empty) {
            // Focus moves (and the field's check runs) in the active window only.
            d.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&d));
            d.MoneyAgenda->setFocus();
            QTest::keyClick(d.MoneyAgenda, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(d.MoneyAgenda, Qt::Key_Backspace);
            QTest::keyClick(d.MoneyAgenda, Qt::Key_Tab);
        }
        // Keeps the event loop running until the box has been read, since the box may come up only
        // after ShowDialog or the Tab key has returned.
        QTRY_COMPARE(text, QStringLiteral("Agenda nespecifikována."));
        QVERIFY(painted);
    }

    // With neither an agenda nor a year stored, the dialog opens without a box. The stored codes
    // stay, but their old labels are not trusted: "1=Hlavní sklad" becomes "1=?".
    void aCodeWithoutItsAgendaShowsAQuestionMark() {
        WriteSettings("[Money]\nRootDirectory=%1\nSklad=1=Hlavní sklad\nTyp.Objednavka=OP=x\n");
        TConfigDlg& d = ShowDialog();
        QCOMPARE(d.MoneyAgenda->text(), QString());
        QCOMPARE(d.MoneySklad->text(), QStringLiteral("1=?"));
        QCOMPARE(d.MoneyTypObj->text(), QStringLiteral("OP=?"));
    }

    void pickingAnAgendaShowsItsCompanyAndOkStoresIt() {
        WriteSettings("[Money]\nRootDirectory=%1\n");
        TConfigDlg& d = ShowDialog();
        QStringList offered;
        PickInNextLookup(QStringLiteral("Květinářství Jasmín s.r.o."), &offered);
        ClickButtonOf(d.MoneyAgenda);
        // Sorted before comparing, so the test does not depend on the order in which the agendas
        // are listed.
        offered.sort();
        QCOMPARE(offered, QStringList({"Květinářství Jasmín s.r.o.", "Novák stavby s.r.o.",
                                       "Pekárna U Mlýna, v.o.s."}));
        // The lookup shows company names, while the field receives the agenda's code in front of
        // the name.
        QCOMPARE(d.MoneyAgenda->text(), QStringLiteral("JASMIN=Květinářství Jasmín s.r.o."));

        // The year picker lists the agenda's year folders by their accounting years.
        PickInNextLookup(QStringLiteral("2026"), &offered);
        ClickButtonOf(d.MoneyRok);
        // In this agenda the year's code is 26 and its accounting year 2026. The two differ, so
        // mixing up code and label would show here.
        QCOMPARE(d.MoneyRok->text(), QStringLiteral("26=2026"));

        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // Written to disk at once, key and label.
        const QByteArray file = ReadFile(iniPath_);
        QVERIFY(file.contains("Agenda=JASMIN=Květinářství Jasmín s.r.o."));
        QVERIFY(file.contains("Rok=26=2026"));
    }

    void pickersOfferTheAgendasCodes() {
        WriteSettings("[Money]\nRootDirectory=%1\nAgenda=NOVAK=x\n");
        TConfigDlg& d = ShowDialog();
        QStringList offered;
        PickInNextLookup(QStringLiteral("Sklad nářadí"), &offered);
        ClickButtonOf(d.MoneySklad);
        // Compared unsorted: the list must offer the warehouses in the order of their numbers, 1,
        // 2, 3. No year is set, and the picker works without one.
        QCOMPARE(offered, QStringList({"Hlavní sklad", "Sklad stavebnin Modřice", "Sklad nářadí"}));
        QCOMPARE(d.MoneySklad->text(), QStringLiteral("3=Sklad nářadí"));

        // PickInNextLookup appends, so the warehouses must go before the types are compared.
        offered.clear();
        PickInNextLookup(QStringLiteral("Poptávka přijatá"), &offered);
        ClickButtonOf(d.MoneyTypPopt);
        QCOMPARE(offered, QStringList({"Poptávka přijatá", "Poptávka vydaná"}));
        QCOMPARE(d.MoneyTypPopt->text(), QStringLiteral("PP=Poptávka přijatá"));
    }

    // Four fields with two missing settings each, and the agenda field with a root that does not
    // exist, make nine rows. The agenda field is not in the loop because it needs the root only.
    void codeButtonsNeedRootAndAgenda_data() {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        const QString noRoot = "";
        const QString noAgenda = "[Money]\nRootDirectory=%1\n";
        for (const char* field : {"MoneyRok", "MoneySklad", "MoneyTypObj", "MoneyTypPopt"}) {
            QTest::addRow("%s without a root", field)
                << noRoot << field << "Není definován adresář Money S3.";
            QTest::addRow("%s without an agenda", field)
                << noAgenda << field << "Není definována agenda Money S3.";
        }
        // The path is stored without a closing slash but reported with one.
        QTest::newRow("agenda under a missing root")
            << "[Money]\nRootDirectory=/nonexistent/money\n"
            << "MoneyAgenda"
            << "Adresář \"/nonexistent/money/\" nexistuje.";
    }
    void codeButtonsNeedRootAndAgenda() {
        QFETCH(QString, settings);
        QFETCH(QString, field);
        QFETCH(QString, message);
        WriteSettings(settings);
        TConfigDlg& d = ShowDialog();
        auto* edit = d.findChild<QLineEdit*>(field);
        // Remembered to show that a refused click leaves the field's text as it was.
        const QString before = edit->text();
        QString shown;
        OnNextMessageBox([&shown](QMessageBox& box) { shown = box.text(); });
        ClickButtonOf(edit);
        QTRY_COMPARE(shown, message);
        QVERIFY(d.isVisible());
        QCOMPARE(edit->text(), before);
    }

    void agendaErrorsReachTheUserAndTheFieldKeepsItsText() {
        WriteSettings("[Money]\nRootDirectory=%1\nAgenda=NOVAK=x\n");
        TConfigDlg& d = ShowDialog();
        QString shown;
        OnNextMessageBox([&shown](QMessageBox& box) { shown = box.text(); });
        d.MoneyAgenda->setFocus();
        QTest::keyClick(d.MoneyAgenda, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(d.MoneyAgenda, Qt::Key_Delete);
        QTest::keyClick(d.MoneyAgenda, Qt::Key_Return);
        QTRY_COMPARE(shown, QStringLiteral("Agenda nespecifikována."));
        // An emptied agenda stays empty after the error, unlike the other code fields, which turn
        // an empty key into "=?".
        QCOMPARE(d.MoneyAgenda->text(), QString());
    }

    // A root that is gone: the user reads why, and still gets every stored value to fix it.
    void aMissingRootIsReportedOverTheLoadedDialog() {
        WriteSettings(
            "[Money]\nRootDirectory=/nonexistent/money\nAgenda=NOVAK=Novák\nRok=2026=2026\n"
            "Sklad=1=Hlavní sklad\nSklad.Hladiny=A\n[Users]\nCount=1\n0=novak\n");
        // Declared before the dialog is shown because loading the settings raises the box, and the
        // handler writes into this list.
        QStringList shown;
        OnNextMessageBox([&shown](QMessageBox& box) { shown << box.text(); });
        TConfigDlg& d = ShowDialog();
        QTRY_COMPARE(shown, QStringList{"Adresář \"/nonexistent/money/\" nexistuje."});
        QTest::qWait(50);
        QCOMPARE(shown.size(), 1);  // the year fails for the same reason: one box
        // Agenda and year keep the label stored in the file, as the data that would refresh it
        // cannot be read. The warehouse below keeps its code only.
        QCOMPARE(d.MoneyAgenda->text(), QStringLiteral("NOVAK=Novák"));
        QCOMPARE(d.MoneyRok->text(), QStringLiteral("2026=2026"));
        QCOMPARE(d.MoneySklad->text(), QStringLiteral("1=?"));
        QCOMPARE(d.MoneyHladiny->text(), QStringLiteral("A"));
        QCOMPARE(d.Users->toPlainText(), QStringLiteral("novak"));
    }

    void cancelWritesNothing() {
        WriteSettings(
            "; kept\n[Money]\nRootDirectory=%1\nAgenda=NOVAK=Novák stavby s.r.o.\n"
            "[Users]\nCount=1\n0=novak\n");
        // Whole bytes are compared, comment line included, so even a rewrite with equal values but
        // another layout would be noticed.
        const QByteArray before = ReadFile(iniPath_);
        TConfigDlg& d = ShowDialog();
        PickInNextLookup(QStringLiteral("Květinářství Jasmín s.r.o."));
        // One field changed by a picker and two by typing, so that Cancel has changes of both
        // kinds to drop.
        ClickButtonOf(d.MoneyAgenda);
        TypeInto(d.MoneyHladiny, QStringLiteral("H1"));
        TypeInto(d.Users, QStringLiteral("jiny"));
        QTest::mouseClick(d.CancelBtn, Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(ReadFile(iniPath_), before);
        ProjIniFile->UpdateFile();  // nothing changed in memory either
        QCOMPARE(ReadFile(iniPath_), before);
    }

    void okWritesEveryKeyAndRewritesTheUsers() {
        // Four users and a stray key 9, more than the three lines entered below: keys left over
        // from the old list would show up in the final comparison.
        WriteSettings(
            "[Money]\nRootDirectory=%1\nAgenda=NOVAK=x\n[Users]\nCount=4\n0=a\n1=b\n2=c\n3=d\n"
            "9=old\n[Other]\nkeep=1\n");
        TConfigDlg& d = ShowDialog();
        // Only the key is typed. Moving the focus to the next field checks it, and the file then
        // holds "2=Sklad stavebnin Modřice".
        TypeInto(d.MoneySklad, QStringLiteral("2"));
        TypeInto(d.MoneyHladiny, QStringLiteral("Hl1;Hl2"));
        // Sklad.SDPH is not stored, so the box starts unchecked; one press of Space checks it and
        // the file gets "1".
        d.MoneySDPH->setFocus();
        QTest::keyClick(d.MoneySDPH, Qt::Key_Space);
        TypeInto(d.Vydej2DB, QStringLiteral("/data/vydej2.db"));
        d.Users->setFocus();
        QTest::keyClick(d.Users, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(d.Users, QStringLiteral("eva"));
        // In this field Enter must add a line and not press the default OK. Two presses leave an
        // empty line between the names, which is stored as "1=".
        QTest::keyClick(d.Users, Qt::Key_Return);
        QTest::keyClick(d.Users, Qt::Key_Return);
        QTest::keyClicks(d.Users, QStringLiteral("jan"));
        QTest::keyClick(d.OKBtn, Qt::Key_Space);
        QCOMPARE(d.result(), int(QDialog::Accepted));

        OpenProjIniFile(iniPath_.toStdString(), true);  // what is on disk now
        const TCustomIniFile& ini = *ProjIniFile;
        // Year and types were never filled in, yet their keys are expected with an empty value.
        const std::pair<const char*, std::string> money[] = {
            {"RootDirectory", root_.toStdString()},
            {"Agenda", "NOVAK=Novák stavby s.r.o."},
            {"Rok", ""},
            {"Sklad", "2=Sklad stavebnin Modřice"},
            {"Sklad.Hladiny", "Hl1;Hl2"},
            {"Typ.Objednavka", ""},
            {"Typ.Poptavka", ""},
            {"Sklad.SDPH", "1"}};
        for (const auto& [key, value] : money) {
            // Tells a key with an empty value from one that is not there. In the reads below the
            // default "?" does the same: a missing key would give "?" and not an empty text.
            QVERIFY2(ini.ValueExists("Money", key), key);
            QCOMPARE(ini.ReadString("Money", key, "?"), value);
        }
        for (const char* key : {"Sklad", "Prijem", "Prijem2", "Vydej", "Inventura"})
            QCOMPARE(ini.ReadString("File", key, "?"), std::string());
        QCOMPARE(ini.ReadString("File", "Vydej2", ""), std::string("/data/vydej2.db"));
        // The whole section in its order: three lines give Count=3 and the keys 0 to 2, so the old
        // keys 3 and 9 must be gone. The section [Other], which the dialog does not show, has to
        // survive.
        QCOMPARE(ini.ReadSectionValues("Users"),
                 (std::vector<std::string>{"Count=3", "0=eva", "1=", "2=jan"}));
        QCOMPARE(ini.ReadString("Other", "keep", ""), std::string("1"));
    }

    // The folder button opens Qt's folder dialog in the typed folder; the choice replaces it.
    void theFolderButtonPicksAFolder() {
        WriteSettings("");
        TConfigDlg& d = ShowDialog();
        TypeInto(d.MoneyDir, dir_.path());
        OnNextModal<QFileDialog>([this](QFileDialog& browse) {
            QCOMPARE(browse.windowTitle(), QStringLiteral("Vyberte adresář"));
            // Both sides pass through QDir, so a closing slash or another way of writing the same
            // folder makes no difference.
            QCOMPARE(QDir(browse.directory()).absolutePath(), QDir(dir_.path()).absolutePath());
            browse.selectFile(root_);
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // through the base class the file dialog's own version still runs.
            static_cast<QDialog&>(browse).accept();  // as the dialog's own button does
        });
        ClickButtonOf(d.MoneyDir);
        QCOMPARE(QDir(d.MoneyDir->text()).absolutePath(), QDir(root_).absolutePath());
    }

    // The folder dialog is Qt's own with Czech texts: the list's type column names a folder
    // "Adresář" (Qt's provider says "Folder" whatever the language), and so do its labels.
    void theFolderDialogSpeaksCzech() {
        WriteSettings("");
        TConfigDlg& d = ShowDialog();
        TypeInto(d.MoneyDir, dir_.path());
        QString type;
        QStringList texts;
        OnNextModal<QFileDialog>([this, &type, &texts](QFileDialog& browse) {
            auto* model = browse.findChild<QFileSystemModel*>();
            QVERIFY(model);
            // Column 2 of QFileSystemModel is the type of the entry.
            const QModelIndex folder = model->index(root_, 2);
            // The model gathers file information in the background, so the cell can be empty at
            // first; the wait lets the event loop deliver it.
            QTRY_VERIFY(!model->data(folder).toString().isEmpty());
            type = model->data(folder).toString();
            for (const QLabel* label : browse.findChildren<QLabel*>()) texts << label->text();
            for (const QPushButton* button : browse.findChildren<QPushButton*>())
                texts << button->text();
        });
        // Returns once the steps above have collected the texts. They do not close the dialog
        // themselves; OnNextModal rejects it afterwards.
        ClickButtonOf(d.MoneyDir);
        QCOMPARE(type, QStringLiteral("Adresář"));
        for (const char* text : {"Hledat v:", "Adresář:", "Vybrat", "Zrušit"})
            QVERIFY2(texts.contains(QString::fromUtf8(text)), qPrintable(texts.join(u'|')));
    }

    // Alt+N, another year picked and OK: the status bar and the next run follow at once.
    void settingsCommandChangesWhatTheNextRunWorksOn() {
        WriteSettings(
            "[Money]\nRootDirectory=%1\nAgenda=NOVAK=Novák stavby s.r.o.\nRok=2026=2026\n");
        TForm1& w = StartWindow();
        QVERIFY(w.SettingsAction()->isEnabled());
        QCOMPARE(w.StatusPanelText(1), QStringLiteral("2026"));
        // Shows that the first run works on 2026, so that the change of year below is a real one.
        QVERIFY(ExportTestRun().contains(QStringLiteral("FV2026")));

        // The steps run while the settings dialog is open. The lookup they open is a second modal
        // dialog above it, and PickInNextLookup waits until that one is the active one.
        OnNextModal<TConfigDlg>([](TConfigDlg& d) {
            QCOMPARE(d.MoneyRok->text(), QStringLiteral("2026=2026"));
            PickInNextLookup(QStringLiteral("2025"));
            ClickButtonOf(d.MoneyRok);
            QCOMPARE(d.MoneyRok->text(), QStringLiteral("2025=2025"));
            QTest::mouseClick(d.OKBtn, Qt::LeftButton);
        });
        // Comes back after the dialog has closed, so the status panels can be read on the next
        // line without waiting.
        QTest::keyClick(&w, Qt::Key_N, Qt::AltModifier);
        QCOMPARE(w.StatusPanelText(0), QStringLiteral("Novák stavby s.r.o."));
        QCOMPARE(w.StatusPanelText(1), QStringLiteral("2025"));
        // Holds the lines of the second run only. The pane still shows FV2026 from the first run,
        // and with those lines the check for their absence could not pass.
        const QString lines = ExportTestRun();
        QVERIFY(lines.contains(QStringLiteral("FV2025")));
        QVERIFY(!lines.contains(QStringLiteral("FV2026")));
        QVERIFY(ReadFile(iniPath_).contains("Rok=2025=2025"));
    }

    void cancellingTheCommandKeepsTheAgenda() {
        WriteSettings(
            "[Money]\nRootDirectory=%1\nAgenda=NOVAK=Novák stavby s.r.o.\nRok=2026=2026\n");
        TForm1& w = StartWindow();
        OnNextModal<TConfigDlg>([](TConfigDlg& d) {
            PickInNextLookup(QStringLiteral("2025"));
            ClickButtonOf(d.MoneyRok);
            // The new year is already in the field before Zpět is pressed, so the cancel has
            // something to discard.
            QCOMPARE(d.MoneyRok->text(), QStringLiteral("2025=2025"));
            QTest::mouseClick(d.CancelBtn, Qt::LeftButton);
        });
        QTest::keyClick(&w, Qt::Key_N, Qt::AltModifier);
        QCOMPARE(w.StatusPanelText(1), QStringLiteral("2026"));
        QVERIFY(ExportTestRun().contains(QStringLiteral("FV2026")));
    }

    void withoutADataFolderTheWindowPointsToTheSettings() {
        WriteSettings("");
        TForm1& w = StartWindow();
        // The panel that otherwise shows the company's name carries the hint here.
        QCOMPARE(w.StatusPanelText(0),
                 QStringLiteral("Není nastaven adresář Money S3 (Nastavení)"));
        // With nothing set, the root is reported and the agenda only mentioned; the agenda gets
        // its own message once a root is stored, as the next test shows.
        QCOMPARE(ExportRefusal(),
                 QStringLiteral("Není nastaven kořenový adresář Money S3. Zadejte ho spolu s "
                                "agendou a rokem v okně \"Nastavení\" (Alt+N)."));
    }

    void withoutAnAgendaTheWindowPointsToTheSettings() {
        WriteSettings("[Money]\nRootDirectory=%1\n");
        // The returned reference is not needed, since ExportRefusal works on window_.
        StartWindow();
        QCOMPARE(ExportRefusal(),
                 QStringLiteral(
                     "Není nastavena agenda Money S3. Vyberte ji v okně \"Nastavení\" (Alt+N)."));
    }
};

// Supplies main() with a QApplication and runs the slots in the order of their declaration. The
// include after it brings in the meta-object code, needed here because the Q_OBJECT class is
// declared in a .cpp file.
QTEST_MAIN(ConfigDialogTest)
#include "ConfigDialogTest.moc"
