#pragma once
// A date edit with a calendar button, as the operation pages use for an accounting date. The
// edit may be empty: an empty edit, or text that is no date, gives the date 0, which the pages
// read as "no date entered". Dates show in the regional short date form with four-digit years.
// The calendar opens as a small modal dialog titled "Datum" with Saturday and Sunday marked.
// User-interface thread only.

#include <QLineEdit>

#include "base/DateTime.h"

class QCalendarWidget;

class TDateEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDateEdit(QWidget* parent = nullptr);

    // 0 when the edit is empty or its text is not a date.
    TDateTime Date() const;
    // 0 empties the edit.
    void SetDate(TDateTime value);

    // The regional short date pattern with the year widened to four digits.
    static std::string DisplayPattern();

public slots:
    // Opens the calendar on the edit's date (today when it has none).
    void ShowCalendar();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
