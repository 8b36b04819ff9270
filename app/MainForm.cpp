#include "app/MainForm.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <optional>

#include "app/Busy.h"
#include "app/ChangeView.h"
#include "app/ControlStore.h"
#include "app/ErrorBox.h"
#include "app/OperationRun.h"
#include "app/RecoveryQuestion.h"
#include "app/dg_Config.h"
#include "app/pages/PageExportFaktur.h"
#include "app/pages/PageInfo.h"
#include "app/pages/PageKorekceFaktury.h"
#include "app/pages/PageOpravaFaktury.h"
#include "app/pages/PageOpravaVSFaktury.h"
#include "app/pages/PageVymazaniFaktur.h"
#include "app/pages/PageVystaveniDobropisu.h"
#include "app/pages/PageVzajemneZapocty.h"
#include "app/pages/PageZaokrouhleniFaktur.h"
#include "app/pages/PageZmenaZaznamu.h"
#include "app/widgets/PageControl.h"
#include "base/AuxProj.h"
#include "base/FailureText.h"
#include "log/LogTerm.h"
#include "log/Terminal.h"
#include "ops/ChangeList.h"
#include "ops/MoneyS3Agenda.h"
#include "ops/dm_MoneyS3.h"
#include "ops/fr_FilterVFaktury.h"

namespace {
constexpr int kPagesHeight = 409;
// The log pane's least height when the pages grow to what they need.
constexpr int kLogMinHeight = 120;
constexpr int kSplitterWidth = 3;
constexpr int kStatusPanelWidths[] = {300, 60, 50};

TCustomIniFile& Settings() {
    if (!ProjIniFile) throw Exception("Soubor nastavení není otevřen");
    return *ProjIniFile;
}

// The frame's stored controls, in the frame's order.
QList<QWidget*> FrameComponents(const TVFakturyFilterFrame& frame) {
    return {frame.PrefixAllow(), frame.PrefixDeny(),   frame.Faktury(), frame.Dobropisy(),
            frame.VSAll(),       frame.VSFrom(),       frame.VSTo(),    frame.Predkontace(),
            frame.Neuhrazene(),  frame.SeznamDokladu()};
}

std::string Name(const QObject& object) {
    return object.objectName().toStdString();
}

// For one run the agenda hands its changes to the window's list; it lets go of the list when
// the run ends, whichever way, so that nothing writes to it while the view reads it.
class TRunChanges {
public:
    TRunChanges(TMoneyS3Agenda& agenda, TChangeList& changes) : FAgenda(agenda) {
        FAgenda.FChangeList = &changes;
    }
    ~TRunChanges() { FAgenda.FChangeList = nullptr; }
    TRunChanges(const TRunChanges&) = delete;
    TRunChanges& operator=(const TRunChanges&) = delete;

private:
    TMoneyS3Agenda& FAgenda;
};
}  // namespace

TForm1::TForm1(TMoneyS3DM& dm, QWidget* parent)
    : QMainWindow(parent), FDM(dm), FChanges(std::make_unique<TChangeList>()) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral(" Money S3: Dávkovna"));
    resize(832, 733);
    setMinimumSize(580, 530);

    FSplitter = new QSplitter(Qt::Vertical, this);
    FSplitter->setObjectName(QStringLiteral("Splitter1"));
    FSplitter->setHandleWidth(kSplitterWidth);
    FSplitter->setChildrenCollapsible(false);
    // The tabs wrap onto further rows when they do not fit, so no page hides at any width.
    FPageControl = new TPageControl(FSplitter);
    FPageControl->setObjectName(QStringLiteral("PageControl1"));
    FSplitter->addWidget(FPageControl);
    FSplitter->addWidget(BuildLogArea());
    // The pages keep their height when the window grows; the log pane takes the rest.
    FSplitter->setStretchFactor(0, 0);
    FSplitter->setStretchFactor(1, 1);
    FSplitter->setSizes({kPagesHeight, height() - kPagesHeight});
    setCentralWidget(FSplitter);

    BuildActions();
    BuildPages();
    BuildStatusBar();
    connect(FPageControl, &TPageControl::currentChanged, this, &TForm1::PageChanged);
    PageChanged();
}

TForm1::~TForm1() = default;

