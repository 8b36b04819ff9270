#include "app/dg_Config.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "app/ErrorBox.h"
#include "app/dg_Lookup.h"
#include "app/widgets/BrowseEdit.h"
#include "app/widgets/EllipsisEdit.h"
#include "base/AuxProj.h"
#include "money/MoneyS3Helper.h"

namespace {

constexpr int kClientWidth = 548;
constexpr int kClientHeight = 398;
constexpr int kPagesHeight = 297;
// A settings file could claim any number of users; a damaged "Count" must not hang the dialog.
constexpr int kMaxUsers = 10000;

const char* const kMoney = "Money";
const char* const kFile = "File";
const char* const kUsers = "Users";

// Tables and fields of the agenda that the warehouse and the order and inquiry types come from.
// Money S3 field names keep their trailing blanks.
const char* const kSkladTable = "SkSezSkl";
const char* const kSkladIndex = "Číslo";
const char* const kSkladLabel = "Název";
const char* const kTypyTable = "ObjTypy";
const char* const kTypyIndex = "TYP       ;Zkratka   ";
const char* const kTypyKey = "Zkratka   ";
const char* const kTypyLabel = "Popis     ";
constexpr char kTypObjednavka = 'R';
constexpr char kTypPoptavka = 'T';

// The change handling's nesting, counted up for the duration of one handling on every path.
class TChangingScope {
public:
    explicit TChangingScope(int& counter) : FCounter(counter) { ++FCounter; }
    ~TChangingScope() { --FCounter; }
    TChangingScope(const TChangingScope&) = delete;
    TChangingScope& operator=(const TChangingScope&) = delete;

private:
    int& FCounter;
};

std::string TextOf(const QLineEdit* edit) {
    return edit->text().toStdString();
}

QLabel* LabelFor(QWidget* field, const QString& text) {
    auto* label = new QLabel(text);
    label->setBuddy(field);
    return label;
}

}  // namespace

// A code field: how its label is read and how its picker is filled.
struct TConfigDlg::TCodeField {
    TEllipsisEdit* Edit = nullptr;
    // The picker needs the root folder and the agenda (everything but the agenda itself).
    bool NeedsAgenda = true;
    // The key-label line for a key.
    std::function<std::string(const std::string& key)> Label;
    // Appends the choices of the picker.
    std::function<void(std::vector<std::string>& list)> Fill;
    // Beside the caption: what a key being typed will read as, or why it cannot be read.
    QLabel* State = nullptr;
};

