/*
 * Keeps the date only as the edit's text: Date parses it on each call and SetDate formats it, so
 * typed and picked dates take the same path. The button, F4 and Alt+Down all lead to ShowCalendar,
 * which reads Date for the starting day and hands the chosen day to SetDate.
 */
#include "app/widgets/DateEdit.h"

#include <QAction>
#include <QCalendarWidget>
#include <QDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include "base/Regional.h"

namespace {
QIcon CalendarIcon(const QPalette& palette) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const QColor ink = palette.color(QPalette::Text);
    painter.setPen(QPen(ink, 2));
    painter.drawRect(5, 8, 22, 19);
    painter.fillRect(5, 8, 22, 5, ink);
    // Two rows of three day marks: their left edges fall at 9, 15 and 21 and their tops at 16 and
    // 21, inside the frame and below its filled header.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col) painter.fillRect(9 + col * 6, 16 + row * 5, 3, 3, ink);
    return QIcon(pixmap);
}

QDate ToQDate(TDateTime value) {
    const TCalendarDate d = DecodeDate(value);
    return QDate(d.Year, d.Month, d.Day);
}

void MarkWeekend(QCalendarWidget& calendar) {
    QTextCharFormat weekend;
    weekend.setForeground(Qt::red);
    calendar.setWeekdayTextFormat(Qt::Saturday, weekend);
    calendar.setWeekdayTextFormat(Qt::Sunday, weekend);
}
}  // namespace

TDateEdit::TDateEdit(QWidget* parent) : QLineEdit(parent) {
    QAction* button = addAction(CalendarIcon(palette()), QLineEdit::TrailingPosition);
    button->setToolTip(QStringLiteral("Datum"));
    connect(button, &QAction::triggered, this, &TDateEdit::ShowCalendar);
}

std::string TDateEdit::DisplayPattern() {
    std::string pattern = Regional().ShortDateFormat;
    // The four-digit form is tested first, as a search for "yy" would also match inside "yyyy" and
    // widen it again. So "d.M.yy" becomes "d.M.yyyy", and a pattern with neither form gives way to
    // a fixed one.
    if (pattern.find("yyyy") == std::string::npos) {
        const auto at = pattern.find("yy");
        if (at == std::string::npos) return "dd.MM.yyyy";
        pattern.replace(at, 2, "yyyy");
    }
    return pattern;
}

TDateTime TDateEdit::Date() const {
    TDateTime value = 0;
    if (!TryStrToDate(text().trimmed().toStdString(), value)) return 0;
    return DateOf(value);
}

void TDateEdit::SetDate(TDateTime value) {
    // 0 stands for "no date", so it is written as empty text and never formatted as a day.
    setText(value == 0 ? QString() : QString::fromStdString(FormatDate(value, DisplayPattern())));
}

void TDateEdit::ShowCalendar() {
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Datum"));
    auto* calendar = new QCalendarWidget(&dialog);
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setGridVisible(true);
    MarkWeekend(*calendar);
    const TDateTime current = Date();
    calendar->setSelectedDate(current == 0 ? QDate::currentDate() : ToQDate(current));
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(calendar);
    // A click or Enter on a day takes it, as a date pop-up does.
    connect(calendar, &QCalendarWidget::clicked, &dialog, &QDialog::accept);
    connect(calendar, &QCalendarWidget::activated, &dialog, &QDialog::accept);
    // Closing the dialog in any other way leaves the text untouched, even if another day was
    // highlighted meanwhile.
    if (dialog.exec() != QDialog::Accepted) return;
    const QDate chosen = calendar->selectedDate();
    SetDate(EncodeDate(chosen.year(), chosen.month(), chosen.day()));
}

void TDateEdit::keyPressEvent(QKeyEvent* event) {
    const bool altDown = event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier);
    if (event->key() == Qt::Key_F4 || altDown) {
        ShowCalendar();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