QWidget* TForm1::BuildLogArea() {
    auto* area = new QWidget(FSplitter);
    area->setObjectName(QStringLiteral("LogArea"));
    FTerminal = new TTerminal(area);
    FTerminal->setObjectName(QStringLiteral("Terminal1"));
    FTerminal->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FTerminal->SetMaxLines(kLogMaxLines);
    FChangesButton = new QPushButton(QStringLiteral("Změny…"), area);
    FChangesButton->setObjectName(QStringLiteral("ChangesButton"));
    FChangesButton->setToolTip(QStringLiteral("Náhled změn posledního běhu"));
    FChangesButton->setEnabled(false);
    connect(FChangesButton, &QPushButton::clicked, this, &TForm1::ShowChanges);
    auto* side = new QVBoxLayout;
    side->addWidget(FChangesButton);
    side->addStretch(1);
    auto* layout = new QHBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSplitterWidth);
    layout->addWidget(FTerminal, 1);
    layout->addLayout(side);
    return area;
}

void TForm1::ShowChanges() {
    if (FRunning || FChanges->Empty()) return;
    auto* view = new TChangeView(*FChanges, this);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->open();
}

void TForm1::BuildActions() {
    const auto command = [this](const char* name, const QString& caption) {
        auto* action = new QAction(caption, this);
        action->setObjectName(QLatin1String(name));
        FActionList.append(action);
        // Top-level menu items without a menu: the mnemonic (Alt+letter) triggers the action.
        menuBar()->addAction(action);
        return action;
    };
    FSettingsAction = command("SettingsAction", QStringLiteral("&Nastavení"));
    FClearAction = command("ClearAction", QStringLiteral("V&ymazat log"));
    FStartAction = command("StartAction", QStringLiteral("&Start!"));
    FStartTestAction = command("StartTestAction", QStringLiteral("&Test!"));
    SetSettingsCommand([this] {
        if (!ExecuteConfigDlg(Settings())) return;
        // The next operation works on what the dialog stored.
        FDM.CreateAgenda();
        ShowAgendaStatus();
    });
    connect(FSettingsAction, &QAction::triggered, this, [this] {
        // Never under a running operation: the settings replace the agenda context it uses.
        if (FSettingsCommand && !FRunning) RunCommand(this, FSettingsCommand);
    });
    connect(FClearAction, &QAction::triggered, FTerminal, &QPlainTextEdit::clear);
    connect(FStartAction, &QAction::triggered, this, [this] { RunActivePage(false); });
    connect(FStartTestAction, &QAction::triggered, this, [this] { RunActivePage(true); });
}

void TForm1::BuildPages() {
    AddPage(new TPageInfo);
    AddPage(new TPageOpravaFaktury);
    AddPage(new TPageOpravaVSFaktury);
    AddPage(new TPageKorekceFaktury);
    AddPage(new TPageZaokrouhleniFaktur);
    AddPage(new TPageVystaveniDobropisu);
    AddPage(new TPageVzajemneZapocty);
    AddPage(new TPageExportFaktur);
    AddPage(new TPageVymazaniFaktur);
    AddPage(new TPageZmenaZaznamu);
}

void TForm1::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(true);
    for (int width : kStatusPanelWidths) {
        auto* panel = new QLabel;
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setFixedWidth(width);
        bar->addWidget(panel);
        FStatusPanels.append(panel);
    }
}

void TForm1::AddPage(TTabPage* page) {
    FPageControl->addTab(page, page->Caption());
    page->SetAgendaSource([this]() -> TMoneyS3Agenda& { return CurrentAgenda(); });
    page->SetRunner(
        [this](const TTabPage::THandler& task) { RunOperation([&task] { return task; }, false); });
    connect(page, &TTabPage::HandlerChanged, this, [this, page] { UpdatePageAction(page); });
    UpdatePageAction(page);
}

void TForm1::UpdatePageAction(TTabPage* page) {
    const QString name = page->objectName() + QStringLiteral("Action");
    QAction* action = nullptr;
    for (QAction* candidate : FActionList)
        if (candidate->objectName() == name) action = candidate;
    if (page->HasHandler() && !action) {
        action = new QAction(page->Caption(), this);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, [this, page] { RunPage(page); });
        FActionList.append(action);
    } else if (!page->HasHandler() && action) {
        FActionList.removeOne(action);
        delete action;
    }
    PageChanged();
}

TTabPage* TForm1::Page(const QString& name) const {
    for (int i = 0; i < FPageControl->count(); ++i)
        if (FPageControl->widget(i)->objectName() == name)
            return static_cast<TTabPage*>(FPageControl->widget(i));
    return nullptr;
}

