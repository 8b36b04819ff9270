#pragma once
// A line edit with a trailing "…" button that asks for a lookup (the number series and the
// internal document type of the operation pages). The edit stays a plain QLineEdit, so its text
// is stored and restored like any other edit; the button only announces the click.
// User-interface thread only.

#include <QLineEdit>

class TEllipsisEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TEllipsisEdit(QWidget* parent = nullptr);

signals:
    // The button was pressed, or F4 / Alt+Down typed in the edit.
    void ButtonClicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
