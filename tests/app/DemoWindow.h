#pragma once
// The main window over a demo data tree, as the page tests drive it: the regional settings of a
// Czech user and a settings file that names the tree's agenda NOVAK and its year 2026.

#include <QFile>
#include <QLocale>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/MainForm.h"
#include "base/AuxProj.h"
#include "base/CmdLine.h"
#include "base/Regional.h"
#include "demo/DemoData.h"
#include "ops/dm_MoneyS3.h"

// Writes the tree (`invoices` issued invoices a year) and the settings file into `folder` and
// opens the settings; returns the tree's root.
inline std::string PrepareDemoData(const QTemporaryDir& folder, const char* program, int invoices) {
    SetCmdLineParams({program});
    SetRegional({',', "dd.MM.yyyy"});
    // The window's edits follow the same regional settings as the core.
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));
    const std::string root = folder.filePath("Money").toStdString();
    TDemoOptions options;
    options.InvoicesPerYear = invoices;
    CreateDemoTree(root, options);
    const QString ini = folder.filePath("davkovna.ini");
    QFile file(ini);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + ini.toStdString());
    file.write(QStringLiteral("[Money]\nRootDirectory=%1\nAgenda=NOVAK=Novák stavby s.r.o.\n"
                              "Rok=2026=2026\n")
                   .arg(QString::fromStdString(root))
                   .toUtf8());
    file.close();
    OpenProjIniFile(ini.toStdString(), true);
    return root;
}

// The data module and the window, shown, as the program starts them.
inline void OpenDemoWindow(std::unique_ptr<TMoneyS3DM>& dm, std::unique_ptr<TForm1>& window) {
    dm = std::make_unique<TMoneyS3DM>();
    MoneyS3DM = dm.get();
    window = std::make_unique<TForm1>(*dm);
    window->show();
}

inline void CloseDemoWindow(std::unique_ptr<TMoneyS3DM>& dm, std::unique_ptr<TForm1>& window) {
    window.reset();
    MoneyS3DM = nullptr;
    dm.reset();
    ProjIniFile.reset();
}