TConfigDlg::TConfigDlg(TCustomIniFile& settings, QWidget* parent)
    : QDialog(parent), FSettings(settings) {
    setObjectName(QStringLiteral("ConfigDlg"));
    setWindowTitle(QStringLiteral("Nastavení parametrů"));
    setFixedSize(kClientWidth, kClientHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl = new QTabWidget;
    PageControl->setObjectName(QStringLiteral("PageControl1"));
    PageControl->setFixedHeight(kPagesHeight);
    auto* moneyPage = new QWidget;
    auto* usersPage = new QWidget;
    auto* filesPage = new QWidget;
    PageControl->addTab(moneyPage, QStringLiteral("Money S3"));
    PageControl->addTab(usersPage, QStringLiteral("Uživatelé"));
    PageControl->addTab(filesPage, QStringLiteral("Přenos"));
    layout->addWidget(PageControl);
    BuildMoneyPage(moneyPage);
    BuildUsersPage(usersPage);
    BuildFilesPage(filesPage);

    // The settings file's name at the bottom left, the buttons at the bottom right.
    auto* bottom = new QGridLayout;
    bottom->setContentsMargins(8, 4, 8, 8);
    INIEdit = new QLineEdit;
    INIEdit->setObjectName(QStringLiteral("INIEdit"));
    INIEdit->setReadOnly(true);
    INIEdit->setFocusPolicy(Qt::ClickFocus);  // readable and copyable, but not on the tab path
    OKBtn = new QPushButton(QStringLiteral("OK"));
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Zpět"));
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    bottom->addWidget(LabelFor(INIEdit, QStringLiteral("INI soubor (parametr /I:<soubor>)")), 0, 0);
    bottom->addWidget(INIEdit, 1, 0);
    bottom->setColumnStretch(0, 3);
    bottom->setColumnStretch(1, 1);
    bottom->addWidget(OKBtn, 1, 2);
    bottom->addWidget(CancelBtn, 1, 3);
    layout->addStretch(1);
    layout->addLayout(bottom);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    BuildCodeFields();
    MoneyDir->setFocus();
}

TConfigDlg::~TConfigDlg() {
    // Hiding the dialog (in QDialog's destructor) takes the focus from a code field, which
    // would check its key with the fields gone.
    for (const TCodeField& field : FCodeFields) {
        field.Edit->disconnect(this);
        field.Edit->removeEventFilter(this);
    }
}

void TConfigDlg::BuildMoneyPage(QWidget* page) {
    MoneyDir = new TBrowseEdit(TBrowseEdit::bkFolder);
    MoneyDir->setObjectName(QStringLiteral("MoneyDir"));
    const auto codeEdit = [](const char* name) {
        auto* edit = new TEllipsisEdit;
        edit->setObjectName(QLatin1String(name));
        return edit;
    };
    MoneyAgenda = codeEdit("MoneyAgenda");
    MoneyRok = codeEdit("MoneyRok");
    MoneySklad = codeEdit("MoneySklad");
    MoneyHladiny = new QLineEdit;
    MoneyHladiny->setObjectName(QStringLiteral("MoneyHladiny"));
    MoneyTypObj = codeEdit("MoneyTypObj");
    MoneyTypPopt = codeEdit("MoneyTypPopt");
    MoneySDPH = new QCheckBox(QStringLiteral("Exportovat ceny s DPH"));
    MoneySDPH->setObjectName(QStringLiteral("MoneySDPH"));

    // Labels above their fields: the root across the page, then two columns.
    auto* grid = new QGridLayout(page);
    grid->setVerticalSpacing(2);
    grid->setHorizontalSpacing(16);
    grid->addWidget(LabelFor(MoneyDir, QStringLiteral("Kořenový adresář Money S3")), 0, 0, 1, 2);
    grid->addWidget(MoneyDir, 1, 0, 1, 2);
    const auto field = [grid](int row, int column, QWidget* edit, const QString& label) {
        grid->addWidget(LabelFor(edit, label), row, column);
        grid->addWidget(edit, row + 1, column);
    };
    // A code field's caption row also holds the label that tells, while a key is typed, what
    // the key will read as (or why it cannot be read); clipped, with the whole text as its tip.
    const auto codeField = [grid](int row, int column, QLineEdit* edit, const QString& label) {
        auto* caption = new QHBoxLayout;
        caption->addWidget(LabelFor(edit, label));
        auto* state = new QLabel;
        state->setObjectName(edit->objectName() + QStringLiteral("State"));
        state->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        state->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        state->setForegroundRole(QPalette::PlaceholderText);
        caption->addWidget(state, 1);
        grid->addLayout(caption, row, column);
        grid->addWidget(edit, row + 1, column);
    };
    codeField(2, 0, MoneyAgenda, QStringLiteral("Agenda"));
    codeField(4, 0, MoneyRok, QStringLiteral("Rok"));
    codeField(6, 0, MoneySklad, QStringLiteral("Sklad pro přenos"));
    field(2, 1, MoneyHladiny, QStringLiteral("Cenové hladiny [Hl1;Hl2;Hl3;Hl4;Hl5]"));
    codeField(4, 1, MoneyTypObj, QStringLiteral("Typ objednávky pro přenos do Money"));
    codeField(6, 1, MoneyTypPopt, QStringLiteral("Typ poptávky pro přenos do Money"));
    grid->addWidget(MoneySDPH, 8, 1);
    for (int row : {2, 4, 6, 8}) grid->setRowMinimumHeight(row, 28);
    grid->setRowStretch(9, 1);

    QWidget* order[] = {MoneyDir,     MoneyAgenda, MoneyRok,     MoneySklad,
                        MoneyHladiny, MoneyTypObj, MoneyTypPopt, MoneySDPH};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void TConfigDlg::BuildUsersPage(QWidget* page) {
    Users = new QPlainTextEdit;
    Users->setObjectName(QStringLiteral("Users"));
    Users->setTabChangesFocus(true);
    auto* box = new QVBoxLayout(page);
    box->setSpacing(2);
    box->addWidget(LabelFor(Users, QStringLiteral("Seznam přihlašovaných uživatelů")));
    box->addWidget(Users);
}

void TConfigDlg::BuildFilesPage(QWidget* page) {
    const QString filter = QStringLiteral("DB files (*.db);;All files (*.*)");
    const auto fileEdit = [&filter](const char* name) {
        auto* edit = new TBrowseEdit(TBrowseEdit::bkFile, filter);
        edit->setObjectName(QLatin1String(name));
        return edit;
    };
    SkladDB = fileEdit("SkladDB");
    PrijemDB = fileEdit("PrijemDB");
    Prijem2DB = fileEdit("Prijem2DB");
    VydejDB = fileEdit("VydejDB");
    Vydej2DB = fileEdit("Vydej2DB");
    InventuraDB = fileEdit("InventuraDB");

    auto* grid = new QGridLayout(page);
    grid->setVerticalSpacing(2);
    grid->setHorizontalSpacing(16);
    const auto field = [grid](int row, int column, QWidget* edit, const QString& label) {
        grid->addWidget(LabelFor(edit, label), row, column);
        grid->addWidget(edit, row + 1, column);
    };
    field(0, 0, SkladDB, QStringLiteral("Sklad"));
    field(0, 1, InventuraDB, QStringLiteral("Inventura"));
    field(2, 0, PrijemDB, QStringLiteral("Příjemky"));
    field(2, 1, Prijem2DB, QStringLiteral("Příjemky (položky)"));
    field(4, 0, VydejDB, QStringLiteral("Výdejky"));
    field(4, 1, Vydej2DB, QStringLiteral("Výdejky (položky)"));
    for (int row : {2, 4}) grid->setRowMinimumHeight(row, 28);
    grid->setRowStretch(6, 1);

    const QList<TBrowseEdit*> order = FileFields();
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

QList<TBrowseEdit*> TConfigDlg::FileFields() const {
    return {SkladDB, PrijemDB, Prijem2DB, VydejDB, Vydej2DB, InventuraDB};
}

void TConfigDlg::BuildCodeFields() {
    const auto helper = [this] { return TMoneyS3Helper(TextOf(MoneyDir)); };
    FCodeFields = {
        {MoneyAgenda, false,
         [helper](const std::string& key) {
             return key + "=" + helper().GetConfigValue(key, "", "Údaje o firmě", "Název", "?");
         },
         [helper](std::vector<std::string>& list) { helper().ListAgendasOrYears(list, ""); }},
        {MoneyRok, true,
         [this, helper](const std::string& key) {
             return key + "=" +
                    helper().GetConfigValue(AgendaKey(), key, "Global", "Účetní rok", "?");
         },
         [this, helper](std::vector<std::string>& list) {
             helper().ListAgendasOrYears(list, AgendaKey());
         }},
        {MoneySklad, true,
         [this](const std::string& key) {
             return LookupLabel(kSkladTable, kAgendaLevel, kSkladIndex, 0, {key}, kSkladLabel);
         },
         [this](std::vector<std::string>& list) {
             FillCodeList(kSkladTable, kAgendaLevel, list, {}, kSkladIndex, kSkladLabel,
                          kSkladIndex);
         }},
        {MoneyTypObj, true,
         [this](const std::string& key) { return LookupTypeLabel(kTypObjednavka, key); },
         [this](std::vector<std::string>& list) { FillTypeList(kTypObjednavka, list); }},
        {MoneyTypPopt, true,
         [this](const std::string& key) { return LookupTypeLabel(kTypPoptavka, key); },
         [this](std::vector<std::string>& list) { FillTypeList(kTypPoptavka, list); }},
    };
    for (size_t i = 0; i < FCodeFields.size(); ++i) {
        TEllipsisEdit* edit = FCodeFields[i].Edit;
        FCodeFields[i].State = findChild<QLabel*>(edit->objectName() + QStringLiteral("State"));
        connect(edit, &QLineEdit::textChanged, this,
                [this, i] { CodeFieldChanged(FCodeFields[i]); });
        connect(edit, &QLineEdit::editingFinished, this, [this, i] {
            if (FCodeFields[i].Edit->isModified()) ApplyCodeLabel(FCodeFields[i]);
        });
        edit->installEventFilter(this);
        connect(edit, &TEllipsisEdit::ButtonClicked, this,
                [this, i] { RunCommand(this, [this, i] { PickCode(FCodeFields[i]); }); });
    }
}

std::string TConfigDlg::AgendaKey() const {
    return KeyOfLine(TextOf(MoneyAgenda));
}

std::string TConfigDlg::LookupTypeLabel(char type, const std::string& key) const {
    return LookupLabel(kTypyTable, kAgendaLevel, kTypyIndex, 1, {std::string(1, type), key},
                       kTypyLabel);
}

void TConfigDlg::FillTypeList(char type, std::vector<std::string>& list) const {
    FillCodeList(kTypyTable, kAgendaLevel, list, {type}, kTypyIndex, kTypyLabel, kTypyKey);
}

void TConfigDlg::CheckMoneyFields(int level) const {
    if (MoneyDir->text().isEmpty()) ProjError("Není definován adresář Money S3");
    if (level >= kAgendaLevel && AgendaKey().empty()) ProjError("Není definována agenda Money S3");
    if (level >= kYearLevel && KeyOfLine(TextOf(MoneyRok)).empty())
        ProjError("Není definován rok agendy Money S3");
}

std::string TConfigDlg::MoneyFolder(int level) const {
    CheckMoneyFields(level);
    std::string folder = TextOf(MoneyDir);
    if (folder.back() != '/') folder += '/';
    if (level >= kAgendaLevel) folder += "AGENDA." + AgendaKey() + "/";
    if (level >= kYearLevel) folder += "ROK." + KeyOfLine(TextOf(MoneyRok)) + "/";
    return folder;
}

std::unique_ptr<TMoneyTable> TConfigDlg::OpenLevelTable(const std::string& name, int level) const {
    auto table = std::make_unique<TMoneyTable>();
    std::string file = MoneyFolder(level) + name;
    if (name.find('.') == std::string::npos) file += ".dat";
    table->SetFileName(file);
    return table;
}

std::string TConfigDlg::LookupLabel(const std::string& name, int level,
                                    const std::string& indexFields, int keyPosition,
                                    const std::vector<std::string>& keyValues,
                                    const std::string& labelFields) const {
    const auto position = static_cast<size_t>(keyPosition);
    if (position >= keyValues.size() || keyValues[position].empty()) return "=?";
    std::string result = keyValues[position] + "=?";
    try {
        std::unique_ptr<TMoneyTable> table = OpenLevelTable(name, level);
        table->SetIndexFieldNames(indexFields);
        table->Open();
        if (table->SeekKey(TKeyValues(keyValues.begin(), keyValues.end()))) {
            // The key as the table stores it: the index field at the code's position.
            int next = 1;
            std::string keyField;
            for (size_t i = 0; i <= position; ++i) keyField = NextFieldName(indexFields, next);
            result = KeyLabelLine(*table, keyField, labelFields);
        }
    } catch (const std::exception&) {
        // A code that cannot be looked up (no agenda yet, no such table, a key of the wrong
        // kind) is shown with "?" as its label; the user can still keep it.
    }
    return result;
}

void TConfigDlg::FillCodeList(const std::string& name, int level, std::vector<std::string>& list,
                              const TKeyValues& keyValues, const std::string& indexFields,
                              const std::string& labelFields, const std::string& keyFields) const {
    std::unique_ptr<TMoneyTable> table = OpenLevelTable(name, level);
    table->SetIndexFieldNames(indexFields);
    table->Open();
    table->SetKeyRange(keyValues, keyValues);
    table->First();
    AddKeyLabelLines(*table, keyFields, labelFields, list);
}

void TConfigDlg::CodeFieldChanged(const TCodeField& field) {
    if (FChanging != 0) return;
    if (!field.Edit->isModified()) {
        // A picked or loaded key: its label at once.
        ApplyCodeLabel(field);
        return;
    }
    // A key being typed is checked when the field is left or Enter is pressed: a box now would
    // take the letters typed after it. Meanwhile the label beside the field tells.
    QString state;
    try {
        state = QString::fromStdString(field.Label(KeyOfLine(TextOf(field.Edit))));
    } catch (const std::exception& e) {
        state = ErrorBoxText(QString::fromUtf8(e.what()));
    }
    if (field.State) {
        field.State->setText(state);
        field.State->setToolTip(state);
    }
}

void TConfigDlg::ApplyCodeLabel(const TCodeField& field) {
    const TChangingScope changing(FChanging);
    if (field.State) {
        field.State->clear();
        field.State->setToolTip(QString());
    }
    try {
        const QString line = QString::fromStdString(field.Label(KeyOfLine(TextOf(field.Edit))));
        field.Edit->setText(line);
        // Typing goes on at the end of the key, so a code can be typed character by character.
        const qsizetype eq = line.indexOf(u'=');
        field.Edit->setCursorPosition(static_cast<int>(eq < 0 ? line.size() : eq));
    } catch (const std::exception& e) {
        // Only the agenda and the year raise (a missing folder, an empty agenda key); the field
        // keeps the text that caused it, reported once.
        field.Edit->setModified(false);
        const QString message = QString::fromUtf8(e.what());
        if (FLoadErrors)
            FLoadErrors->push_back(message);
        else
            ShowErrorBoxLater(message);
    }
}

void TConfigDlg::ShowErrorBoxLater(const QString& message) {
    // Once the key or focus event that led here has been handled: a modal box opened from inside
    // it would run its own event loop in the middle of that handling.
    QTimer::singleShot(0, this, [this, message] { ShowErrorBox(this, message); });
}

bool TConfigDlg::eventFilter(QObject* watched, QEvent* event) {
    // Enter in a code field with a typed key checks the key (and does not close the dialog);
    // otherwise Enter presses OK as usual.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        for (const TCodeField& field : FCodeFields)
            if (field.Edit == watched && field.Edit->isModified() &&
                (key == Qt::Key_Return || key == Qt::Key_Enter)) {
                ApplyCodeLabel(field);
                return true;
            }
    }
    return QDialog::eventFilter(watched, event);
}

void TConfigDlg::PickCode(const TCodeField& field) {
    if (field.NeedsAgenda) CheckMoneyFields(kAgendaLevel);
    TLookupDlg lookup;
    field.Fill(lookup.ItemLines);
    lookup.SelectedKeys = KeyOfLine(TextOf(field.Edit));
    // The bare key: the change handling turns it into the key-label line.
    if (lookup.exec() == QDialog::Accepted)
        field.Edit->setText(QString::fromStdString(lookup.SelectedKeys));
}

void TConfigDlg::showEvent(QShowEvent* event) {
    std::vector<QString> errors;
    {
        const QScopedValueRollback collecting(FLoadErrors, &errors);
        LoadSettings();
    }
    CenterOnScreen();
    QDialog::showEvent(event);
    // The refusals of loading come over the dialog, once each, after every value is in place.
    errors.erase(std::unique(errors.begin(), errors.end()), errors.end());
    if (!errors.empty())
        QTimer::singleShot(0, this, [this, errors] {
            for (const QString& message : errors) ShowErrorBox(this, message);
        });
}

void TConfigDlg::LoadSettings() {
    INIEdit->setText(QString::fromStdString(FSettings.FileName()));
    const auto load = [this](QLineEdit* edit, const char* section, const char* key,
                             const std::string& defaultValue) {
        edit->setText(QString::fromStdString(FSettings.ReadString(section, key, defaultValue)));
    };
    // In this order, so that each code field's label is read with the fields before it set.
    load(MoneyDir, kMoney, "RootDirectory", "");
    load(MoneyAgenda, kMoney, "Agenda", "");
    load(MoneyRok, kMoney, "Rok", "");
    load(MoneySklad, kMoney, "Sklad", "");
    load(MoneyHladiny, kMoney, "Sklad.Hladiny", "");
    load(MoneyTypObj, kMoney, "Typ.Objednavka", "");
    load(MoneyTypPopt, kMoney, "Typ.Poptavka", "");
    MoneySDPH->setChecked(FSettings.ReadBool(kMoney, "Sklad.SDPH", false));
    load(SkladDB, kFile, "Sklad", TextOf(SkladDB));
    load(PrijemDB, kFile, "Prijem", TextOf(PrijemDB));
    load(Prijem2DB, kFile, "Prijem2", TextOf(Prijem2DB));
    load(VydejDB, kFile, "Vydej", TextOf(VydejDB));
    load(Vydej2DB, kFile, "Vydej2", TextOf(Vydej2DB));
    load(InventuraDB, kFile, "Inventura", TextOf(InventuraDB));

    const int count = std::min(FSettings.ReadInteger(kUsers, "Count", 0), kMaxUsers);
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QString::fromStdString(FSettings.ReadString(kUsers, std::to_string(i), ""));
    Users->setPlainText(lines.join(u'\n'));
}

void TConfigDlg::SaveSettings() {
    const auto save = [this](const char* section, const char* key, const QLineEdit* edit) {
        FSettings.WriteString(section, key, TextOf(edit));
    };
    save(kMoney, "RootDirectory", MoneyDir);
    save(kMoney, "Agenda", MoneyAgenda);
    save(kMoney, "Rok", MoneyRok);
    save(kMoney, "Sklad", MoneySklad);
    save(kMoney, "Sklad.Hladiny", MoneyHladiny);
    save(kMoney, "Typ.Objednavka", MoneyTypObj);
    save(kMoney, "Typ.Poptavka", MoneyTypPopt);
    FSettings.WriteBool(kMoney, "Sklad.SDPH", MoneySDPH->isChecked());
    save(kFile, "Sklad", SkladDB);
    save(kFile, "Prijem", PrijemDB);
    save(kFile, "Prijem2", Prijem2DB);
    save(kFile, "Vydej", VydejDB);
    save(kFile, "Vydej2", Vydej2DB);
    save(kFile, "Inventura", InventuraDB);

    // One line per user; an empty text is no user at all, an empty line is an empty name.
    const QString text = Users->toPlainText();
    const QStringList lines = text.isEmpty() ? QStringList() : text.split(u'\n');
    FSettings.EraseSection(kUsers);
    FSettings.WriteInteger(kUsers, "Count", static_cast<int>(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i)
        FSettings.WriteString(kUsers, std::to_string(i), lines[i].toStdString());

    try {
        FSettings.UpdateFile();
    } catch (const std::exception&) {
        // As at shut-down: a file that cannot be written keeps its old contents; the values
        // stay in memory for this run and the next write-back tries again.
    }
}

void TConfigDlg::done(int result) {
    if (result == QDialog::Accepted) {
        bool saved = false;
        RunCommand(this, [this, &saved] {
            SaveSettings();
            saved = true;
        });
        // A settings file that refuses a value (the direct form writes at once) keeps the
        // dialog open, so nothing typed is lost.
        if (!saved) return;
    }
    QDialog::done(result);
}

void TConfigDlg::CenterOnScreen() {
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

bool ExecuteConfigDlg(TCustomIniFile& settings) {
    TConfigDlg dialog(settings);
    return dialog.exec() == QDialog::Accepted;
}

QString NoMoneyDataStatus() {
    return QStringLiteral("Není nastaven adresář Money S3 (Nastavení)");
}

void RequireMoneyData(const std::string& rootDirectory, const std::string& agenda) {
    if (TrimControls(rootDirectory).empty())
        ProjError(
            "Není nastaven kořenový adresář Money S3. Zadejte ho spolu s agendou a rokem "
            "v okně \"Nastavení\" (Alt+N).");
    if (agenda.empty())
        ProjError("Není nastavena agenda Money S3. Vyberte ji v okně \"Nastavení\" (Alt+N).");
}
