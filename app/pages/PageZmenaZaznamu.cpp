/*
 * Lets the user paste CSV data into a grid and applies it to a named table. Two spin edits steer
 * the grid through their signals: one sets its columns, the other how many of them are coloured as
 * keys. A paste goes the opposite way and sets the spin edits from the grid. The handler reads the
 * grid column by column, and the check prepares the key and value columns that the agenda call
 * takes.
 */
#include "app/pages/PageZmenaZaznamu.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "app/ErrorBox.h"
#include "app/pages/RecordGrid.h"
#include "app/widgets/SpinEdits.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/ZmenaZaznamu.h"

namespace {
constexpr QChar kSeparator = u';';

// Keeps one UTF-8 string per cell, empty cells included, so an index in the result is still the
// grid row.
std::vector<std::string> ToStrings(const QStringList& cells) {
    std::vector<std::string> result;
    result.reserve(static_cast<size_t>(cells.size()));
    for (const QString& cell : cells) result.push_back(cell.toStdString());
    return result;
}

QLabel* BuddyLabel(const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}
}  // namespace

TPageZmenaZaznamu::TPageZmenaZaznamu(QWidget* parent)
    : TTabPage(QStringLiteral("ZmenaZaznamu"), QStringLiteral("Změna záznamů"),
               QStringLiteral("Modifikace tabulky externími daty. Zamýšlený postup je příprava "
                              "dat pro modifikaci v tabulkovém procesoru, export do CSV and "
                              "copy&paste sem.\nData je nutno zadat v CSV formátu s hlavičkou. Za "
                              "primární klíč jsou považována data v prvních polích. Pokud je "
                              "zaškrtnuto pole \"Rok\", jedná se o tabulku příslušného roku.\n"
                              "Pozor na pseudojedinečnost PK v případě, že záznamy mají příznak, "
                              "že jsou vymazané (FlagDel apod.). "),
               {.FilterName = QString(), .Border = false}, parent) {
    FGrid = new TRecordGrid;
    // BuildPanel creates the spin edits, so it must run before the connections and the
    // FPocetPK->value() calls below, which would otherwise meet null pointers.
    Body()->addWidget(BuildPanel());
    Body()->addWidget(FGrid, 1);

    // The grid follows both spin edits at once, so a restored value shapes it as well.
    connect(FPocetPoli, &QSpinBox::valueChanged, this, [this](int count) {
        FGrid->SetColumnCount(count);
        FGrid->ColourKeyColumns(FPocetPK->value());
    });
    connect(FPocetPK, &QSpinBox::valueChanged, FGrid, &TRecordGrid::ColourKeyColumns);
    // The signal comes only when a value changes, so the initial key count is applied by hand. The
    // column count needs no such call, as the grid starts with 3 columns like its spin edit.
    FGrid->ColourKeyColumns(FPocetPK->value());

    SetHandler([this] {
        TZmenaZaznamuData params;
        params.Tabulka = FTabulka->text().toStdString();
        params.Rok = FRok->isChecked();
        params.PocetPK = FPocetPK->value();
        // Each column goes over whole: entry 0 is the field name from the header row and the data
        // follow from entry 1.
        for (int c = 0; c < FGrid->columnCount(); ++c)
            params.Columns.push_back(ToStrings(FGrid->Column(c)));
        // This must precede the agenda call: KeyColumns and ValueColumns are not set in this
        // handler, so they are ready only once the check has worked on params.
        CheckZmenaZaznamu(params);
        Agenda().ZmenaZaznamu(params.Tabulka, params.Rok, params.KeyColumns, params.ValueColumns);
    });
}

