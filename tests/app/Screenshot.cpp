// davkovna_screenshot <settings.ini> <out.png> [page index]: starts the main window as the
// program does (settings, regional settings, data module, window), waits until it is on the
// screen, and saves a picture of it. Run under Xvfb for the documentation's screenshot.

#include <QApplication>
#include <QLocale>
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>
#include <cstdio>

#include "app/MainForm.h"
#include "app/RegionalFromLocale.h"
#include "base/AuxProj.h"
#include "base/CmdLine.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s settings.ini out.png [page]\n", argv[0]);
        return 2;
    }
    SetCmdLineParams({argv[0]});
    OpenProjIniFile(argv[1], true);
    QApplication application(argc, argv);
    SetRegional(RegionalFromLocale(QLocale::system()));
    TForm1 window(nullptr);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    if (argc > 3) window.PageControl()->setCurrentIndex(std::atoi(argv[3]));
    QTest::qWait(300);
    const bool saved = window.grab().save(QString::fromLocal8Bit(argv[2]));
    ProjIniFile.reset();
    return saved ? 0 : 1;
}
