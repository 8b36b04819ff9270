#include "app/ErrorBox.h"

#include <QMessageBox>
#include <exception>

#include "base/FailureText.h"

QString ApplicationTitle() {
    return QStringLiteral("Money S3: Dávkovna");
}

QString ErrorBoxText(const QString& message) {
    if (message.isEmpty()) return message;
    // Compare whole characters, not UTF-16 halves: a trailing letter outside the basic plane
    // still counts as coming after '.'.
    const QList<uint> characters = message.right(2).toUcs4();
    if (characters.last() > u'.') return message + u'.';
    return message;
}

void ShowErrorBox(QWidget* parent, const QString& message) {
    QMessageBox::critical(parent, ApplicationTitle(), ErrorBoxText(message), QMessageBox::Ok);
}

void RunCommand(QWidget* parent, const std::function<void()>& command) {
    // The one place where exceptions from the handlers stop: they must not unwind through Qt's
    // event loop, and the user reads them here.
    try {
        command();
    } catch (const std::exception& e) {
        ShowErrorBox(parent, QString::fromUtf8(UserMessage(e)));
    }
}
