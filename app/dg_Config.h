#pragma once
// TConfigDlg: the settings dialog "Nastavení parametrů", where the user says where the Money S3
// data lie (root folder, agenda, accounting year) and sets the further values that the settings
// file keeps in its sections "Money", "File" and "Users".
//
// The code fields (agenda, year, warehouse, order type, inquiry type) hold key-label lines
// ("key=label"): the key is what the program uses, the label is read afresh from the Money S3
// data, and both are stored. A key that is picked or loaded gets its label at once; a key being
// typed is checked when the field is left or Enter is pressed in it (Enter then does not press
// OK), and meanwhile the label beside the field's caption shows what the key reads as or why it
// cannot be read, so no box takes the letters typed next. Each code field has a "…" button
// that offers the possible codes in the lookup dialog. The label of the agenda and the year
// comes from the directory helper, whose refusals (a missing folder, "Agenda nespecifikována")
// reach the user in the error box, opened once the event that led to it has been handled; the other
// three look their code up in an agenda table and show "key=?" when they cannot.
//
// Showing the dialog reads every key; closing it with OK writes every key, rewrites the section
// "Users" and writes the settings file to disk at once. Any other ending writes nothing.
//
// Paths: the dialog builds them itself (root + "AGENDA." + key + "/" + "ROK." + key + "/" +
// table + ".dat"); the table dataset matches each part without regard to letter case, as the
// directory helper does, so trees made on Windows are found as they are.
//
// REQUIRES: the settings object outlives the dialog. User-interface thread only; created by the
// caller without a parent, run with exec() and owned by the caller.

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "money/DBMoney.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TBrowseEdit;
class TCustomIniFile;
class TEllipsisEdit;

class TConfigDlg : public QDialog {
    Q_OBJECT
public:
    explicit TConfigDlg(TCustomIniFile& settings, QWidget* parent = nullptr);
    ~TConfigDlg() override;

    // Folder levels of the dialog's own table access.
    static constexpr int kRootLevel = 0;
    static constexpr int kAgendaLevel = 1;
    static constexpr int kYearLevel = 2;

    QTabWidget* PageControl = nullptr;
    // Page "Money S3".
    TBrowseEdit* MoneyDir = nullptr;
    TEllipsisEdit* MoneyAgenda = nullptr;
    TEllipsisEdit* MoneyRok = nullptr;
    TEllipsisEdit* MoneySklad = nullptr;
    QLineEdit* MoneyHladiny = nullptr;
    TEllipsisEdit* MoneyTypObj = nullptr;
    TEllipsisEdit* MoneyTypPopt = nullptr;
    QCheckBox* MoneySDPH = nullptr;
    // Page "Uživatelé": one user name per line.
    QPlainTextEdit* Users = nullptr;
    // Page "Přenos".
    TBrowseEdit* SkladDB = nullptr;
    TBrowseEdit* PrijemDB = nullptr;
    TBrowseEdit* Prijem2DB = nullptr;
    TBrowseEdit* VydejDB = nullptr;
    TBrowseEdit* Vydej2DB = nullptr;
    TBrowseEdit* InventuraDB = nullptr;
    // Below the pages: the settings file in use (read-only), OK and Zpět.
    QLineEdit* INIEdit = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // Raises EProjError for the first missing value that the level needs: the root folder; from
    // level 1 the agenda key; at level 2 the year key.
    void CheckMoneyFields(int level) const;
    // After CheckMoneyFields(level): the root folder as typed with '/' appended when it has
    // none, then "AGENDA.<key>/" from level 1 and "ROK.<key>/" at level 2.
    std::string MoneyFolder(int level) const;
    // A new, closed dataset on MoneyFolder(level) + name (+ ".dat" when the name has no '.').
    std::unique_ptr<TMoneyTable> OpenLevelTable(const std::string& name, int level) const;
    // "key=label" of the row whose index key is `keyValues`, `keyPosition` naming the value
    // (and the index field) that is the code; "key=?" when the row or the table cannot be read,
    // and "=?" for an empty code, which reads nothing.
    std::string LookupLabel(const std::string& name, int level, const std::string& indexFields,
                            int keyPosition, const std::vector<std::string>& keyValues,
                            const std::string& labelFields) const;
    // Appends "key=label" for every row whose leading index fields equal `keyValues` (no key
    // values: every row). Errors pass to the caller.
    void FillCodeList(const std::string& name, int level, std::vector<std::string>& list,
                      const TKeyValues& keyValues, const std::string& indexFields,
                      const std::string& labelFields, const std::string& keyFields) const;

    // Writes the values on OK, then closes.
    void done(int result) override;

protected:
    // Reads every value from the settings each time the dialog shows.
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TCodeField;

    void BuildMoneyPage(QWidget* page);
    void BuildUsersPage(QWidget* page);
    void BuildFilesPage(QWidget* page);
    void BuildCodeFields();
    void LoadSettings();
    void SaveSettings();
    void CodeFieldChanged(const TCodeField& field);
    // The field's text becomes its key-label line; a refusal goes to the error box.
    void ApplyCodeLabel(const TCodeField& field);
    void ShowErrorBoxLater(const QString& message);
    void PickCode(const TCodeField& field);
    std::string AgendaKey() const;
    std::string LookupTypeLabel(char type, const std::string& key) const;
    void FillTypeList(char type, std::vector<std::string>& list) const;
    QList<TBrowseEdit*> FileFields() const;
    void CenterOnScreen();

    TCustomIniFile& FSettings;
    std::vector<TCodeField> FCodeFields;
    // Nesting of the code fields' change handling; the handling itself sets field texts.
    int FChanging = 0;
    // While the values are loaded, the refusals of the change handling wait here, so that every
    // value is loaded first and the user reads them over the dialog.
    std::vector<QString>* FLoadErrors = nullptr;
};

// Runs the settings dialog on the settings file; true when the user closed it with OK (the
// values are then written). The dialog is freed on every path.
bool ExecuteConfigDlg(TCustomIniFile& settings);

// What the main window says while the settings name no Money S3 data: the status bar text, and
// the refusal of a start command (EProjError) that sends the user to "Nastavení".
QString NoMoneyDataStatus();
void RequireMoneyData(const std::string& rootDirectory, const std::string& agenda);