TVFakturyFilterFrame* TForm1::FilterFrame(const QString& pageName) const {
    TTabPage* page = Page(pageName);
    return page ? page->FilterFrame() : nullptr;
}

QString TForm1::StatusPanelText(int panel) const {
    return FStatusPanels.at(panel)->text();
}

QAction* TForm1::ActivePageAction() const {
    const QWidget* page = FPageControl->currentWidget();
    if (!page) return nullptr;
    const QString name = page->objectName() + QStringLiteral("Action");
    for (QAction* action : FActionList)
        if (action->objectName() == name) return action;
    return nullptr;
}

void TForm1::SetSettingsCommand(std::function<void()> command) {
    FSettingsCommand = std::move(command);
    FSettingsAction->setEnabled(static_cast<bool>(FSettingsCommand));
}

void TForm1::PageChanged() {
    // A page shown for the first time has its true sizes only now.
    if (FShown) FitPagesHeight();
    const bool enabled = ActivePageAction() != nullptr;
    FStartAction->setEnabled(enabled);
    FStartTestAction->setEnabled(enabled);
}

TMoneyS3Agenda& TForm1::CurrentAgenda() const {
    TMoneyS3Agenda* agenda = FDM.AgendaContext();
    if (!agenda) throw Exception("Agenda není připravena");
    return *agenda;
}

void TForm1::RunActivePage(bool test) {
    if (FRunning) return;
    QAction* action = ActivePageAction();
    if (!action) return;
    auto* page = static_cast<TTabPage*>(FPageControl->currentWidget());
    RunOperation([this, test, page] {
        RequireMoneyData(CurrentAgenda().FRootDirectory, CurrentAgenda().FAgenda);
        CurrentAgenda().FTest = test;
        return page->Handler();
    });
}

void TForm1::RunPage(TTabPage* page) {
    // As the start commands run it, also when the page action is triggered on its own.
    RunOperation([page] { return page->Handler(); });
}

void TForm1::RunOperation(const std::function<TTabPage::THandler()>& prepare, bool readsControls) {
    // A start command that arrives while an operation runs (from an event loop inside it, such
    // as a confirmation box, or among the input dropped when it ends) starts nothing.
    if (FRunning) return;
    std::optional<QString> error;
    FChanges->Clear();
    FChangesButton->setEnabled(false);
    {
        const QScopedValueRollback running(FRunning, true);
        {
            const TWaitCursor wait;
            try {
                const TTabPage::THandler handler = prepare();
                if (handler) {
                    const TRunChanges changes(CurrentAgenda(), *FChanges);
                    RunOperationOnWorker(this, CurrentAgenda(), FDM.Log(), handler, readsControls);
                }
            } catch (const std::exception& e) {
                error = QString::fromUtf8(UserMessage(e));
            }
        }
        DiscardQueuedInput();
    }
    // Also after an error: what a real run changed before it stopped is worth a look.
    FChangesButton->setEnabled(!FChanges->Empty());
    // The error box comes last, under the normal cursor and once the stale input is gone.
    if (error) ShowErrorBox(this, *error);
}

void TForm1::ShowAgendaStatus() {
    const TCustomIniFile& settings = Settings();
    const bool noData = TrimControls(settings.ReadString("Money", "RootDirectory", "")).empty();
    FStatusPanels[0]->setText(
        noData ? NoMoneyDataStatus()
               : QString::fromStdString(ValueOfLine(settings.ReadString("Money", "Agenda", ""))));
    FStatusPanels[1]->setText(
        QString::fromStdString(ValueOfLine(settings.ReadString("Money", "Rok", ""))));
}