QWidget* TPageZmenaZaznamu::BuildPanel() {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("Panel1"));
    FTabulka = Stored(new QLineEdit);
    FTabulka->setObjectName(QStringLiteral("ZmenaZaznamuTabulka"));
    FRok = Stored(new QCheckBox(QStringLiteral("Rok")));
    FRok->setObjectName(QStringLiteral("ZmenaZaznamuRok"));
    // At least one key column and two columns in total leave room for one value column.
    FPocetPK = Stored(NewIntSpinEdit(QStringLiteral("ZmenaZaznamuPocetPK"), 1, 10, 1));
    FPocetPoli = Stored(NewIntSpinEdit(QStringLiteral("ZmenaZaznamuPocetPoli"), 2, 99, 3));

    auto* inputs = new QHBoxLayout;
    inputs->addWidget(BuddyLabel(QStringLiteral("Tabulka (bez přípony)"), FTabulka));
    inputs->addWidget(FTabulka);
    inputs->addWidget(FRok);
    inputs->addSpacing(8);
    inputs->addWidget(BuddyLabel(QStringLiteral("Počet polí PK"), FPocetPK));
    inputs->addWidget(FPocetPK);
    inputs->addWidget(BuddyLabel(QStringLiteral("Počet sloupců"), FPocetPoli));
    inputs->addWidget(FPocetPoli);
    inputs->addStretch(1);

    auto* commands = new QHBoxLayout;
    // Initialising the array creates the actions, and the loop below adds the buttons in the same
    // order, from left to right.
    const struct {
        const char* Button;
        QAction* Action;
    } buttons[] = {
        {"Button1", NewCommand("ZmenaZaznamuFromClipboardAction", QStringLiteral("Vložit"),
                               &TPageZmenaZaznamu::PasteFromClipboard)},
        {"Button2", NewCommand("ZmenaZaznamuToClipboardAction", QStringLiteral("Kopírovat"),
                               &TPageZmenaZaznamu::CopyToClipboard)},
        {"Button3", NewCommand("ZmenaZaznamuVymazatAction", QStringLiteral("Vyčistit"),
                               &TPageZmenaZaznamu::ClearGrid)},
    };
    for (const auto& b : buttons) {
        auto* button = new QPushButton(b.Action->text());
        button->setObjectName(QLatin1String(b.Button));
        // The button triggers the action instead of calling the slot, so both ways in run the same
        // code.
        connect(button, &QPushButton::clicked, b.Action, &QAction::trigger);
        commands->addWidget(button);
    }
    commands->addStretch(1);

    // Installing this layout on the panel also makes the panel the parent of the widgets in both
    // nested rows, which had none until then.
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(4, 4, 4, 4);
    column->addLayout(inputs);
    column->addLayout(commands);
    return panel;
}

// The page owns the action. The slot takes no arguments, so the checked flag that triggered
// carries is dropped.
QAction* TPageZmenaZaznamu::NewCommand(const char* name, const QString& caption,
                                       void (TPageZmenaZaznamu::*slot)()) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QLatin1String(name));
    connect(action, &QAction::triggered, this, slot);
    return action;
}

void TPageZmenaZaznamu::PasteFromClipboard() {
    // Clearing comes first because a paste only enlarges the grid, and older cells beyond the new
    // text would remain. Pasting 3 records of 4 cells gives 4 columns and still 5 rows, the last
    // two empty.
    ClearGrid();
    const QString text = QApplication::clipboard()->text();
    // A clipboard text the grid cannot hold is refused in the error box; the grid stays cleared.
    RunCommand(this, [&] { FGrid->PasteText(text); });
    // These steps also run after a refused paste: the grid then has its 2 cleared columns, so the
    // column count becomes 2 and the key count 1.
    FPocetPoli->setValue(FGrid->columnCount());
    // Keeps at least one value column: with 3 pasted columns a key count of 5 is lowered to 2,
    // while a key count of 2 stays.
    if (FGrid->columnCount() > 1 && FPocetPK->value() >= FGrid->columnCount())
        FPocetPK->setValue(FGrid->columnCount() - 1);
    FGrid->ColourKeyColumns(FPocetPK->value());
}

void TPageZmenaZaznamu::CopyToClipboard() {
    QApplication::clipboard()->setText(FGrid->CopyText(kSeparator));
}

void TPageZmenaZaznamu::ClearGrid() {
    FGrid->Clear();
    FGrid->ColourKeyColumns(FPocetPK->value());
}
