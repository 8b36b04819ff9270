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
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "app/ErrorBox.h"
#include "app/MainForm.h"
#include "app/OperationRun.h"
#include "app/RegionalFromLocale.h"
#include "app/Translations.h"
#include "app/Version.h"
#include "base/ApplicationError.h"
#include "base/AuxProj.h"
#include "base/CmdLine.h"
#include "base/FailureText.h"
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

// The first argument that is neither the settings switch with a file name nor --help, -h or
// --version; null when there is none. The window takes no other arguments (Qt's own options
// included), and one it does not know is a mistake the user should hear of.
const char* RefusedArgument(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool settings = IsSettingsSwitch(arg) && arg.size() > 3;
        const bool info = arg == "--help" || arg == "-h" || arg == "--version";
        if (!settings && !info) return argv[i];
    }
    return nullptr;
}

// Qt aborts with its own English text when its platform has no display to connect to; a
// program started from a text console hears why in Czech instead. A platform chosen through
// QT_QPA_PLATFORM other than the two that need a display (offscreen, vnc, ...) is left to Qt.
bool DisplayMissing() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string chosen = platform ? platform : "";
    if (!chosen.empty() && chosen.rfind("xcb", 0) != 0 && chosen.rfind("wayland", 0) != 0)
        return false;
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return !set("DISPLAY") && !set("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* refused = RefusedArgument(argc, argv)) {
        const std::string arg = refused;
        std::fprintf(
            stderr, "davkovna: %s\n\n%s",
            IsSettingsSwitch(arg) ? kSettingsSwitchWithoutFile : ("Neznámá volba " + arg).c_str(),
            kHelp);
        return 2;
    }
    if (AnswerInfoRequest(argc, argv))
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    if (DisplayMissing()) {
        std::fprintf(stderr, "davkovna: %s\n", NoDisplayMessage().c_str());
        return 1;
    }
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
        const QString message = QString::fromUtf8(UserMessage(error));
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
