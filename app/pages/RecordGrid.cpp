#include "app/pages/RecordGrid.h"

#include <QHeaderView>
#include <QRegularExpression>
#include <algorithm>
#include <vector>

#include "ops/ZmenaZaznamu.h"

namespace {
constexpr int kClearedColumns = 2;
constexpr int kClearedRows = 5;

// The fields of one pasted line, cut as the command line cuts a data file's lines.
QStringList SplitLine(const QString& line, QChar separator) {
    QStringList fields;
    for (const std::string& field : SplitCsvFields(line.toStdString(), separator.toLatin1()))
        fields.append(QString::fromStdString(field));
    return fields;
}

// Lines as a text list splits them: CR LF, LF or CR end a line; a final line break adds none.
QStringList SplitLines(const QString& text) {
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}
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
    EnsureItems();
    Recolour();
}

void TRecordGrid::SetColumnCount(int count) {
    setColumnCount(count);
    EnsureItems();
    Recolour();
}

void TRecordGrid::ColourKeyColumns(int keyColumns) {
    FKeyColumns = keyColumns;
    Recolour();
}

void TRecordGrid::Clear() {
    setColumnCount(kClearedColumns);
    setRowCount(kClearedRows);
    EnsureItems();
    Recolour();
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c) item(r, c)->setText(QString());
}

void TRecordGrid::PasteText(const QString& text, QChar separator) {
    const QStringList lines = SplitLines(text);
    std::vector<QStringList> rows;
    rows.reserve(static_cast<size_t>(lines.size()));
    qsizetype columns = 0;
    for (const QString& line : lines) {
        rows.push_back(SplitLine(line, separator));
        columns = std::max(columns, rows.back().size());
    }
    // Every row gets a cell in every column: refused before the grid grows when that would be
    // far more cells than the text has characters.
    CheckCsvCells(rows.size(), static_cast<size_t>(columns), static_cast<size_t>(text.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        Grow(static_cast<int>(r) + 1, static_cast<int>(rows[r].size()));
        for (int c = 0; c < rows[r].size(); ++c) SetCell(static_cast<int>(r), c, rows[r][c]);
    }
}

QString TRecordGrid::CopyText(QChar separator) const {
    QString text;
    for (int r = 0; r < rowCount(); ++r) {
        for (int c = 0; c < columnCount(); ++c) text += Cell(r, c) + separator;
        text += QStringLiteral("\r\n");
    }
    return text;
}

QString TRecordGrid::Cell(int row, int column) const {
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text() : QString();
}

void TRecordGrid::SetCell(int row, int column, const QString& text) {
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
            const bool light = r == 0 || c < FKeyColumns;
            QTableWidgetItem* cell = item(r, c);
            cell->setBackground(r == 0 ? HeaderColour() : light ? KeyColour() : window);
            // Dark text on the light colours, also under a dark theme.
            cell->setForeground(light ? QColor(Qt::black) : windowText);
        }
}

void TRecordGrid::Grow(int rows, int columns) {
    if (rows <= rowCount() && columns <= columnCount()) return;
    setRowCount(std::max(rows, rowCount()));
    setColumnCount(std::max(columns, columnCount()));
    EnsureItems();
    Recolour();
}
