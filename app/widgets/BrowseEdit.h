#pragma once
// A line edit with a trailing browse button that picks a folder or a file name in Qt's file
// dialog, starting where the edit's text points. The chosen path replaces the text; cancelling
// the dialog leaves it as it was. The edit stays a plain QLineEdit, so the text can be typed or
// pasted as well. F4 or Alt+Down in the edit opens the dialog too. User-interface thread only.

#include <QLineEdit>

class QAction;

class TBrowseEdit : public QLineEdit {
    Q_OBJECT
public:
    enum TBrowseKind { bkFolder, bkFile };

    // `filter` is the file dialog's name filter in Qt's form ("DB files (*.db);;All files (*.*)");
    // folders ignore it.
    explicit TBrowseEdit(TBrowseKind kind, QString filter = {}, QWidget* parent = nullptr);

    TBrowseKind Kind() const { return FKind; }
    QString Filter() const { return FFilter; }
    // The trailing button.
    QAction* BrowseButton() const { return FButton; }

public slots:
    // Opens the dialog; on a choice the edit's text becomes the chosen path.
    void Browse();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TBrowseKind FKind;
    QString FFilter;
    QAction* FButton = nullptr;
};
