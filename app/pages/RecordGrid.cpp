/*
 * Holds CSV data as editable text cells and colours the header row and key columns. The methods
 * that change the size create the missing items first and then recolour, because Recolour expects
 * an item in every cell. Pasting parses the whole text and then writes cell by cell through
 * SetCell, while copying and column reads go through Cell, which tolerates a missing item.
 */
#include "app/pages/RecordGrid.h"

#include <QHeaderView>
#include <algorithm>
#include <sstream>
#include <vector>

#include "base/Csv.h"

namespace {
constexpr int kClearedColumns = 2;
constexpr int kClearedRows = 5;

}  // namespace

TRecordGrid::TRecordGrid(QWidget* parent) : QTableWidget(5, 3, parent) {
    setObjectName(QStringLiteral("ZmenaZaznamuData"));
    // No numbered header row or column: row 0 holds the CSV header, and the cells start at the
    // grid's corner.
    verticalHeader()->hide();
    horizontalHeader()->hide();
    setColumnWidth(0, 100);
    setColumnWidth(1, 64);
    setColumnWidth(2, 64);
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // This order is required: Recolour uses each item without a null test.
    EnsureItems();
    Recolour();
}

void TRecordGrid::SetColumnCount(int count) {
    // Lowering the count discards the cells of the removed columns, and raising it again brings
    // back empty ones.
    setColumnCount(count);
    EnsureItems();
    Recolour();
}

void TRecordGrid::ColourKeyColumns(int keyColumns) {
    FKeyColumns = keyColumns;
    Recolour();
}

// The cells that survive the resize still hold their text, so they are emptied one by one.
// EnsureItems must come before that loop, which uses the items directly.
void TRecordGrid::Clear() {
    setColumnCount(kClearedColumns);
    setRowCount(kClearedRows);
    EnsureItems();
    Recolour();
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c) item(r, c)->setText(QString());
}

void TRecordGrid::PasteText(const QString& text) {
    // Read whole before the grid changes: a text the reader refuses leaves the grid as it was.
    const TCsvTable table = ReadCsvTable(text.toStdString());
    for (size_t r = 0; r < table.Rows.size(); ++r) {
        const std::vector<std::string>& cells = table.Rows[r];
        // Cells outside the pasted text keep their content, so a caller wanting nothing but the
        // new data clears the grid first.
        Grow(static_cast<int>(r) + 1, static_cast<int>(cells.size()));
        for (size_t c = 0; c < cells.size(); ++c)
            SetCell(static_cast<int>(r), static_cast<int>(c), QString::fromStdString(cells[c]));
    }
}

QString TRecordGrid::CopyText(QChar separator) const {
    std::ostringstream text;
    TCsvWriter writer(text, {.Separator = separator.toLatin1(), .LineEnd = "\r\n"});
    // One buffer serves all rows. Its fixed size gives every record the same cell count, so 5
    // empty rows of 3 columns still yield five records.
    std::vector<std::string> cells(static_cast<size_t>(columnCount()));
    for (int r = 0; r < rowCount(); ++r) {
        for (int c = 0; c < columnCount(); ++c)
            cells[static_cast<size_t>(c)] = Cell(r, c).toStdString();
        writer.WriteRow(cells);
    }
    return QString::fromStdString(text.str());
}

QString TRecordGrid::Cell(int row, int column) const {
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text() : QString();
}

void TRecordGrid::SetCell(int row, int column, const QString& text) {
    // A cell outside the grid enlarges it: row 6, column 3 in a 5 by 3 grid gives 7 rows and 4
    // columns.
    Grow(row + 1, column + 1);
    item(row, column)->setText(text);
}

QStringList TRecordGrid::Column(int column) const {
    QStringList cells;
    for (int r = 0; r < rowCount(); ++r) cells.append(Cell(r, column));
    return cells;
}

void TRecordGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Enter confirms the cell and goes on to the next one, as Tab does.
    if (hint == QAbstractItemDelegate::SubmitModelCache) hint = QAbstractItemDelegate::EditNextItem;
    QTableWidget::closeEditor(editor, hint);
}

// QTableWidget returns null for a cell that was never set. Existing items are kept with their
// text, and the table owns the new ones.
void TRecordGrid::EnsureItems() {
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            if (!item(r, c)) setItem(r, c, new QTableWidgetItem);
}

void TRecordGrid::Recolour() {
    const QColor window = palette().color(QPalette::Base);
    const QColor windowText = palette().color(QPalette::Text);
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c) {
            // The header wins over the key colour. With one key column, cell (0,0) is yellow,
            // (2,0) aqua and (2,1) has the window colour.
            const bool light = r == 0 || c < FKeyColumns;
            QTableWidgetItem* cell = item(r, c);
            cell->setBackground(r == 0 ? HeaderColour() : light ? KeyColour() : window);
            // Dark text on the light colours, also under a dark theme.
            cell->setForeground(light ? QColor(Qt::black) : windowText);
        }
}

void TRecordGrid::Grow(int rows, int columns) {
    if (rows <= rowCount() && columns <= columnCount()) return;
    // Taking the larger value per dimension means that growing one never shrinks the other: asking
    // a 5 by 3 grid for 2 rows and 6 columns gives 5 by 6.
    setRowCount(std::max(rows, rowCount()));
    setColumnCount(std::max(columns, columnCount()));
    EnsureItems();
    Recolour();
}
