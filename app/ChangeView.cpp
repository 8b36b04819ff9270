/*
 * Shows a change list through one vector of entry numbers: Filter fills it, Sort reorders it, and
 * data() looks each cell up through it when the view asks. A choice in a combo box goes by way of
 * ApplyFilter to SetFilter, while a header click reaches the model's sort() directly; both rebuild
 * the vector inside a model reset. Copying and saving both end in WriteChangeRows, which takes
 * entry numbers too, so the text leaving the dialog keeps the order on screen. The names offered
 * in the combo boxes are gathered once, when the model is built.
 */
#include "app/ChangeView.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <numeric>
#include <sstream>

#include "app/Busy.h"
#include "app/ErrorBox.h"
#include "app/widgets/CzechFileDialog.h"
#include "base/AuxProj.h"
#include "base/Csv.h"
#include "base/FailureText.h"
#include "ops/ChangeList.h"

namespace {

// Sits at index 0 of both filter boxes. ApplyFilter recognises it by that position, not by its
// text.
const QString kAll = QStringLiteral("(vše)");
// One width per column, in the list's column order. The last one gives way to the stretched last
// section.
constexpr int kColumnWidths[kChangeListColumnCount] = {90, 70, 130, 70, 110, 150, 150};

// The names a list uses, each once, sorted. The entries repeat a few names in long runs, so the
// last name found is tried first.
template <class TName>
std::vector<std::string> DistinctNames(const TChangeList& list, TName name) {
    // The views are compared across iterations, so the text they point at has to stay in place
    // until it is copied into strings below.
    std::vector<std::string_view> names;
    std::size_t last = 0;
    for (std::size_t i = 0; i < list.Size(); ++i) {
        const std::string_view text = name(list.At(i));
        if (last < names.size() && names[last] == text) continue;
        const auto found = std::find(names.begin(), names.end(), text);
        // Right for a new name as well: with two names known and a third one read, the distance is
        // 2, the very index push_back fills next. The end test must come before the push, which
        // may invalidate `found`.
        last = static_cast<std::size_t>(found - names.begin());
        if (found == names.end()) names.push_back(text);
    }
    std::vector<std::string> sorted(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// A cell read as a number when it is one as a table dump writes it: a sign, digits and one
// decimal mark (',' or '.').
bool ReadNumber(std::string_view text, double& number) {
    std::size_t at = text.starts_with('-') ? 1 : 0;
    // An empty text and a lone '-' stop here. On every false return `number` stays untouched.
    if (at == text.size()) return false;
    double value = 0;
    double scale = 0;  // 0 before the decimal mark, then the place of the next digit
    bool digits = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c >= '0' && c <= '9') {
            digits = true;
            if (scale == 0) {
                value = value * 10 + (c - '0');
            } else {
                value += (c - '0') * scale;
                scale /= 10;
            }
        } else if ((c == ',' || c == '.') && scale == 0 && digits) {
            // Only the first mark after a digit gets here: "-12,5" reads 12, then adds 5 * 0.1 and
            // ends as -12.5. A second mark finds scale set and makes the cell a text, so
            // "1.2.2024" is no number, and neither is ",5", which has no digit before the mark.
            scale = 0.1;
        } else {
            return false;
        }
    }
    if (!digits) return false;
    // The sign comes last because the loop builds the magnitude; fraction digits added to a
    // negative value would pull it towards zero.
    number = text.starts_with('-') ? -value : value;
    return true;
}

// Sort makes one key per shown row, so a cell is fetched and parsed once instead of in every
// comparison. Entry serves both as the tie-breaker and as the result written back.
struct TSortKey {
    std::string_view Text;
    double Number = 0;
    bool IsNumber = false;
    std::uint32_t Entry = 0;
};

// Numbers before texts, numbers by value, texts by their bytes (UTF-8: Czech letters after the
// plain ones).
int CompareKeys(const TSortKey& a, const TSortKey& b) {
    if (a.IsNumber != b.IsNumber) return a.IsNumber ? -1 : 1;
    // Equal values written differently fall through to the bytes: "1,5" comes before "1.5". The
    // result is therefore 0 only for cells with the same text.
    if (a.IsNumber && a.Number != b.Number) return a.Number < b.Number ? -1 : 1;
    return a.Text.compare(b.Text);
}

// For text handed to the base code, which takes std::string; QString converts to UTF-8 here.
std::string Utf8(const QString& text) {
    return text.toStdString();
}

}  // namespace

