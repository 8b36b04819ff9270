#pragma once
// The page "Změna záznamů": changes rows of any table from CSV data pasted into a grid. Inputs:
// the table name, the year check box "Rok", the number of key columns and of columns (both
// spin edits steer the grid as soon as they change, restored values included), the commands
// "Vložit", "Kopírovat" and "Vyčistit" on the clipboard, and the grid.
// User-interface thread only.

#include "app/pages/TabPage.h"

class QAction;
class QCheckBox;
class QLineEdit;
class QSpinBox;
class TRecordGrid;

class TPageZmenaZaznamu : public TTabPage {
    Q_OBJECT
public:
    explicit TPageZmenaZaznamu(QWidget* parent = nullptr);

    TRecordGrid& Grid() const { return *FGrid; }

public slots:
    // "Vložit": the grid cleared, the clipboard's CSV text pasted (';' or a spreadsheet's
    // tabs, as its first line decides), the column count taken over and the key count kept
    // below it.
    void PasteFromClipboard();
    // "Kopírovat": the whole grid to the clipboard as CSV with ';'.
    void CopyToClipboard();
    // "Vyčistit": 2 empty columns, 5 rows.
    void ClearGrid();

private:
    QWidget* BuildPanel();
    QAction* NewCommand(const char* name, const QString& caption,
                        void (TPageZmenaZaznamu::*slot)());

    QLineEdit* FTabulka = nullptr;
    QCheckBox* FRok = nullptr;
    QSpinBox* FPocetPK = nullptr;
    QSpinBox* FPocetPoli = nullptr;
    TRecordGrid* FGrid = nullptr;
};
