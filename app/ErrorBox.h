#pragma once
// The application's error box: every exception that leaves a command handler of the window
// ends up here, shown with a stop icon, an OK button and the application title; the window
// stays usable. User-interface thread only.

#include <QString>
#include <functional>

class QWidget;

// The title of the application, also the error box's title.
QString ApplicationTitle();

// The message as the box shows it: a full stop appended when its last character comes after
// '.' in the character table (so "Prefix není zadaný" gets one, "(x)" and "a." do not).
QString ErrorBoxText(const QString& message);

// Shows the error box for the message (modal, returns when the user has pressed OK).
void ShowErrorBox(QWidget* parent, const QString& message);

// Runs a command; an exception leaving it is shown by the error box and goes no further.
void RunCommand(QWidget* parent, const std::function<void()>& command);
