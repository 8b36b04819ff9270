#pragma once
// The text grid of the page "Změna záznamů": CSV data pasted from a spreadsheet, row 0 holding
// the field names (light yellow), the data rows' key columns in aqua. Paste and copy take a
// separator character, both through the program's one CSV reader and writer, and the grid only
// ever gains rows and columns by a paste. An edit confirmed with Enter moves on to the
// next cell. User-interface thread only.

#include <QStringList>
#include <QTableWidget>

class TRecordGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TRecordGrid(QWidget* parent = nullptr);

    // Sets the number of columns; cells gained are empty.
    void SetColumnCount(int count);
    // Colours the data rows: columns below `keyColumns` aqua, the others the window colour.
    void ColourKeyColumns(int keyColumns);
    // 2 columns, 5 rows, every cell empty, key columns coloured anew.
    void Clear();

    // The text read as CSV (base/Csv.h: ';' or tab as the header line decides, quoted cells,
    // UTF-8): record n goes into row n from column 0. A text the reader refuses (a record with
    // another cell count than the header, a quote left open) raises EProjError naming the line
    // and column, before the grid changes.
    void PasteText(const QString& text);
    // Every row as one CSV record with the separator, quoted where needed, ended by CR LF.
    QString CopyText(QChar separator) const;

    QString Cell(int row, int column) const;
    void SetCell(int row, int column, const QString& text);
    // The cells of one column from row 0 down.
    QStringList Column(int column) const;

    static QColor HeaderColour() { return QColor(255, 255, 128); }
    static QColor KeyColour() { return QColor(0, 255, 255); }

protected:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void EnsureItems();
    void Recolour();
    void Grow(int rows, int columns);

    int FKeyColumns = 1;
};