bool WriteChangeRows(std::ostream& out, const TChangeList& list,
                     std::span<const std::uint32_t> rows, bool header, char separator,
                     std::string_view lineEnd) {
    TCsvWriter writer(out, {.Separator = separator, .LineEnd = std::string(lineEnd)});
    // One set of strings serves all the rows, so their buffers can be reused from row to row.
    std::array<std::string, kChangeListColumnCount> cells;
    if (header) {
        for (int column = 0; column < kChangeListColumnCount; ++column)
            cells[column] = kChangeListColumns[column];
        writer.WriteRow(cells);
    }
    // Asking the writer before each row ends a long export at the first failure instead of
    // formatting the remaining rows for nothing.
    for (std::size_t i = 0; i < rows.size() && writer.Good(); ++i) {
        const TChangeEntry entry = list.At(rows[i]);
        for (int column = 0; column < kChangeListColumnCount; ++column)
            cells[column].assign(entry.Cell(column));
        writer.WriteRow(cells);
    }
    return writer.Good();
}

// ---- TChangeModel

TChangeModel::TChangeModel(const TChangeList& list, QObject* parent)
    : QAbstractTableModel(parent), FList(list) {
    FTables = DistinctNames(list, [](const TChangeEntry& entry) { return entry.Table; });
    FFields = DistinctNames(list, [](const TChangeEntry& entry) { return entry.Field; });
    // Both filter names are still empty and no column is chosen, so this shows the whole list in
    // its own order. No reset is needed, as no view can be attached yet.
    Filter();
}

// A valid parent is a cell, and the cells of a table have no children; Qt expects 0 for them here
// and in columnCount.
int TChangeModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TChangeModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kChangeListColumnCount;
}

// The row is a position on screen and goes through FRows to the entry number; the column is the
// list's own. Roles other than the displayed text get an empty value, which leaves the view its
// defaults.
QVariant TChangeModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const std::string_view cell =
        FList.At(FRows[static_cast<std::size_t>(index.row())]).Cell(index.column());
    return QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
}

QVariant TChangeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= kChangeListColumnCount)
        return {};
    return QString::fromUtf8(kChangeListColumns[section]);
}

void TChangeModel::sort(int column, Qt::SortOrder order) {
    // A million rows take about half a second.
    const TWaitCursor wait;
    // The reset makes the view drop its selection, which is held by row position and would
    // otherwise mark other entries after the reordering.
    beginResetModel();
    // A column past the end is treated like -1, so Sort needs only its test for a negative column
    // to guard the cell access.
    FSortColumn = column < kChangeListColumnCount ? column : -1;
    FSortOrder = order;
    Sort();
    endResetModel();
}

void TChangeModel::SetFilter(const std::string& table, const std::string& field) {
    beginResetModel();
    FTable = table;
    FField = field;
    Filter();
    // Filter has just rebuilt the rows in the list's order, so the column sorted by last has to be
    // applied again.
    Sort();
    endResetModel();
}

void TChangeModel::Filter() {
    FRows.clear();
    // Without a filter the rows are simply 0, 1, 2 and so on up to the last entry, with no entry
    // read.
    if (FTable.empty() && FField.empty()) {
        FRows.resize(FList.Size());
        std::iota(FRows.begin(), FRows.end(), 0U);
        return;
    }
    for (std::size_t i = 0; i < FList.Size(); ++i) {
        const TChangeEntry entry = FList.At(i);
        if ((FTable.empty() || entry.Table == FTable) && (FField.empty() || entry.Field == FField))
            FRows.push_back(static_cast<std::uint32_t>(i));
    }
}