void TForm1::SetFilterDefaults() {
    TFakturyFilter filter;
    FilterFrame(QStringLiteral("OpravaFaktury"))->ShowFilter(filter);

    filter.SetDefaults();
    TVFakturyFilterFrame* opravaVS = FilterFrame(QStringLiteral("OpravaVSFaktury"));
    opravaVS->PrefixDeny()->setEnabled(false);
    opravaVS->ShowFilter(filter);

    filter.SetDefaults();
    FilterFrame(QStringLiteral("KorekceFaktury"))->ShowFilter(filter);
    filter.SetDefaults();
    FilterFrame(QStringLiteral("ZaokrouhleniFaktur"))->ShowFilter(filter);

    // Credit notes are issued for invoices and offset against them: only invoices qualify.
    filter.SetDefaults();
    filter.FDobropisy = false;
    for (const char* page : {"VystaveniDobropisu", "VzajemneZapocty"}) {
        TVFakturyFilterFrame* frame = FilterFrame(QLatin1String(page));
        frame->Typ()->setEnabled(false);
        frame->ShowFilter(filter);
    }

    filter.SetDefaults();
    FilterFrame(QStringLiteral("ExportFaktur"))->ShowFilter(filter);
    FilterFrame(QStringLiteral("VymazaniFaktur"))->ShowFilter(filter);
}

QList<QWidget*> TForm1::StoredComponents() const {
    QList<QWidget*> components;
    for (int i = 0; i < FPageControl->count(); ++i) {
        const auto* page = static_cast<const TTabPage*>(FPageControl->widget(i));
        components += page->StoredControls();
        if (page->FilterFrame()) components.append(page->FilterFrame());
    }
    return components;
}

void TForm1::SaveControls(const QList<QWidget*>& components, const std::string& prefix) {
    TCustomIniFile& settings = Settings();
    settings.WriteInteger(kSaveSection, "PageIdx", FPageControl->currentIndex());
    for (QWidget* component : components) {
        if (component == FTerminal) continue;
        if (auto* frame = qobject_cast<TVFakturyFilterFrame*>(component))
            SaveControls(FrameComponents(*frame), prefix + Name(*frame) + ".");
        else
            SaveControl(settings, *component, prefix + Name(*component));
    }
}

void TForm1::LoadControls(const QList<QWidget*>& components, const std::string& prefix) {
    const TCustomIniFile& settings = Settings();
    // An index outside the pages selects none: no page shows and the start commands stay
    // disabled until the user picks a tab.
    const int pageIndex = settings.ReadInteger(kSaveSection, "PageIdx", 0);
    if (pageIndex >= 0 && pageIndex < FPageControl->count())
        FPageControl->setCurrentIndex(pageIndex);
    else
        FPageControl->SelectNone();
    for (QWidget* component : components) {
        if (component == FTerminal) continue;
        if (auto* frame = qobject_cast<TVFakturyFilterFrame*>(component)) {
            LoadControls(FrameComponents(*frame), prefix + Name(*frame) + ".");
            frame->UpdateVSControls();
        } else {
            LoadControl(settings, *component, prefix + Name(*component));
        }
    }
}

void TForm1::FitPagesHeight() {
    // The stack gives every page the geometry of the current one; what a page's contents need
    // at that width, without scroll bars, is compared with what the page shows.
    const auto* current = static_cast<const QScrollArea*>(FPageControl->widget(0));
    const QSize viewport = current->maximumViewportSize();
    int deficit = 0;
    for (int i = 0; i < FPageControl->count(); ++i) {
        QWidget* content = static_cast<const QScrollArea*>(FPageControl->widget(i))->widget();
        if (!content) continue;
        content->ensurePolished();  // a page not shown yet has its style's sizes only then
        int needed = content->minimumSizeHint().height();
        if (content->hasHeightForWidth())
            needed = std::max(needed, content->heightForWidth(viewport.width()));
        deficit = std::max(deficit, needed - viewport.height());
    }
    const QList<int> sizes = FSplitter->sizes();
    const int grow = std::min(deficit, sizes.value(1) - kLogMinHeight);
    if (grow > 0) FSplitter->setSizes({sizes.value(0) + grow, sizes.value(1) - grow});
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (FShown) return;
    FShown = true;
    RunCommand(this, [this] {
        FDM.Log().SetTerminal(FTerminal);
        ShowAgendaStatus();
        SetFilterDefaults();
        LoadControls(StoredComponents(), "");
        PageChanged();
    });
    // With the inputs as restored, once the window's layout has placed the pages.
    if (QLayout* frame = layout()) frame->activate();
    FitPagesHeight();
    // Documents that killed runs left unfinished: asked about once the window stands.
    QTimer::singleShot(
        0, this, [this] { RunCommand(this, [this] { OfferRecovery(this, CurrentAgenda()); }); });
}

void TForm1::closeEvent(QCloseEvent* event) {
    RunCommand(this, [this] { SaveControls(StoredComponents(), ""); });
    QMainWindow::closeEvent(event);
}
