#pragma once
// Qt's own texts (the buttons of message and input boxes, the context menu of edit fields, the
// file dialogs) in the user's language: Qt ships them in English and translates them through
// its catalogues (qtbase_cs.qm for Czech, package qt6-translations-l10n on Debian), which
// nothing loads unless the program does. The program's own texts are Czech already.
//
// User-interface thread only, after the application object exists.

#include <QLocale>

class QCoreApplication;

// Installs Qt's catalogue for `locale` (from Qt's translation folder) on the application.
// Returns whether one was found; without it Qt's texts stay English.
bool InstallQtTranslations(QCoreApplication& application, const QLocale& locale);