void TChangeModel::Sort() {
    // The filter keeps the list's order, so the list's order is the entry numbers' order.
    if (FSortColumn < 0) {
        // Brings back the list's order without filtering again: 5, 2, 9 becomes 2, 5, 9.
        std::sort(FRows.begin(), FRows.end());
        return;
    }
    std::vector<TSortKey> keys(FRows.size());
    for (std::size_t i = 0; i < FRows.size(); ++i) {
        TSortKey& key = keys[i];
        key.Entry = FRows[i];
        key.Text = FList.At(key.Entry).Cell(FSortColumn);
        key.IsNumber = ReadNumber(key.Text, key.Number);
    }
    // Ties by the entry number: the order is the same on every sort, without a stable sort's
    // buffer.
    const bool descending = FSortOrder == Qt::DescendingOrder;
    // Descending turns round only the comparison of the cells, so texts then come before numbers.
    // Ties are not turned: entries 3 and 7 with the same cell stay 3, 7 in both directions.
    std::sort(keys.begin(), keys.end(), [descending](const TSortKey& a, const TSortKey& b) {
        const int order = CompareKeys(a, b);
        if (order != 0) return descending ? order > 0 : order < 0;
        return a.Entry < b.Entry;
    });
    for (std::size_t i = 0; i < keys.size(); ++i) FRows[i] = keys[i].Entry;
}

// ---- TChangeView

