#include "app/Busy.h"

#include <QEvent>
#include <QWidget>

namespace {

bool IsUserInput(const QEvent& event) {
    switch (event.type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
    }
}

// Swallows the user's input for every object while it is installed on the application.
class TInputSwallower : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!IsUserInput(*event)) return QObject::eventFilter(watched, event);
        // An accepted override keeps the key from becoming a shortcut; the key itself is
        // swallowed next.
        if (event->type() == QEvent::ShortcutOverride) event->accept();
        return true;
    }
};

}  // namespace

TWindowWaitCursor::TWindowWaitCursor(QWidget* window) : FWindow(window) {
    if (const QCursor* current = QApplication::overrideCursor()) {
        FHadOverride = true;
        FOverride = current->shape();
        QApplication::restoreOverrideCursor();
    }
    if (FWindow) FWindow->setCursor(Qt::WaitCursor);
}

TWindowWaitCursor::~TWindowWaitCursor() {
    if (FWindow) FWindow->unsetCursor();
    if (FHadOverride) QApplication::setOverrideCursor(FOverride);
}

void DiscardQueuedInput() {
    // What arrives after this point is new input and works as usual.
    TInputSwallower swallower;
    qApp->installEventFilter(&swallower);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    qApp->removeEventFilter(&swallower);
}
