// Start-up and shut-down of the window program, in this order: the settings file (before the
// toolkit), the application object, Qt's own texts in the user's language, the regional
// settings, the data module, the main window, the event loop; then the settings written back
// and released, and only after that the window and the data module destroyed.
//
// --help and --version answer on standard output before anything else starts, so that they
// work without a display (the manual page is made from them).

#include <QApplication>
#include <QLocale>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/ErrorBox.h"
#include "app/MainForm.h"
#include "app/OperationRun.h"
#include "app/RegionalFromLocale.h"
#include "app/Translations.h"
#include "app/Version.h"
#include "base/ApplicationError.h"
#include "base/AuxProj.h"
#include "base/CmdLine.h"
#include "ops/dm_MoneyS3.h"

namespace {

constexpr const char* kHelp =
    "Money S3: Dávkovna – hromadné operace s fakturami účetního systému Money S3 (okno)\n"
    "\n"
    "Použití: davkovna [/I:SOUBOR]\n"
    "\n"
    "Volby:\n"
    "  /I:SOUBOR, -I:SOUBOR  soubor nastavení; jinak davkovna.ini vedle programu. Okno jej\n"
    "                        čte při spuštění a zapisuje při ukončení (chybějící vytvoří).\n"
    "  --help                vypíše tuto nápovědu\n"
    "  --version             vypíše verzi\n"
    "\n"
    "Datový adresář Money S3, agenda a rok se volí v okně v Nastavení. Tytéž operace bez\n"
    "okna nabízí davkovna-cli (davkovna-cli --help).\n";

// --help or --version anywhere on the command line: the answer, and true.
bool AnswerInfoRequest(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("davkovna %s\n", kDavkovnaVersion);
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (AnswerInfoRequest(argc, argv))
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    SetCmdLineParams(argc, argv);
    ProjIniStartup(argc > 0 ? argv[0] : "");

    QApplication application(argc, argv);
    InstallQtTranslations(application, QLocale::system());
    SetRegional(RegionalFromLocale(QLocale::system()));

    auto dataModule = std::make_unique<TMoneyS3DM>();
    MoneyS3DM = dataModule.get();
    auto window = std::make_unique<TForm1>(*dataModule);
    // Errors that cannot travel on (raised while a destructor cleans up) reach the user too.
    // They may come from the worker of a run: the box is shown by the window thread.
    SetApplicationExceptionHandler([&window](const std::exception& error) {
        const QString message = QString::fromUtf8(error.what());
        RunOnWindowThread([&window, &message] { ShowErrorBox(window.get(), message); });
    });
    window->show();
    const int result = application.exec();
    SetApplicationExceptionHandler(nullptr);

    // The window stored its inputs when it closed; now the settings go to disk, and nothing
    // after this point touches them.
    ProjIniShutdown();
    window.reset();
    MoneyS3DM = nullptr;
    dataModule.reset();
    return result;
}
