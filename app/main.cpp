// Start-up and shut-down of the window program, in this order: the settings file (before the
// toolkit), the application object, the regional settings, the data module, the main window,
// the event loop; then the settings written back and released, and only after that the window
// and the data module destroyed.

#include <QApplication>
#include <QLocale>
#include <memory>

#include "app/ErrorBox.h"
#include "app/MainForm.h"
#include "app/OperationRun.h"
#include "app/RegionalFromLocale.h"
#include "base/ApplicationError.h"
#include "base/AuxProj.h"
#include "base/CmdLine.h"
#include "ops/dm_MoneyS3.h"

int main(int argc, char** argv) {
    SetCmdLineParams(argc, argv);
    ProjIniStartup(argc > 0 ? argv[0] : "");

    QApplication application(argc, argv);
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