TChangeView::TChangeView(const TChangeList& list, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ChangeView"));
    setWindowTitle(QStringLiteral("Náhled změn"));
    setSizeGripEnabled(true);
    resize(960, 560);
    // Comes before the filter boxes, which are filled from the names it collects. The dialog owns
    // it as its parent.
    FModel = new TChangeModel(list, this);

    const auto filterBox = [this](const char* name, const std::vector<std::string>& names) {
        auto* box = new QComboBox(this);
        box->setObjectName(QLatin1String(name));
        box->addItem(kAll);
        for (const std::string& text : names) box->addItem(QString::fromStdString(text));
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // Connected only after the items are in: the first item added becomes the current one and
        // would signal, running ApplyFilter while the other box or the count label does not exist
        // yet.
        connect(box, &QComboBox::currentIndexChanged, this, &TChangeView::ApplyFilter);
        return box;
    };
    FTableFilter = filterBox("TableFilter", FModel->Tables());
    FFieldFilter = filterBox("FieldFilter", FModel->Fields());
    FCountLabel = new QLabel(this);
    FCountLabel->setObjectName(QStringLiteral("CountLabel"));

    auto* filters = new QHBoxLayout;
    const auto labelled = [this, filters](const QString& caption, QComboBox* box) {
        auto* label = new QLabel(caption, this);
        // The buddy makes the caption's Alt key move the focus to the box.
        label->setBuddy(box);
        filters->addWidget(label);
        filters->addWidget(box);
    };
    labelled(QStringLiteral("&Tabulka:"), FTableFilter);
    labelled(QStringLiteral("&Pole:"), FFieldFilter);
    filters->addStretch(1);
    filters->addWidget(FCountLabel);

    FTable = new QTableView(this);
    FTable->setObjectName(QStringLiteral("ChangeTable"));
    FTable->setModel(FModel);
    FTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTable->setWordWrap(false);
    // A million rows: every row as high as the font, nothing measured per row.
    QHeaderView* rows = FTable->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(fontMetrics().height() + 6);
    rows->hide();
    QHeaderView* columns = FTable->horizontalHeader();
    for (int column = 0; column < kChangeListColumnCount; ++column)
        columns->resizeSection(column, kColumnWidths[column]);
    columns->setStretchLastSection(true);
    // The header's click sorts by the model's own permutation; the list's order until then.
    columns->setSortIndicator(-1, Qt::AscendingOrder);
    // Switching sorting on sorts at once by the header's indicator, so the indicator has to be
    // cleared before this line for the list's order to survive.
    FTable->setSortingEnabled(true);
    // Lets eventFilter see the table's key presses before the table handles them.
    FTable->installEventFilter(this);

    FCopyButton = new QPushButton(QStringLiteral("&Kopírovat"), this);
    FCopyButton->setObjectName(QStringLiteral("CopyButton"));
    FCopyButton->setToolTip(QStringLiteral("Zkopíruje vybrané řádky do schránky (Ctrl+C)"));
    connect(FCopyButton, &QPushButton::clicked, this, &TChangeView::CopySelection);
    FSaveButton = new QPushButton(QStringLiteral("&Uložit jako CSV…"), this);
    FSaveButton->setObjectName(QStringLiteral("SaveButton"));
    FSaveButton->setToolTip(QStringLiteral("Uloží zobrazené řádky do souboru CSV"));
    connect(FSaveButton, &QPushButton::clicked, this, &TChangeView::Save);
    auto* close = new QPushButton(QStringLiteral("&Zavřít"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FCopyButton);
    buttons->addWidget(FSaveButton);
    buttons->addStretch(1);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    // The stretch gives the table all the extra height when the dialog grows.
    layout->addWidget(FTable, 1);
    layout->addLayout(buttons);
    // No box has signalled since it was connected, so the label and the save button get their
    // first state here.
    ShowCount();
}

void TChangeView::ApplyFilter() {
    const auto chosen = [](const QComboBox* box) {
        // Index 0 is the entry for everything and -1 means no choice; both become the empty name
        // that SetFilter takes as matching all.
        return box->currentIndex() <= 0 ? std::string() : Utf8(box->currentText());
    };
    FModel->SetFilter(chosen(FTableFilter), chosen(FFieldFilter));
    ShowCount();
}

void TChangeView::ShowCount() {
    const QLocale locale;
    const auto shown = static_cast<qint64>(FModel->Rows().size());
    const auto all = static_cast<qint64>(FModel->List().Size());
    // The short form is for an unfiltered list, and also for a filter that happens to match every
    // entry.
    FCountLabel->setText(shown == all ? QStringLiteral("Změn: %1").arg(locale.toString(all))
                                      : QStringLiteral("Zobrazeno %1 z %2 změn")
                                            .arg(locale.toString(shown), locale.toString(all)));
    // A filter pair that matches nothing leaves no rows to save.
    FSaveButton->setEnabled(shown > 0);
}

QString TChangeView::SelectedText() const {
    std::vector<std::uint32_t> rows;
    for (const QItemSelectionRange& range : FTable->selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(static_cast<std::uint32_t>(row));
    // The ranges come in the order of selecting, not of the rows: 5-6 picked before 2 has to
    // become 2, 5, 6. Removing duplicates relies on this sort, since unique drops only neighbours.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Turns screen rows into entry numbers, and only after the sort, which would otherwise put the
    // entries back into the list's order. With FRows 9, 4, 7 the screen rows 0 and 2 give 9 and 7.
    for (std::uint32_t& row : rows) row = FModel->Rows()[row];
    std::ostringstream text;
    WriteChangeRows(text, FModel->List(), rows, false, kCsvTab, "\r\n");
    return QString::fromStdString(text.str());
}

void TChangeView::CopySelection() {
    // Every row selected (Ctrl+A) of a year's run is a text of a hundred megabytes.
    const TWaitCursor wait;
    const QString text = SelectedText();
    // With nothing selected the clipboard keeps what it had.
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void TChangeView::SaveCsv(const QString& path) const {
    // The path in the file system's encoding, for opening; the messages show it in UTF-8 instead.
    const std::string file = QFile::encodeName(path).toStdString();
    // Binary mode keeps the line ends exactly as the writer puts them out; an existing file is
    // emptied first.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out)
        ProjError(PathFailureMessage("Soubor \"" + Utf8(path) + "\" nelze vytvořit", file, errno));
    const bool written =
        WriteChangeRows(out, FModel->List(), FModel->Rows(), true, kCsvSeparator, "\n");
    // Buffered text may reach the disk only now, so the stream is closed before its state is
    // tested; a failure here shows in `out`, not in `written`.
    out.close();
    if (!written || !out)
        ProjError(SystemFailureMessage("Soubor \"" + Utf8(path) + "\" nelze zapsat", errno));
}

void TChangeView::Save() {
    TCzechFileDialog dialog(this, QStringLiteral("Uložit změny jako CSV"));
    dialog.UseForSaving(QStringLiteral("csv"));
    dialog.setNameFilter(QStringLiteral("Soubory CSV (*.csv);;Všechny soubory (*)"));
    dialog.selectFile(QStringLiteral("zmeny.csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().front();
    // RunCommand shows what SaveCsv throws instead of letting it pass into the event loop. It runs
    // the command before returning, so capturing the local path by reference is sound.
    RunCommand(this, [this, &path] { SaveCsv(path); });
}

bool TChangeView::eventFilter(QObject* watched, QEvent* event) {
    // Ctrl+C copies whole rows, not the one cell the table would copy.
    if (watched == FTable && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        CopySelection();
        // Reporting the key as handled keeps the table from running its own copy afterwards and
        // replacing the clipboard text.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
