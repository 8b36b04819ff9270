#pragma once
// Qt's own file dialog (not the desktop's) with every text it shows in Czech: the labels, the
// buttons and the type column of its list, which Qt's own icon provider names in English
// ("Folder", "txt File") whatever the language of the translations. The window's file pickers
// all use it, so that they look and read alike. User-interface thread only.

#include <QFileDialog>
#include <QFileIconProvider>

class TCzechFileDialog : public QFileDialog {
    Q_OBJECT
public:
    // The labels of an open dialog ("Hledat v:", "Název souboru:", "Vybrat", "Zrušit"); a save
    // dialog (setAcceptMode(AcceptSave)) calls UseForSaving for its own.
    TCzechFileDialog(QWidget* parent, const QString& title);
    // Accept button "Uložit", a file name that need not exist, and `suffix` added to a name
    // typed without one.
    void UseForSaving(const QString& suffix);

private:
    class TCzechIconProvider : public QFileIconProvider {
    public:
        QString type(const QFileInfo& info) const override;
    };
    // Declared here, so destroyed before the dialog's own parts stop using it.
    TCzechIconProvider FIcons;
};
