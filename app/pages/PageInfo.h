#pragma once
// The first page: what the tool is for and the warning to try everything on a test database first.
// It has no operation, so the start commands stay disabled on it. Its one button, "Vrátit poslední
// běh", undoes the newest real run recorded in the agenda's run journal after the user has
// confirmed that run's description (a command of its own here, so that the menu keeps only the
// operations). The undo runs as an operation does (TTabPage::RunLong): on the worker, with the
// progress dialog and its "Přerušit"; a stopped undo goes on at the next press. User-interface
// thread only.

#include "app/pages/TabPage.h"

class TPageInfo : public TTabPage {
    Q_OBJECT
public:
    explicit TPageInfo(QWidget* parent = nullptr);

private:
    void UndoLastRun();
};
