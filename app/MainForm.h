#pragma once
// The main window "Form1": one tab page per bulk operation (each with its description, filter
// frame and inputs), the log pane below, and the status bar with the chosen agenda and year.
// "&Start!" and "&Test!" run the action of the active page, a real run or a test run; the
// window sets the test flag of the data module's current agenda context first. A page has an
// action once its page registered a handler (TTabPage::SetHandler); without one the start
// commands stay disabled, as on "Info".
// While the agenda context has no Money S3 root folder or agenda, a start command refuses with
// a message that sends the user to "Nastavení" rather than failing on a table path.
//
// When shown (the first time) the window points the log component at its pane, shows the
// agenda status, puts the filter defaults into the frames and restores its inputs from the
// settings section "Save"; when closed it stores them there. Every exception leaving a command
// is shown by the error box and the window stays usable. One operation runs at a time, under
// the wait cursor, on a worker thread (RunOperationOnWorker): a long one shows the modal
// progress dialog with "Přerušit"; clicks and keys made while a run kept the window busy are
// dropped, so a second "&Test!" pressed meanwhile starts nothing.
// The window keeps the change list of its last run: "Změny…" beside the log pane, enabled when
// that run listed changes, opens it in "Náhled změn" (app/ChangeView.h).
//
// REQUIRES: ProjIniFile exists while the window is shown and closed; the data module outlives
// the window. User-interface thread only (the page handlers run on the run's worker, under the
// rules of app/OperationRun.h).

#include <QList>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QLabel;
class QPushButton;
class QSplitter;
class TChangeList;
class TMoneyS3Agenda;
class TMoneyS3DM;
class TPageControl;
class TTabPage;
class TTerminal;
class TVFakturyFilterFrame;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(TMoneyS3DM& dm, QWidget* parent = nullptr);
    ~TForm1() override;

    static constexpr int kPageCount = 10;
    static constexpr int kLogMaxLines = 999999;

    TPageControl* PageControl() const { return FPageControl; }
    TTerminal* Terminal() const { return FTerminal; }
    // The page with the given object name ("ExportFaktur"), or none.
    TTabPage* Page(const QString& name) const;
    TVFakturyFilterFrame* FilterFrame(const QString& pageName) const;
    QString StatusPanelText(int panel) const;
    // The changes of the last run (cleared as a run begins, filled by the run) and the button
    // that shows them.
    const TChangeList& Changes() const { return *FChanges; }
    QPushButton* ChangesButton() const { return FChangesButton; }

    QAction* SettingsAction() const { return FSettingsAction; }
    QAction* ClearAction() const { return FClearAction; }
    QAction* StartAction() const { return FStartAction; }
    QAction* StartTestAction() const { return FStartTestAction; }
    // The window's actions in list order: the four commands, then the page actions.
    const QList<QAction*>& ActionList() const { return FActionList; }

    // The action named after the active page with "Action" appended; none without an active
    // page or when the page has no action.
    QAction* ActivePageAction() const;

    // The command behind "&Nastavení": by default the settings dialog, after whose OK the agenda
    // context is re-created from the settings and the status bar refreshed. Without a command
    // "&Nastavení" is disabled.
    void SetSettingsCommand(std::function<void()> command);

    // Status panels 0 and 1: the labels of the key-label lines "Agenda" and "Rok" of the
    // settings section "Money"; while the settings name no root folder, panel 0 says so.
    void ShowAgendaStatus();
    void SetFilterDefaults();
    // Store and restore the given components (controls and filter frames) under the prefix.
    void SaveControls(const QList<QWidget*>& components, const std::string& prefix);
    void LoadControls(const QList<QWidget*>& components, const std::string& prefix);
    // The window's own stored components: the pages' inputs and frames, in page order.
    QList<QWidget*> StoredComponents() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildActions();
    void BuildPages();
    void BuildStatusBar();
    QWidget* BuildLogArea();
    // Opens "Náhled změn" over the last run's changes, window-modal: no run starts meanwhile.
    void ShowChanges();
    void AddPage(TTabPage* page);
    void UpdatePageAction(TTabPage* page);
    void PageChanged();
    // Gives the pages the height the tallest page needs at the window's width (the log pane
    // keeps the rest, at least kLogMinHeight), so no input lies below the visible page.
    void FitPagesHeight();
    void RunActivePage(bool test);
    void RunPage(TTabPage* page);
    // Runs one operation of a start command: none while another runs, under the wait cursor.
    // `prepare` runs first on this thread (the test flag) and gives the page's handler, which
    // then runs on a worker; input queued meanwhile is dropped when it ends, and its error shown
    // after that.
    // `readsControls` false: a task that reads no widgets (the undo), so the window keeps
    // serving its events from the start (RunOperationOnWorker).
    void RunOperation(const std::function<std::function<void()>()>& prepare,
                      bool readsControls = true);
    TMoneyS3Agenda& CurrentAgenda() const;

    TMoneyS3DM& FDM;
    QSplitter* FSplitter = nullptr;
    TPageControl* FPageControl = nullptr;
    TTerminal* FTerminal = nullptr;
    QPushButton* FChangesButton = nullptr;
    std::unique_ptr<TChangeList> FChanges;
    QList<QLabel*> FStatusPanels;
    QAction* FSettingsAction = nullptr;
    QAction* FClearAction = nullptr;
    QAction* FStartAction = nullptr;
    QAction* FStartTestAction = nullptr;
    QList<QAction*> FActionList;
    std::function<void()> FSettingsCommand;
    bool FShown = false;
    bool FRunning = false;  // an operation of a start command is running
};
