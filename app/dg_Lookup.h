#pragma once
// TLookupDlg: the small modal dialog in which the user picks one Money S3 code (an agenda, a
// year, a warehouse, an order type, a number series, a document type) from a list.
//
// Choices travel as key-label lines ("key=label"): the caller fills ItemLines, puts the current
// key into SelectedKeys, runs exec() and, when it returns QDialog::Accepted, reads the chosen key
// back from SelectedKeys (empty when nothing was selected). Any other ending leaves SelectedKeys
// as the caller set it. The dialog shows the labels; a line whose text begins with SelectedKeys
// followed by '=' is pre-selected (the last such line when several do).
//
// Keyboard: arrows move, Enter confirms, Esc cancels, and typing jumps to the first item whose
// label begins with the typed text (letter case aside; a pause starts a new search).
// A double click on an item confirms it.
//
// User-interface thread only. Created by the caller without a parent and owned by it.

#include <QDialog>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

class TLookupDlg : public QDialog {
    Q_OBJECT
public:
    explicit TLookupDlg(QWidget* parent = nullptr);

    // The choices, one key-label line each, in display order.
    std::vector<std::string> ItemLines;
    // Before showing: the key to pre-select (may be empty). After an OK: the chosen key.
    std::string SelectedKeys;

    QListWidget* ListBox = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* Button2 = nullptr;

    // Confirming stores the key of the selected item in SelectedKeys first.
    void done(int result) override;

protected:
    // Fills the list from ItemLines and pre-selects SelectedKeys, each time the dialog shows.
    void showEvent(QShowEvent* event) override;

private:
    void FillList();
    void CenterOnScreen();
};
