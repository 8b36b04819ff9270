/*
 * Announces a wish for a lookup and does nothing else about it: the trailing button and the keys
 * F4 and Alt+Down emit the same ButtonClicked, and whoever is connected decides what happens to
 * the text.
 */
#include "app/widgets/EllipsisEdit.h"

#include <QAction>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>

namespace {
// No theme icon means "more"; three dots drawn in the text colour read the same everywhere.
QIcon EllipsisIcon(const QPalette& palette) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.color(QPalette::Text));
    // The dots' centres lie at x 7, 16 and 25, so with a radius of 2.6 the last one ends at 27.6,
    // within the 32-pixel square.
    for (int i = 0; i < 3; ++i) painter.drawEllipse(QPointF(7.0 + 9.0 * i, 22.0), 2.6, 2.6);
    return QIcon(pixmap);
}
}  // namespace

TEllipsisEdit::TEllipsisEdit(QWidget* parent) : QLineEdit(parent) {
    QAction* button = addAction(EllipsisIcon(palette()), QLineEdit::TrailingPosition);
    button->setToolTip(QStringLiteral("…"));
    connect(button, &QAction::triggered, this, &TEllipsisEdit::ButtonClicked);
}

void TEllipsisEdit::keyPressEvent(QKeyEvent* event) {
    const bool altDown = event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier);
    if (event->key() == Qt::Key_F4 || altDown) {
        emit ButtonClicked();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
