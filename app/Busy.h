#pragma once
// What the window does around an operation of a start command. The operation runs on the
// user-interface thread to its end, so the window cannot answer meanwhile: the wait cursor says
// so, and the input the user gave meanwhile is dropped when it ends. A question asked inside
// the operation (a confirmation box) shows the normal cursor for as long as it asks. The
// cursor scopes restore the cursor on every path. User-interface thread only.

#include <QApplication>

class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

class TNormalCursor {
public:
    TNormalCursor() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
    ~TNormalCursor() { QApplication::restoreOverrideCursor(); }
    TNormalCursor(const TNormalCursor&) = delete;
    TNormalCursor& operator=(const TNormalCursor&) = delete;
};

// While a dialog of a run shows over the busy window (the progress dialog): the application's
// wait cursor gives way to one on `window` alone, so the window still says it is busy while
// the dialog shows its own cursor. Back as it was on every path.
class TWindowWaitCursor {
public:
    explicit TWindowWaitCursor(QWidget* window);
    ~TWindowWaitCursor();
    TWindowWaitCursor(const TWindowWaitCursor&) = delete;
    TWindowWaitCursor& operator=(const TWindowWaitCursor&) = delete;

private:
    QWidget* FWindow;
    bool FHadOverride = false;
    Qt::CursorShape FOverride = Qt::ArrowCursor;
};

// Delivers the clicks and keys that waited in the queues while the user-interface thread was
// busy, with nothing reacting to them (a second "&Test!" among them would otherwise start a
// second run). Other queued events are processed as usual.
void DiscardQueuedInput();
