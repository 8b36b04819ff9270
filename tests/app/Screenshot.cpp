// davkovna_screenshot <out.png> [page index]: writes the demo data tree and a settings file
// that chooses its main agenda into a temporary folder, starts the main window on them as the
// program does (settings, regional settings, data module, window), waits until it is on the
// screen and saves a picture of it. Run under Xvfb for the documentation's screenshot.

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QPixmap>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <cstdlib>

#include "app/MainForm.h"
#include "app/RegionalFromLocale.h"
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
    SetRegional(RegionalFromLocale(QLocale::system()));
    TMoneyS3DM dataModule;
    TForm1 window(dataModule);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    if (argc > 2) window.PageControl()->setCurrentIndex(std::atoi(argv[2]));
    QTest::qWait(300);
    const bool saved = window.grab().save(QString::fromLocal8Bit(argv[1]));
    ProjIniFile.reset();
    return saved ? 0 : 1;
}
