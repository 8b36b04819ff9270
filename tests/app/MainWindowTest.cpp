// The main window driven as a user drives it: picking pages, the start commands' state, the
// menu accelerators, the error box, and the inputs stored at close and restored at the next
// start through a real settings file on disk.

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "app/ControlStore.h"
#include "app/ErrorBox.h"
#include "app/MainForm.h"
#include "app/pages/RecordGrid.h"
#include "app/pages/TabPage.h"
#include "app/widgets/DateEdit.h"
#include "app/widgets/EllipsisEdit.h"
#include "app/widgets/PageControl.h"
#include "base/AuxProj.h"
#include "base/CmdLine.h"
#include "base/Regional.h"
#include "log/Terminal.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/dm_MoneyS3.h"
#include "ops/fr_FilterVFaktury.h"
#include "tests/app/ModalBox.h"

namespace {

// The object names in tab order, so a page index and a position here mean the same page:
// SelectPage(w, 7) opens ExportFaktur and SelectPage(w, 9) opens ZmenaZaznamu. A page added or
// moved shifts every such number in the tests below.
const QStringList kPageNames = {"TabSheet1",       "OpravaFaktury",      "OpravaVSFaktury",
                                "KorekceFaktury",  "ZaokrouhleniFaktur", "VystaveniDobropisu",
                                "VzajemneZapocty", "ExportFaktur",       "VymazaniFaktur",
                                "ZmenaZaznamu"};

// The search covers all descendants, not only direct children. A missing control ends the whole
// test program through qFatal, so callers use the pointer without a null check. QVERIFY cannot do
// this job here, because it leaves with a plain return and this function returns a value.
template <typename T>
T* Child(const QWidget& parent, const QString& name) {
    T* child = parent.findChild<T*>(name);
    if (!child) qFatal("control %s missing", qPrintable(name));
    return child;
}

// Goes through key events, so the edit's own key handling and validation take part as they do for
// a user. Ctrl+A and Delete empty the field first; with an empty text no further keys are sent and
// the field stays empty.
void TypeInto(QWidget* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Moves through the tabs with the arrow keys, as a keyboard user does.
void SelectPage(TForm1& window, int index) {
    TPageControl* pages = window.PageControl();
    // Asked again for every key press, because each press makes another tab the current one. The
    // loops end only when the index is reached, so index must be an existing page, and a page must
    // already be current when the function starts.
    const auto currentTab = [pages] { return pages->TabButton(pages->currentIndex()); };
    currentTab()->setFocus();
    while (pages->currentIndex() < index) QTest::keyClick(currentTab(), Qt::Key_Right);
    while (pages->currentIndex() > index) QTest::keyClick(currentTab(), Qt::Key_Left);
}

// The widget's rectangle in the window's coordinates.
QRect InWindow(const QWidget& widget) {
    return QRect(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size());
}

// A click as the window system queues it: delivered when the event loop next runs.
void PostClick(QWidget* widget, QPoint at) {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // buttons() of a mouse event lists what is still held after it: the left button for the
        // press, nothing for the release.
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        // The event must come from new, because postEvent takes ownership and the event queue
        // deletes it after delivery.
        QCoreApplication::postEvent(
            widget, new QMouseEvent(type, at, widget->mapToGlobal(at), Qt::LeftButton, held, {}));
    }
}

void ClickBox(QCheckBox* box) {
    // Five pixels from the left edge hits the tick square. The middle of the widget could lie
    // beyond the label when the layout makes the box wider than its text, and a click there does
    // not toggle it.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
}

// The file is read without text translation, so searches for "\n" see the bytes as stored. A file
// that cannot be opened gives an empty string: a search that must find something then fails, but
// one that must find nothing passes, so the latter needs a positive check beside it.
std::string ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

}  // namespace

