/*
 * Shows the labels of the caller's key-label lines in a list and hands back the key of the chosen
 * one. Each showing refills the list from ItemLines, so row i of the box stands for ItemLines[i],
 * and done() relies on that match to turn the selected row back into a key. OK, Enter and a double
 * click end in accept(), Zpět and Esc in reject(); both go through done(), where only acceptance
 * changes SelectedKeys. ItemLines must therefore stay unchanged while the dialog is open.
 */
#include "app/dg_Lookup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>

namespace {

constexpr int kItemHeight = 16;

// The list box's rows are all one fixed height, whatever the font and style would give.
class TFixedHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(kItemHeight);
        return size;
    }
};

// The list box: typing jumps to the first item whose label begins with what was typed so far;
// an arrow key with nothing selected selects the first item rather than the one after it.
class TLookupListBox : public QListWidget {
public:
    using QListWidget::QListWidget;

    void keyboardSearch(const QString& search) override {
        if (search.isEmpty()) return;
        // The timer restarts at each key, so the pause is measured between two keys and not from
        // the first one. It is not valid before the first key ever typed.
        if (!FTyping.isValid() || FTyping.elapsed() > QApplication::keyboardInputInterval())
            FTyped.clear();
        FTyping.start();
        FTyped += search;
        // The search starts at row 0 each time with the whole text: "p" then "r" looks for "pr".
        // Without a match the selection stays, and the unmatched letter remains in FTyped until a
        // pause clears it.
        for (int row = 0; row < count(); ++row) {
            if (item(row)->text().startsWith(FTyped, Qt::CaseInsensitive)) {
                setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
                scrollToItem(item(row));
                return;
            }
        }
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool arrow = event->key() == Qt::Key_Down || event->key() == Qt::Key_Up;
        // An empty list has no row 0 to select and goes on to the base class.
        if (arrow && selectedItems().isEmpty() && count() > 0) {
            setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
            return;
        }
        QListWidget::keyPressEvent(event);
    }

private:
    QElapsedTimer FTyping;
    QString FTyped;
};

// A key-label line split at its first '=': the key before it, the label after it; a line
// without '=' has an empty key and an empty label. Neither is trimmed.
std::string KeyOf(const std::string& line) {
    // Only the first '=' splits: "10=A=B" gives the key "10" and the label "A=B".
    const size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

std::string LabelOf(const std::string& line) {
    const size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

}  // namespace

TLookupDlg::TLookupDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Vyberte položku"));
    setFixedSize(385, 272);

    ListBox = new TLookupListBox(this);
    ListBox->setObjectName(QStringLiteral("ListBox"));
    ListBox->setGeometry(10, 10, 267, 257);
    ListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox->setUniformItemSizes(true);
    ListBox->setItemDelegate(new TFixedHeightDelegate(ListBox));

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(284, 15, 93, 31);
    OKBtn->setDefault(true);

    Button2 = new QPushButton(QStringLiteral("Zpět"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(284, 64, 93, 31);

    setTabOrder(ListBox, OKBtn);
    setTabOrder(OKBtn, Button2);
    ListBox->setFocus();

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    // The double click goes through the OK button, so it takes the same path to done() as a press
    // of OK.
    connect(ListBox, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (item && item->isSelected()) OKBtn->click();
    });
}

void TLookupDlg::showEvent(QShowEvent* event) {
    FillList();
    CenterOnScreen();
    ListBox->setFocus();
    QDialog::showEvent(event);
}

void TLookupDlg::FillList() {
    ListBox->clear();
    int marked = -1;
    // The '=' belongs to the prefix so that key "1" does not mark the line "10=...". With an empty
    // SelectedKeys the prefix is "=", which marks a line whose key is empty.
    const std::string prefix = SelectedKeys + "=";
    for (size_t i = 0; i < ItemLines.size(); ++i) {
        const std::string& line = ItemLines[i];
        ListBox->addItem(QString::fromStdString(LabelOf(line)));
        if (line.compare(0, prefix.size(), prefix) == 0) marked = static_cast<int>(i);
    }
    if (marked >= 0) {
        ListBox->setCurrentRow(marked, QItemSelectionModel::ClearAndSelect);
        ListBox->scrollToItem(ListBox->item(marked));
    }
}

void TLookupDlg::CenterOnScreen() {
    // Half the dialog's own size is taken from the screen's centre: with an available area of 1920
    // x 1040 at 0,0 this is (959,519) - (192,135) = (767,384).
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void TLookupDlg::done(int result) {
    // The key is stored before QDialog::done ends exec(), so the caller finds it ready. Clearing
    // first makes OK without a selection return an empty key instead of the old one.
    if (result == QDialog::Accepted) {
        SelectedKeys.clear();
        for (int row = 0; row < ListBox->count(); ++row) {
            if (!ListBox->item(row)->isSelected()) continue;
            const size_t line = static_cast<size_t>(row);
            if (!SelectedKeys.empty()) SelectedKeys += ';';
            SelectedKeys += line < ItemLines.size() ? KeyOf(ItemLines[line]) : std::string();
        }
    }
    QDialog::done(result);
}
