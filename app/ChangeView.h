#pragma once
// "Náhled změn": the change list of the window's last run (ops/ChangeList.h) as a table the user
// checks before a real run: filtered by table and by field, sorted by a click on a column's
// header, the selected rows copied to the clipboard as a spreadsheet pastes them, the rows shown
// saved as CSV.
//
// A year's run lists a million changes, so nothing is kept per cell: the model reads the list's
// entries when the view asks for a cell, and what the view shows is one permutation of entry
// numbers (the filter keeps the entries that match, in the list's order; a sort reorders them).
//
// REQUIRES: the list outlives the view and does not change while it shows (the window opens the
// view window-modal, so no run starts meanwhile). User-interface thread only.

#include <QAbstractTableModel>
#include <QDialog>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class TChangeList;

// The entries `rows` (entry numbers) of the list as CSV records with `separator` and `lineEnd`
// (base/Csv.h's dialect), after the list's header line when `header`; false when the stream
// failed.
bool WriteChangeRows(std::ostream& out, const TChangeList& list,
                     std::span<const std::uint32_t> rows, bool header, char separator,
                     std::string_view lineEnd);

class TChangeModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TChangeModel(const TChangeList& list, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // Orders the shown rows by the column's text (whole numbers, amounts and dates written as
    // numbers by value), equal ones kept in the list's order; column -1: the list's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Shows only the entries of the table and of the field; an empty name matches every one.
    void SetFilter(const std::string& table, const std::string& field);
    // The tables and the fields the list names, each once, in alphabetical order.
    const std::vector<std::string>& Tables() const { return FTables; }
    const std::vector<std::string>& Fields() const { return FFields; }

    // The entry numbers of the shown rows, in the order shown.
    const std::vector<std::uint32_t>& Rows() const { return FRows; }
    const TChangeList& List() const { return FList; }

private:
    void Filter();
    void Sort();

    const TChangeList& FList;
    std::vector<std::string> FTables;
    std::vector<std::string> FFields;
    std::string FTable;
    std::string FField;
    int FSortColumn = -1;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
    std::vector<std::uint32_t> FRows;
};

class TChangeView : public QDialog {
    Q_OBJECT
public:
    explicit TChangeView(const TChangeList& list, QWidget* parent = nullptr);

    TChangeModel* Model() const { return FModel; }
    QTableView* Table() const { return FTable; }
    QComboBox* TableFilter() const { return FTableFilter; }
    QComboBox* FieldFilter() const { return FFieldFilter; }
    QPushButton* CopyButton() const { return FCopyButton; }
    QPushButton* SaveButton() const { return FSaveButton; }
    QLabel* CountLabel() const { return FCountLabel; }

    // The selected rows, in the order shown, as tab-separated lines (no header), CR LF ended.
    QString SelectedText() const;
    // Writes the rows shown, with the header, to `path` in the program's CSV dialect; raises
    // EProjError naming the path when the file cannot be written.
    void SaveCsv(const QString& path) const;

public slots:
    void CopySelection();
    // Asks for the file in the window's Czech file dialog and saves; an error shows in the error
    // box.
    void Save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyFilter();
    void ShowCount();

    TChangeModel* FModel = nullptr;
    QTableView* FTable = nullptr;
    QComboBox* FTableFilter = nullptr;
    QComboBox* FFieldFilter = nullptr;
    QPushButton* FCopyButton = nullptr;
    QPushButton* FSaveButton = nullptr;
    QLabel* FCountLabel = nullptr;
};