// Qt Test calls the private slots: initTestCase once, then init and cleanup around each test
// function, and around each row where a _data slot supplies rows. A test usually writes its
// settings, calls StartWindow and then works on window_ and dm_. What passes from one window to
// the next goes through the settings file.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // One directory serves the whole run and is deleted with this object. The settings file in it
    // therefore outlives a single test, which is why init writes it anew.
    QTemporaryDir dir_;
    QString iniPath_;
    // The window is built on *dm_, so dm_ is declared first: members are destroyed in reverse
    // order and the window goes before the data module. CloseWindow and cleanup reset them in the
    // same order.
    std::unique_ptr<TMoneyS3DM> dm_;
    std::unique_ptr<TForm1> window_;

    // A window shown on the settings file as it is on disk now.
    TForm1& StartWindow() {
        // The stored inputs are already in the controls when this function returns, so a test that
        // needs its own settings must call WriteSettings before it.
        OpenProjIniFile(iniPath_.toStdString(), true);
        dm_ = std::make_unique<TMoneyS3DM>();
        window_ = std::make_unique<TForm1>(*dm_);
        window_->show();
        window_->activateWindow();
        // Only a warning, since the function has to return a window and many tests do not need the
        // focus. On a display that does not activate windows, the tests that send keys to the
        // focused widget are the ones to suspect.
        if (!QTest::qWaitForWindowActive(window_.get())) qWarning("window not active");
        return *window_;
    }

    // Closes the window (which stores its inputs) and writes the settings to disk.
    void CloseWindow() {
        // The order counts: close() puts the inputs into ProjIniFile, UpdateFile writes them out,
        // and only then may the objects go. References obtained from StartWindow are dangling
        // afterwards.
        window_->close();
        ProjIniFile->UpdateFile();
        window_.reset();
        dm_.reset();
    }

    // Replaces the whole file, so settings not named in text are gone. A failed QVERIFY in here
    // marks the test as failed but returns only from this helper; the calling test runs on.
    void WriteSettings(const QByteArray& text) {
        QFile file(iniPath_);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // Usable only after StartWindow and only for a page that has a filter, since the result is
    // dereferenced unchecked.
    TVFakturyFilterFrame& Frame(const char* page) { return *window_->FilterFrame(page); }

private slots:
    void initTestCase() {
        // A failure in initTestCase makes Qt Test skip all the test functions, which is right here
        // because each of them needs the directory.
        QVERIFY(dir_.isValid());
        SetCmdLineParams({"test_main_window"});
        // The tests type and expect Czech forms, such as "10,5" for ten and a half. Without a
        // fixed locale the results would depend on the machine's settings.
        QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));
        // The program's own number and date format, set to agree with the locale above: the limit
        // is expected in the file as 10,50 and dates read as 15.03.2024.
        SetRegional({',', "dd.MM.yyyy"});
    }

    void init() {
        iniPath_ = dir_.filePath(QStringLiteral("davkovna.ini"));
        // The start commands refuse to run without a data location; the handlers of these
        // tests read nothing from it.
        WriteSettings("[Money]\nRootDirectory=/data\nAgenda=A=Firma A\n");
    }

    // Also runs after a failed test, so no window is left for the next one. It destroys the window
    // without close(), so the inputs of a test that did not call CloseWindow are not stored by way
    // of closing.
    void cleanup() {
        window_.reset();
        dm_.reset();
        ProjIniFile.reset();
    }

    void windowHasItsCaptionPagesAndPanes() {
        // The first equals sign ends the key and the second separates a code from its name.
        // Agenda=ABC = ... must show only the name in panel 0, without the blank before it, and
        // Rok=R2024=2024 must show 2024 in panel 1.
        WriteSettings(
            "[Money]\nRootDirectory=/data\nAgenda=ABC = Pekárna Novák s.r.o.\nRok=R2024=2024\n");
        TForm1& w = StartWindow();
        QCOMPARE(w.windowTitle(), QStringLiteral(" Money S3: Dávkovna"));
        QCOMPARE(w.minimumSize(), QSize(580, 530));
        QCOMPARE(w.PageControl()->count(), 10);
        const QStringList captions = {"Info",
                                      "Oprava faktury",
                                      "Oprava VS faktury",
                                      "Korekce v.faktury",
                                      "Zaokrouhlení faktur",
                                      "Vystavení dobropisů",
                                      "Vzájemné zápočty",
                                      "Export v.faktur",
                                      "Vymazání v.faktur",
                                      "Změna záznamů"};
        // Name and caption are checked at the same index, which also secures the page numbers that
        // the other tests pass to SelectPage.
        for (int i = 0; i < 10; ++i) {
            QCOMPARE(w.PageControl()->widget(i)->objectName(), kPageNames[i]);
            QCOMPARE(w.PageControl()->tabText(i), captions[i]);
        }
        QVERIFY(w.Page("TabSheet1")->Description()->font().bold());
        QVERIFY(!w.Page("ExportFaktur")->Description()->font().bold());
        QCOMPARE(w.Terminal()->objectName(), QStringLiteral("Terminal1"));
        QCOMPARE(w.Terminal()->MaxLines(), 999999);
        QCOMPARE(w.StatusPanelText(0), QStringLiteral("Pekárna Novák s.r.o."));
        QCOMPARE(w.StatusPanelText(1), QStringLiteral("2024"));
        QCOMPARE(w.StatusPanelText(2), QString());
    }

    // Every input of every page, the filter's included, lies inside the visible page at the
    // window's default size and at 1024x768: nothing waits below the page for a scroll.
    void everyInputIsInSight_data() {
        QTest::addColumn<QSize>("size");
        // A default-constructed QSize is invalid, and the test takes that as "do not resize".
        QTest::newRow("default") << QSize();
        QTest::newRow("1024x768") << QSize(1024, 768);
    }
    void everyInputIsInSight() {
        QFETCH(QSize, size);
        // The steps of StartWindow are repeated here because the size has to be set before the
        // window is first shown. Being exposed is enough for this test, which measures positions
        // and does not need an active window.
        OpenProjIniFile(iniPath_.toStdString(), true);
        dm_ = std::make_unique<TMoneyS3DM>();
        window_ = std::make_unique<TForm1>(*dm_);
        if (size.isValid()) window_->resize(size);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        QCOMPARE(window_->size(), size.isValid() ? size : QSize(832, 733));
        for (int i = 0; i < window_->PageControl()->count(); ++i) {
            SelectPage(*window_, i);
            // Changing the page queues layout work. Without this call the positions read below
            // could be those from before the layout.
            QCoreApplication::processEvents();  // the page as it shows
            // The cast relies on every page being a QScrollArea. Its viewport is the part a user
            // sees, while the widget inside may be larger and scroll.
            auto* page = static_cast<QScrollArea*>(window_->PageControl()->widget(i));
            const QRect visible = page->viewport()->rect();
            int inputs = 0;
            // Base classes cover the derived controls: QAbstractButton takes in check boxes and
            // push buttons, QAbstractItemView the record grid. A new kind of input that derives
            // from none of these would go unmeasured until it is added.
            const auto isInput = [](const QWidget* widget) {
                return qobject_cast<const QLineEdit*>(widget) ||
                       qobject_cast<const QAbstractSpinBox*>(widget) ||
                       qobject_cast<const QAbstractButton*>(widget) ||
                       qobject_cast<const QAbstractItemView*>(widget) ||
                       qobject_cast<const QPlainTextEdit*>(widget);
            };
            for (QWidget* input : page->widget()->findChildren<QWidget*>()) {
                // The parts of an input (a spin box's edit, an edit's button) go with it; the
                // hidden tab of the filter does not show.
                bool part = false;
                // Starts at the parent so that an input does not count as a part of itself. The
                // line edit inside a spin box has the spin box above it and is skipped; the spin
                // box is measured in its place.
                for (const QWidget* up = input->parentWidget(); up; up = up->parentWidget())
                    part = part || isInput(up);
                if (!isInput(input) || part || !input->isVisible()) continue;
                ++inputs;
                // Mapped to the viewport, so that it can be compared with visible. An input that
                // has to be scrolled to gets a position past the bottom or right edge.
                const QRect where(input->mapTo(page->viewport(), QPoint(0, 0)), input->size());
                QVERIFY2(visible.contains(where),
                         qPrintable(QStringLiteral("%1: %2 at %3,%4 %5x%6 outside %7x%8")
                                        .arg(page->objectName(), input->objectName())
                                        .arg(where.x())
                                        .arg(where.y())
                                        .arg(where.width())
                                        .arg(where.height())
                                        .arg(visible.width())
                                        .arg(visible.height())));
            }
            // Without this a page on which no input was recognised would pass, since the inner
            // loop would have checked nothing. It applies to the Info page as well.
            QVERIFY(inputs > 0);
        }
    }

    void startCommandsFollowTheActivePage() {
        TForm1& w = StartWindow();
        bool ran = false;
        // The handler only records that it ran. Changing pages and asking for the action must
        // never start it, which the last check of the test confirms.
        w.Page("ExportFaktur")->SetHandler([&ran] { ran = true; });
        for (int i = 0; i < 10; ++i) {
            SelectPage(w, i);
            // The pages whose operations exist.
            const bool hasAction =
                kPageNames[i] == "OpravaFaktury" || kPageNames[i] == "OpravaVSFaktury" ||
                kPageNames[i] == "KorekceFaktury" || kPageNames[i] == "ZaokrouhleniFaktur" ||
                kPageNames[i] == "VystaveniDobropisu" || kPageNames[i] == "ExportFaktur" ||
                kPageNames[i] == "VymazaniFaktur" || kPageNames[i] == "ZmenaZaznamu" ||
                kPageNames[i] == "VzajemneZapocty";
            QCOMPARE(w.StartAction()->isEnabled(), hasAction);
            QCOMPARE(w.StartTestAction()->isEnabled(), hasAction);
            QCOMPARE(w.ActivePageAction() != nullptr, hasAction);
        }
        SelectPage(w, 7);
        QCOMPARE(w.ActivePageAction()->objectName(), QStringLiteral("ExportFakturAction"));
        // An empty handler takes the page's action away. Page 7 is still the active one, so the
        // start command has to follow the handler at once and not wait for the next page change.
        w.Page("ExportFaktur")->SetHandler({});
        QVERIFY(!w.StartAction()->isEnabled());
        QVERIFY(!ran);
    }

    void menuAcceleratorsTriggerTheirActions_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("action");
        QTest::newRow("Alt+S") << int(Qt::Key_S) << "StartAction";
        QTest::newRow("Alt+T") << int(Qt::Key_T) << "StartTestAction";
        QTest::newRow("Alt+Y") << int(Qt::Key_Y) << "ClearAction";
        QTest::newRow("Alt+N") << int(Qt::Key_N) << "SettingsAction";
    }
    void menuAcceleratorsTriggerTheirActions() {
        QFETCH(int, key);
        QFETCH(QString, action);
        TForm1& w = StartWindow();
        // A command that does nothing, so Alt+N triggers its action without opening a dialog that
        // would hold up the test.
        w.SetSettingsCommand([] {});
        w.Page("ExportFaktur")->SetHandler([] {});
        // The two start actions are enabled only on a page with a handler, and a disabled action
        // would not answer its key.
        SelectPage(w, 7);
        QAction* target = w.findChild<QAction*>(action);
        QVERIFY(target);
        QVERIFY(target->isEnabled());
        QSignalSpy triggered(target, &QAction::triggered);
        // The key goes to the window itself, not to the menu bar, so the accelerator has to work
        // whatever has the focus.
        QTest::keyClick(&w, Qt::Key(key), Qt::AltModifier);
        QCOMPARE(triggered.count(), 1);
    }

    void everyTabShowsAndOpensItsPage_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("default width") << 832;
        QTest::newRow("minimum width") << 580;
    }
    void everyTabShowsAndOpensItsPage() {
        QFETCH(int, width);
        TForm1& w = StartWindow();
        w.resize(width, 733);
        // The window system may apply a new size later, so the test waits for it before any tab
        // position is read.
        QTRY_COMPARE(w.width(), width);
        TPageControl* pages = w.PageControl();
        // Runs backwards because the window opens on page 0. Clicking from 9 down to 0 makes every
        // click a real change of page; going upwards, the first click would land on the page
        // already showing.
        for (int i = pages->count() - 1; i >= 0; --i) {
            QAbstractButton* tab = pages->TabButton(i);
            QVERIFY(tab->isVisible());
            QVERIFY2(w.rect().contains(InWindow(*tab)), qPrintable(pages->tabText(i)));
            QTest::mouseClick(tab, Qt::LeftButton);
            QCOMPARE(pages->currentIndex(), i);
            QCOMPARE(pages->currentWidget()->objectName(), kPageNames[i]);
            QVERIFY(pages->currentWidget()->isVisible());
        }
        // The tabs sit above the pages, not over them.
        QVERIFY(InWindow(*pages->TabButton(9)).bottom() < InWindow(*pages->currentWidget()).top());
    }

    void ctrlTabMovesBetweenPagesFromAnywhereInTheWindow() {
        TForm1& w = StartWindow();
        TPageControl* pages = w.PageControl();
        SelectPage(w, 3);
        QWidget* edit = Frame("KorekceFaktury").PrefixAllow();
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(pages->currentIndex(), 4);
        // Qt reports Shift+Tab as Key_Backtab. The key goes to whatever has the focus now, since
        // the edit used above is on a page that no longer shows. Two presses lead from page 4 to
        // 2.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab,
                        Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab,
                        Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(pages->currentIndex(), 2);
        w.Terminal()->setFocus();
        SelectPage(w, 9);
        // SelectPage has moved the focus to a tab button, so the log pane needs it again before
        // the key is sent.
        w.Terminal()->setFocus();
        QTest::keyClick(w.Terminal(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(pages->currentIndex(), 0);  // around from the last page to the first
        QVERIFY(!w.StartAction()->isEnabled());
    }

    void clicksMadeDuringARunStartNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("click on Test! queued") << "queued click";
        QTest::newRow("trigger queued") << "queued trigger";
        QTest::newRow("click delivered inside the run") << "nested trigger";
    }
    void clicksMadeDuringARunStartNothing() {
        QFETCH(QString, how);
        TForm1& w = StartWindow();
        QMenuBar* menu = w.menuBar();
        const QPoint testButton = menu->actionGeometry(w.StartTestAction()).center();
        int runs = 0;
        bool waitCursor = false;
        // The first run tries to start a second one in the way the row names. Any start that gets
        // through shows in runs.
        w.Page("ExportFaktur")->SetHandler([&] {
            ++runs;
            waitCursor = QApplication::overrideCursor() &&
                         QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            // The second run, expected after the first is over, must not queue or trigger yet
            // another one, or the count would not stop at 2.
            if (runs > 1) return;
            if (how == "queued click") PostClick(menu, testButton);
            if (how == "queued trigger")
                QMetaObject::invokeMethod(w.StartTestAction(), &QAction::trigger,
                                          Qt::QueuedConnection);
            if (how == "nested trigger") w.StartTestAction()->trigger();
            // qSleep blocks without running the event loop, so a queued click or trigger is still
            // waiting when the handler returns, as it would be after a long operation.
            QTest::qSleep(50);  // a long run
        });
        SelectPage(w, 7);
        QTest::mouseClick(menu, Qt::LeftButton, {}, testButton);
        // Now the queued click or trigger is delivered. It was made during the run, so it has to
        // be dropped and runs must stay at 1.
        QTest::qWait(50);  // the event loop runs again
        QCOMPARE(runs, 1);
        QVERIFY(waitCursor);
        QCOMPARE(QApplication::overrideCursor(), nullptr);

        // A click made after the run works as ever.
        PostClick(menu, testButton);
        // Posted events arrive only when the event loop runs, hence the waiting compare. Reaching
        // 2 shows that the block on starting ends with the run.
        QTRY_COMPARE(runs, 2);
    }

    void aFailedRunRestoresTheCursorBeforeItsErrorBox() {
        TForm1& w = StartWindow();
        w.Page("ExportFaktur")->SetHandler([] { ProjError("Rok není založen"); });
        SelectPage(w, 7);
        bool normalCursor = false;
        // The cursor is examined while the box is open, since a check after trigger() could not
        // tell whether it was restored before or after the box. The flag starts as false, so the
        // test also fails if no box appears.
        OnNextMessageBox([&](QMessageBox&) { normalCursor = !QApplication::overrideCursor(); });
        w.StartTestAction()->trigger();
        QVERIFY(normalCursor);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void statusBarAndRecordGridShowTheirPartsOnly() {
        TForm1& w = StartWindow();
        const QList<QLabel*> panels = w.statusBar()->findChildren<QLabel*>();
        // The exact count matters as much as the widths: a further label in the status bar would
        // fail here. The indexes follow the order in which findChildren returns the labels.
        QCOMPARE(panels.size(), 3);
        QCOMPARE(panels[0]->width(), 300);
        QCOMPARE(panels[1]->width(), 60);
        QCOMPARE(panels[2]->width(), 50);
        SelectPage(w, 9);
        auto* grid = Child<TRecordGrid>(w, "ZmenaZaznamuData");
        QVERIFY(grid->isVisible());
        QVERIFY(!grid->horizontalHeader()->isVisible());
        QVERIFY(!grid->verticalHeader()->isVisible());
        // visualItemRect is in the grid's viewport coordinates, so (0, 0) means that the first
        // cell starts exactly in the corner, with no scroll offset.
        QCOMPARE(grid->visualItemRect(grid->item(0, 0)).topLeft(), QPoint(0, 0));
    }

    // The separator in the file need not be that of the locale in force: "10,50" has to give 10.5
    // under English too, where the comma normally groups digits, and "-3.25" has to keep its sign
    // under Czech.
    void storedDecimalsReadEitherSeparator_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<double>("value");
        const QLocale czech(QLocale::Czech, QLocale::Czechia);
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("point under Czech") << czech << "10.50" << 10.5;
        QTest::newRow("comma under Czech") << czech << "10,50" << 10.5;
        QTest::newRow("negative point under Czech") << czech << "-3.25" << -3.25;
        QTest::newRow("comma under English") << english << "10,50" << 10.5;
        QTest::newRow("point under English") << english << "0.75" << 0.75;
        QTest::newRow("whole number") << czech << "12" << 12.0;
    }
    void storedDecimalsReadEitherSeparator() {
        QFETCH(QLocale, locale);
        QFETCH(QString, stored);
        QFETCH(double, value);
        // A default-constructed QLocale takes the current default, which makes this the copy to go
        // back to.
        const QLocale saved;
        QLocale::setDefault(locale);
        WriteSettings("[Save]\nKorekceFakturyLimit=" + stored.toUtf8() +
                      "\nZaokrouhleniFakturyLimit=" + stored.toUtf8() + "\n");
        TForm1& w = StartWindow();
        // Put back before the compares, because a failed QCOMPARE returns at once and would leave
        // the row's locale set for the tests that follow.
        QLocale::setDefault(saved);
        QCOMPARE(Child<QDoubleSpinBox>(w, "KorekceFakturyLimit")->value(), value);
        QCOMPARE(Child<QDoubleSpinBox>(w, "ZaokrouhleniFakturyLimit")->value(), value);
    }

    void startAndTestSetTheTestFlagBeforeTheHandlerRuns() {
        TForm1& w = StartWindow();
        QList<bool> seen;
        w.Page("KorekceFaktury")->SetHandler([this, &seen] {
            // The flag is read while the handler runs. Reading it after the trigger could not show
            // whether it had been set in time.
            seen.append(dm_->AgendaContext()->FTest);
        });
        SelectPage(w, 3);
        QTest::keyClick(&w, Qt::Key_T, Qt::AltModifier);
        QTest::keyClick(&w, Qt::Key_S, Qt::AltModifier);
        w.StartTestAction()->trigger();
        // Alt+T, Alt+S and the triggered test command in turn, so the flag must be set anew each
        // time and not keep its last value. The extra parentheses stop the macro from splitting
        // the braced list at its commas.
        QCOMPARE(seen, (QList<bool>{true, false, true}));
        QVERIFY(dm_->AgendaContext()->FTest);
    }

    void everyRunTakesTheCurrentAgendaContext() {
        WriteSettings("[Money]\nRootDirectory=/data/a\nAgenda=A1=Firma A\nRok=R1=2025\n");
        TForm1& w = StartWindow();
        QStringList agendas;
        w.Page("ExportFaktur")->SetHandler([this, &agendas] {
            // The context is fetched inside the handler, on every run. A reference taken before
            // the first run would still mean the context that CreateAgenda replaces below.
            const TMoneyS3Agenda& agenda = *dm_->AgendaContext();
            agendas << QString::fromStdString(agenda.FAgenda + (agenda.FTest ? "/test" : "/run"));
        });
        SelectPage(w, 7);
        w.StartTestAction()->trigger();
        // What the settings dialog does on OK: new settings, a new context.
        ProjIniFile->WriteString("Money", "Agenda", "B2=Firma B");
        // The new context comes from the settings in memory; the file on disk is not rewritten
        // here. "B2=Firma B" gives the agenda code B2, the part before the equals sign.
        dm_->CreateAgenda();
        w.StartAction()->trigger();
        QCOMPARE(agendas, (QStringList{"A1/test", "B2/run"}));
    }

    void logLinesOfARunShowInThePane() {
        TForm1& w = StartWindow();
        w.Page("ExportFaktur")->SetHandler([this] {
            dm_->AgendaContext()->LogLine(1, "Faktura: FV001");
            dm_->AgendaContext()->LogLine(1, "Nalezeno: 1");
        });
        SelectPage(w, 7);
        w.StartTestAction()->trigger();
        // The pane may receive the lines after the run has returned, so the test waits for the
        // last one. The check that follows then settles the order and the line break after each
        // line.
        QTRY_VERIFY(w.Terminal()->toPlainText().contains("Nalezeno: 1"));
        QVERIFY(w.Terminal()->toPlainText().contains("Faktura: FV001\nNalezeno: 1\n"));
        w.ClearAction()->trigger();
        QCOMPARE(w.Terminal()->toPlainText(), QString());
    }

    void clearEmptiesTheLogPane() {
        TForm1& w = StartWindow();
        w.Terminal()->appendPlainText("Nalezeno: 3");
        w.ClearAction()->trigger();
        QCOMPARE(w.Terminal()->toPlainText(), QString());
    }

    void refusedInputShowsTheErrorBoxAndTheWindowStaysUsable() {
        TForm1& w = StartWindow();
        int calls = 0;
        w.Page("OpravaVSFaktury")->SetHandler([&calls] {
            ++calls;
            ProjError("Prefix není zadaný");
        });
        SelectPage(w, 2);
        QString shown, title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        OnNextMessageBox([&](QMessageBox& box) {
            shown = box.text();
            title = box.windowTitle();
            icon = box.icon();
            // A failed compare in here marks the test as failed but returns only from the
            // callback, so the box can still be closed.
            QCOMPARE(box.buttons().size(), 1);
        });
        w.StartAction()->trigger();
        QCOMPARE(calls, 1);
        // The handler's message has no full stop; the box adds it by the rule that
        // errorBoxAppendsAFullStop checks.
        QCOMPARE(shown, QStringLiteral("Prefix není zadaný."));
        QCOMPARE(title, QStringLiteral("Money S3: Dávkovna"));
        QCOMPARE(icon, QMessageBox::Critical);
        QVERIFY(w.isEnabled());
        SelectPage(w, 0);
        QVERIFY(!w.StartAction()->isEnabled());
    }

    // A stop is added after a letter, a digit or a slash. Text ending in a full stop, a comma, a
    // bracket or a quotation mark stays as it is, and so does an empty text, which must not turn
    // into a lone stop.
    void errorBoxAppendsAFullStop_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Prefix není zadaný"
                                << "Prefix není zadaný.";
        QTest::newRow("digit") << "Rok (2007) není založen"
                               << "Rok (2007) není založen.";
        QTest::newRow("full stop") << "Hotovo."
                                   << "Hotovo.";
        QTest::newRow("bracket") << "Chyba (x)"
                                 << "Chyba (x)";
        QTest::newRow("comma") << "a,"
                               << "a,";
        QTest::newRow("slash") << "C:/data/"
                               << "C:/data/.";
        QTest::newRow("quote") << "Špatná číselná řada \"FV\""
                               << "Špatná číselná řada \"FV\"";
        QTest::newRow("empty") << ""
                               << "";
    }
    void errorBoxAppendsAFullStop() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ErrorBoxText(message), shown);
    }

    void lineBreaksAreEscaped_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("restored");
        // Only the pair CR LF is replaced, by a backslash and the letter n, which keeps a list of
        // several lines on one line of the settings file. A lone CR or LF passes unchanged in both
        // directions.
        QTest::newRow("CR LF") << QByteArray("FV001\r\nFV002") << QByteArray("FV001\\nFV002")
                               << QByteArray("FV001\r\nFV002");
        QTest::newRow("lone LF") << QByteArray("a\nb") << QByteArray("a\nb") << QByteArray("a\nb");
        QTest::newRow("lone CR") << QByteArray("a\rb") << QByteArray("a\rb") << QByteArray("a\rb");
        // A backslash is not escaped itself, so a typed backslash followed by n looks the same in
        // the file as a line break: "C:\new" is read back as "C:", a line break and "ew".
        QTest::newRow("typed backslash n")
            << QByteArray("C:\\new") << QByteArray("C:\\new") << QByteArray("C:\r\new");
    }
    void lineBreaksAreEscaped() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, restored);
        QCOMPARE(QByteArray::fromStdString(EscapeLineBreaks(text.toStdString())), stored);
        // Fed with the expected stored text and not with the result of the line above, so each
        // direction is checked on its own.
        QCOMPARE(QByteArray::fromStdString(UnescapeLineBreaks(stored.toStdString())), restored);
    }

    void dateEditReadsTheTypedDate_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("date");
        QTest::newRow("date") << "15.03.2024" << EncodeDate(2024, 3, 15);
        QTest::newRow("short") << "1.2.2025" << EncodeDate(2025, 2, 1);
        // 0.0 stands for "no date". Blanks, a day that does not exist such as 31.02.2024, and
        // plain words all give the same value as an empty edit, with no error raised.
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("blanks") << "   " << 0.0;
        QTest::newRow("no date") << "31.02.2024" << 0.0;
        QTest::newRow("text") << "zitra" << 0.0;
    }
    void dateEditReadsTheTypedDate() {
        QFETCH(QString, typed);
        QFETCH(double, date);
        TForm1& w = StartWindow();
        // The edit has to be on the visible page, or it could not take the focus that TypeInto
        // gives it.
        SelectPage(w, 5);
        auto* edit = Child<TDateEdit>(w, "VystaveniDobropisuDatum");
        TypeInto(edit, typed);
        QCOMPARE(edit->Date(), date);
        edit->SetDate(EncodeDate(2026, 12, 24));
        QCOMPARE(edit->text(), QStringLiteral("24.12.2026"));
    }

    void lookupButtonAnswersTheKeyboard() {
        // A free-standing edit: the page's own edit opens its lookup (tested with the page).
        TEllipsisEdit edit;
        edit.show();
        QSignalSpy clicked(&edit, &TEllipsisEdit::ButtonClicked);
        edit.setFocus();
        // Both keys, F4 and Alt+Down, must act as the button, each exactly once, which makes the
        // two signals counted below.
        QTest::keyClick(&edit, Qt::Key_F4);
        QTest::keyClick(&edit, Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(clicked.count(), 2);
    }

    void noSaveSectionGivesInfoAndTheDefaults() {
        WriteSettings("[Money]\nRootDirectory=/data\n");
        TForm1& w = StartWindow();
        QCOMPARE(w.PageControl()->currentIndex(), 0);
        QVERIFY(!w.StartAction()->isEnabled());
        QVERIFY(!w.StartTestAction()->isEnabled());
        QCOMPARE(Child<QDoubleSpinBox>(w, "KorekceFakturyLimit")->value(), 0.0);
        QCOMPARE(Child<QSpinBox>(w, "ZmenaZaznamuPocetPK")->value(), 1);
        QCOMPARE(Child<QSpinBox>(w, "ZmenaZaznamuPocetPoli")->value(), 3);
        // The column count follows ZmenaZaznamuPocetPoli, 3 by default, checked just above.
        QCOMPARE(Child<TRecordGrid>(w, "ZmenaZaznamuData")->columnCount(), 3);
        QCOMPARE(Child<TRecordGrid>(w, "ZmenaZaznamuData")->rowCount(), 5);
        QCOMPARE(Child<QLineEdit>(w, "VystaveniDobropisuDatum")->text(), QString());
        QVERIFY(!Child<QCheckBox>(w, "OpravaDobropisuPredkontace")->isChecked());
        // The defaults differ by page. These three start with Dobropisy ticked and Typ open for a
        // choice; the two pages further down start with Dobropisy clear, Faktury ticked and Typ
        // disabled.
        for (const char* page : {"OpravaFaktury", "KorekceFaktury", "ExportFaktur"}) {
            QVERIFY(Frame(page).Dobropisy()->isChecked());
            QVERIFY(Frame(page).Typ()->isEnabled());
            QCOMPARE(Frame(page).VSTo()->value(), 999999999);
        }
        QVERIFY(!Frame("OpravaVSFaktury").PrefixDeny()->isEnabled());
        QVERIFY(Frame("OpravaVSFaktury").PrefixAllow()->isEnabled());
        for (const char* page : {"VystaveniDobropisu", "VzajemneZapocty"}) {
            QVERIFY(!Frame(page).Dobropisy()->isChecked());
            QVERIFY(Frame(page).Faktury()->isChecked());
            QVERIFY(!Frame(page).Typ()->isEnabled());
        }
        // The third state of the box is its default. It is stored as 2, as the restart test shows.
        QCOMPARE(Frame("ExportFaktur").Neuhrazene()->checkState(), Qt::PartiallyChecked);
    }

    void inputsSurviveCloseAndRestart() {
        // The doubled backslash in the literal puts a backslash and an n into the file, not a line
        // break. The window has to turn them back into two lines.
        WriteSettings("[Save]\nVymazaniFakturFilter.SeznamDokladu=FV100\\nFV101\n");
        TForm1& w = StartWindow();
        QCOMPARE(Frame("VymazaniFaktur").SeznamDokladu()->toPlainText(),
                 QStringLiteral("FV100\nFV101"));

        SelectPage(w, 1);
        TypeInto(Child<QLineEdit>(w, "OpravaDobropisuPredkontaceTo"), "3Fv");
        ClickBox(Child<QCheckBox>(w, "OpravaDobropisuPredkontace"));
        SelectPage(w, 3);
        TypeInto(Child<QDoubleSpinBox>(w, "KorekceFakturyLimit"), "10,5");
        Frame("KorekceFaktury").Neuhrazene()->setCheckState(Qt::Unchecked);
        // The click clears the box, so the file must hold VSAll=0. It comes before the typing
        // because VSFrom belongs to the choice of a range instead of all.
        ClickBox(Frame("KorekceFaktury").VSAll());
        TypeInto(Frame("KorekceFaktury").VSFrom(), "100");
        SelectPage(w, 5);
        TypeInto(Child<QLineEdit>(w, "VystaveniDobropisuDatum"), "15.03.2024");
        SelectPage(w, 6);
        TypeInto(Child<QLineEdit>(w, "VzajemneZapoctyTypDokladu"), "ID=Interni doklad");
        SelectPage(w, 7);
        // The document list is on the filter's second tab. It has to be the open one, or the edit
        // could not take the focus for the typed text.
        Frame("ExportFaktur").PageControl()->setCurrentIndex(1);
        TypeInto(Frame("ExportFaktur").SeznamDokladu(), "FV001");
        QTest::keyClick(Frame("ExportFaktur").SeznamDokladu(), Qt::Key_Return);
        QTest::keyClicks(Frame("ExportFaktur").SeznamDokladu(), "FV002");
        Frame("ExportFaktur").Neuhrazene()->setCheckState(Qt::Checked);
        SelectPage(w, 8);
        QStringList many;
        // Pads the number with zeros to three digits, giving FV001 to FV021. A list of 21 lines is
        // too long to be stored, so the entry written at the start, FV100 and FV101, has to
        // survive the close.
        for (int i = 1; i <= 21; ++i) many << QStringLiteral("FV%1").arg(i, 3, 10, QChar(u'0'));
        Frame("VymazaniFaktur").SeznamDokladu()->setPlainText(many.join(u'\n'));
        SelectPage(w, 9);
        TypeInto(Child<QSpinBox>(w, "ZmenaZaznamuPocetPoli"), "5");
        TypeInto(Child<QSpinBox>(w, "ZmenaZaznamuPocetPK"), "2");
        // The last page selected is the one remembered, so the file must hold PageIdx=2 and the
        // next window must open there.
        SelectPage(w, 2);
        TypeInto(Frame("OpravaVSFaktury").PrefixAllow(), "FV");
        CloseWindow();

        const std::string file = ReadFile(iniPath_);
        QVERIFY(file.find("ExportFakturFilter.SeznamDokladu=FV001\\nFV002\n") != std::string::npos);
        QVERIFY(file.find("VymazaniFakturFilter.SeznamDokladu=FV100\\nFV101\n") !=
                std::string::npos);
        // FV021 occurs only in the list that is too long, so its absence shows that no part of
        // that list was written under any key. The positive checks around it make sure the file
        // was read at all.
        QVERIFY(file.find("FV021") == std::string::npos);
        QVERIFY(file.find("PageIdx=2\n") != std::string::npos);
        // Typed as 10,5 but stored with two decimals and the comma set in initTestCase.
        QVERIFY(file.find("KorekceFakturyLimit=10,50\n") != std::string::npos);
        // The check states are stored as numbers: 0 for unticked, 1 for ticked and 2 for the third
        // state.
        QVERIFY(file.find("ExportFakturFilter.Neuhrazene=1\n") != std::string::npos);
        QVERIFY(file.find("KorekceFakturyFilter.Neuhrazene=0\n") != std::string::npos);
        QVERIFY(file.find("OpravaFakturyFilter.Neuhrazene=2\n") == std::string::npos);
        // A box that nobody touched is written as well, with its default 2. The key carries the
        // prefix OpravaDobropisuFilter and not OpravaFakturyFilter; changing it would lose the
        // inputs users have stored.
        QVERIFY(file.find("OpravaDobropisuFilter.Neuhrazene=2\n") != std::string::npos);
        QVERIFY(file.find("OpravaDobropisuPredkontace=1\n") != std::string::npos);
        QVERIFY(file.find("KorekceFakturyFilter.VSAll=0\n") != std::string::npos);

        TForm1& again = StartWindow();
        QCOMPARE(again.PageControl()->currentIndex(), 2);
        QVERIFY(again.StartAction()->isEnabled());
        QCOMPARE(Frame("OpravaVSFaktury").PrefixAllow()->text(), QStringLiteral("FV"));
        QVERIFY(!Frame("OpravaVSFaktury").PrefixDeny()->isEnabled());
        QCOMPARE(Child<QLineEdit>(again, "OpravaDobropisuPredkontaceTo")->text(),
                 QStringLiteral("3Fv"));
        QVERIFY(Child<QCheckBox>(again, "OpravaDobropisuPredkontace")->isChecked());
        QCOMPARE(Child<QDoubleSpinBox>(again, "KorekceFakturyLimit")->value(), 10.5);
        QCOMPARE(Child<QLineEdit>(again, "VystaveniDobropisuDatum")->text(),
                 QStringLiteral("15.03.2024"));
        QCOMPARE(Child<QLineEdit>(again, "VzajemneZapoctyTypDokladu")->text(),
                 QStringLiteral("ID=Interni doklad"));
        QCOMPARE(Frame("ExportFaktur").SeznamDokladu()->toPlainText(),
                 QStringLiteral("FV001\nFV002"));
        // Exactly two blocks, so restoring the line break has added no empty line at the end.
        QCOMPARE(Frame("ExportFaktur").SeznamDokladu()->blockCount(), 2);
        QCOMPARE(Frame("VymazaniFaktur").SeznamDokladu()->toPlainText(),
                 QStringLiteral("FV100\nFV101"));
        QCOMPARE(Frame("ExportFaktur").Neuhrazene()->checkState(), Qt::Checked);
        QCOMPARE(Frame("KorekceFaktury").Neuhrazene()->checkState(), Qt::Unchecked);
        QVERIFY(!Frame("KorekceFaktury").VSAll()->isChecked());
        QVERIFY(Frame("KorekceFaktury").VSFrom()->isEnabled());
        QCOMPARE(Frame("KorekceFaktury").VSFrom()->value(), 100);
        // Restored spin edits shaped the grid as a user's change does.
        auto* grid = Child<TRecordGrid>(again, "ZmenaZaznamuData");
        QCOMPARE(grid->columnCount(), 5);
        // Two key fields colour columns 0 and 1 of the data rows, so column 1 has the key colour
        // and column 2 does not. Row 0 is the header row and is coloured up to the last of the
        // five columns.
        QCOMPARE(grid->item(1, 1)->background().color(), TRecordGrid::KeyColour());
        QVERIFY(grid->item(1, 2)->background().color() != TRecordGrid::KeyColour());
        QCOMPARE(grid->item(0, 4)->background().color(), TRecordGrid::HeaderColour());
    }

    void badStoredValuesLeaveTheControls() {
        // One bad value of each sort: a page index beyond the ten pages, text where a number
        // belongs, and the number 7 for a box that knows only 0 to 2. Apart from the page index,
        // each must leave the control at its default.
        WriteSettings(
            "[Save]\nPageIdx=12\nExportFakturFilter.Neuhrazene=abc\n"
            "ZmenaZaznamuPocetPK=x\nKorekceFakturyFilter.Neuhrazene=7\n");
        TForm1& w = StartWindow();
        // An index beyond the pages selects none: no page shows, no tab is checked.
        TPageControl* pages = w.PageControl();
        QCOMPARE(pages->currentIndex(), -1);
        for (int i = 0; i < pages->count(); ++i) {
            QVERIFY(!pages->widget(i)->isVisible());
            QVERIFY(!pages->TabButton(i)->isChecked());
        }
        QVERIFY(!w.StartAction()->isEnabled());
        QVERIFY(!w.StartTestAction()->isEnabled());
        // A click on a tab shows its page, also the one the stack held underneath.
        QTest::mouseClick(pages->TabButton(0), Qt::LeftButton);
        QCOMPARE(pages->currentIndex(), 0);
        QVERIFY(pages->widget(0)->isVisible());
        QTest::mouseClick(pages->TabButton(3), Qt::LeftButton);
        QVERIFY(pages->widget(3)->isVisible());
        // Page 3 has an operation, so the start command returns with the first valid page that
        // offers one.
        QVERIFY(w.StartAction()->isEnabled());
        QCOMPARE(Frame("ExportFaktur").Neuhrazene()->checkState(), Qt::PartiallyChecked);
        QCOMPARE(Frame("KorekceFaktury").Neuhrazene()->checkState(), Qt::PartiallyChecked);
        QCOMPARE(Child<QSpinBox>(w, "ZmenaZaznamuPocetPK")->value(), 1);
    }

    void pasteShapesTheRecordGrid_data() {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QStringList>("row0");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("keys");
        // The key count is set to 2 before the paste, but at least one column must remain that is
        // not a key. Two pasted columns therefore bring it down to 1, while the row with four
        // columns keeps 2.
        QTest::newRow("header and row") << "Doklad;Popis\r\nFV001;text\r\n"
                                        << QStringList{"Doklad", "Popis"} << 2 << 1;
        // One separator at the end of a line closes the last field and opens no new one, so "a;b;"
        // has two columns. In "a;;" only the final separator is dropped that way, which leaves "a"
        // and an empty field.
        QTest::newRow("trailing separator") << "a;b;\n" << QStringList{"a", "b"} << 2 << 1;
        QTest::newRow("empty last field") << "a;;" << QStringList{"a", ""} << 2 << 1;
        QTest::newRow("four columns")
            << "k1;k2;v1;v2\n1;2;3;4" << QStringList{"k1", "k2", "v1", "v2"} << 4 << 2;
    }
    void pasteShapesTheRecordGrid() {
        QFETCH(QString, clipboard);
        QFETCH(QStringList, row0);
        QFETCH(int, columns);
        QFETCH(int, keys);
        TForm1& w = StartWindow();
        SelectPage(w, 9);
        // Must come before the paste, since the paste is what adjusts this number to the new
        // column count.
        TypeInto(Child<QSpinBox>(w, "ZmenaZaznamuPocetPK"), "2");
        QApplication::clipboard()->setText(clipboard);
        QTest::mouseClick(Child<QPushButton>(w, "Button1"), Qt::LeftButton);
        auto* grid = Child<TRecordGrid>(w, "ZmenaZaznamuData");
        QCOMPARE(grid->columnCount(), columns);
        // The grid keeps its five rows although the pasted texts have only one or two lines.
        QCOMPARE(grid->rowCount(), 5);
        for (int c = 0; c < row0.size(); ++c) QCOMPARE(grid->Cell(0, c), row0[c]);
        QCOMPARE(Child<QSpinBox>(w, "ZmenaZaznamuPocetPoli")->value(), columns);
        QCOMPARE(Child<QSpinBox>(w, "ZmenaZaznamuPocetPK")->value(), keys);
        QCOMPARE(grid->item(1, keys - 1)->background().color(), TRecordGrid::KeyColour());
        // Column number keys is the first one that is not a key. It always exists, because keys
        // stays below the number of columns.
        QVERIFY(grid->item(1, keys)->background().color() != TRecordGrid::KeyColour());

        // In the row with the empty last field the copy starts with "a;" and a line break: the
        // separator stands between the two cells, the second of which is empty.
        QTest::mouseClick(Child<QPushButton>(w, "Button2"), Qt::LeftButton);
        // The copy is CSV: the cells between separators, no separator after the last one.
        QVERIFY(QApplication::clipboard()->text().startsWith(row0.join(u';') + "\r\n"));
        // Button3 brings the grid to two columns whatever the paste had made of it, and clears the
        // cells, the header row included.
        QTest::mouseClick(Child<QPushButton>(w, "Button3"), Qt::LeftButton);
        QCOMPARE(grid->columnCount(), 2);
        QCOMPARE(grid->Cell(0, 0), QString());
    }
};

// Creates the QApplication that widgets need and runs the slots of the class. The .moc file is
// included below because a class with Q_OBJECT defined in a .cpp file needs its generated code in
// the same file.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
