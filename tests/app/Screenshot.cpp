// davkovna_screenshot <out.png> [page index | confirm | menu]: writes the demo data tree and a
// settings file that chooses its main agenda into a temporary folder, starts the main window
// on them as the program does (settings, Qt's texts in the user's language, regional settings,
// data module, window), waits until it is on the screen and saves a picture of it. Run under
// Xvfb for the documentation's screenshot, and with LANG=cs_CZ.UTF-8 to check that nothing
// shows in English:
//  - "confirm": the confirmation box of a real deletion (page Vymazání faktur, "&Start!");
//  - "menu": the context menu of an edit field (the first line edit of the active page);
//  - "changes": "Náhled změn" after a test run of the page Zaokrouhlení faktur.

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/ChangeView.h"
#include "app/MainForm.h"
#include "app/RegionalFromLocale.h"
#include "app/Translations.h"
#include "app/pages/TabPage.h"
#include "app/widgets/PageControl.h"
#include "base/AuxProj.h"
#include "base/CmdLine.h"
#include "demo/DemoData.h"
#include "ops/dm_MoneyS3.h"

namespace {
// The settings as the settings dialog leaves them after choosing the demo's main agenda.
void WriteSettings(const QString& iniPath, const QString& root) {
    const TDemoAgenda& agenda = DemoAgendas().front();
    OpenProjIniFile(iniPath.toStdString(), true);
    ProjIniFile->WriteString("Money", "RootDirectory", root.toStdString());
    ProjIniFile->WriteString("Money", "Agenda", agenda.Key + "=" + agenda.Company);
    ProjIniFile->WriteString("Money", "Rok", "2026=2026");
    ProjIniFile->UpdateFile();
}
// The confirmation box of a real deletion, saved while it is open, then cancelled.
bool SaveConfirmationBox(TForm1& window, const QString& file) {
    TPageControl* pages = window.PageControl();
    for (int i = 0; i < pages->count(); ++i)
        if (pages->widget(i)->objectName() == QStringLiteral("VymazaniFaktur"))
            pages->setCurrentIndex(i);
    bool saved = false;
    QTimer::singleShot(500, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) return;
        saved = box->grab().save(file);
        QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
    });
    window.StartAction()->trigger();
    return saved;
}

// The context menu of the first edit field of the active page, saved while it is open.
bool SaveEditMenu(TForm1& window, const QString& file) {
    QLineEdit* edit = window.PageControl()->currentWidget()->findChild<QLineEdit*>();
    if (!edit) return false;
    edit->setText(QStringLiteral("FV2026"));
    edit->setFocus();
    edit->selectAll();
    std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
    menu->popup(edit->mapToGlobal(QPoint(10, 10)));
    if (!QTest::qWaitForWindowExposed(menu.get())) return false;
    QTest::qWait(200);
    return menu->grab().save(file);
}

// "Náhled změn" as "Změny…" opens it after a test run of the rounding.
bool SaveChangeView(TForm1& window, const QString& file) {
    TTabPage* page = window.Page(QStringLiteral("ZaokrouhleniFaktur"));
    window.PageControl()->setCurrentIndex(window.PageControl()->indexOf(page));
    // A limit under which the demo has remainders to round.
    if (auto* limit = window.findChild<QDoubleSpinBox*>(QStringLiteral("ZaokrouhleniFakturyLimit")))
        limit->setValue(10);
    window.StartTestAction()->trigger();
    window.ChangesButton()->click();
    auto* view = window.findChild<TChangeView*>();
    if (!view || !QTest::qWaitForWindowExposed(view)) return false;
    QTest::qWait(300);
    return view->grab().save(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s out.png [page index]\n", argv[0]);
        return 2;
    }
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("MoneyS3"));
    TDemoOptions options;
    options.InvoicesPerYear = 50;
    CreateDemoTree(root.toStdString(), options);
    SetCmdLineParams({argv[0]});
    WriteSettings(dir.filePath(QStringLiteral("davkovna.ini")), root);

    QApplication application(argc, argv);
    InstallQtTranslations(application, QLocale::system());
    SetRegional(RegionalFromLocale(QLocale::system()));
    TMoneyS3DM dataModule;
    TForm1 window(dataModule);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    const QString file = QString::fromLocal8Bit(argv[1]);
    const QString mode = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    bool saved = false;
    if (mode == QStringLiteral("confirm")) {
        saved = SaveConfirmationBox(window, file);
    } else if (mode == QStringLiteral("changes")) {
        saved = SaveChangeView(window, file);
    } else {
        if (mode == QStringLiteral("menu"))
            window.PageControl()->setCurrentIndex(1);
        else if (!mode.isEmpty())
            window.PageControl()->setCurrentIndex(mode.toInt());
        QTest::qWait(300);
        saved =
            mode == QStringLiteral("menu") ? SaveEditMenu(window, file) : window.grab().save(file);
    }
    ProjIniFile.reset();
    return saved ? 0 : 1;
}
