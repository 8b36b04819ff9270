#pragma once
// One tab page of the main window: a word-wrapped description at the top, the page's filter
// frame (operation pages on issued invoices), the operation's own inputs and, once the
// operation exists, the handler of the page action. The window composes the pages, stores and
// restores what `StoredControls` lists, and runs `Handler` for "&Start!" and "&Test!".
//
// An operation page registers its handler with `SetHandler` (normally in its constructor);
// the handler reads the page's controls afresh, takes the agenda context from `Agenda()` at the
// moment of the call (the window has already set its test flag) and raises an exception for
// anything it refuses. Pages without a handler have no page action, so the start commands stay
// disabled on them. User-interface thread only, but for the handler: it runs on the worker of
// the run while the window thread waits (app/OperationRun.h), so it reads its controls before
// it calls the operation and asks the user anything through RunOnWindowThread.

#include <QList>
#include <QScrollArea>
#include <functional>

class QBoxLayout;
class QFormLayout;
class QLabel;
class TMoneyS3Agenda;
class TVFakturyFilterFrame;

class TTabPage : public QScrollArea {
    Q_OBJECT
public:
    using THandler = std::function<void()>;
    using TAgendaSource = std::function<TMoneyS3Agenda&()>;

    struct TLayout {
        QString FilterName;     // name of the embedded filter frame; empty: no frame
        bool Border = true;     // 10-pixel border around the page's contents
        bool Emphasis = false;  // bold description that fills the page (the page "Info")
    };

    TTabPage(const QString& name, const QString& caption, const QString& description,
             TLayout layout, QWidget* parent = nullptr);

    QString Caption() const { return FCaption; }
    QLabel* Description() const { return FDescription; }
    // The filter frame, named after the page's filter ("OpravaVSFakturyFilter"); none on pages
    // without a filter.
    TVFakturyFilterFrame* FilterFrame() const { return FFilterFrame; }
    // The page's own inputs that the window stores under their object names, in page order.
    const QList<QWidget*>& StoredControls() const { return FStoredControls; }

    const THandler& Handler() const { return FHandler; }
    bool HasHandler() const { return static_cast<bool>(FHandler); }
    void SetHandler(THandler handler);

    void SetAgendaSource(TAgendaSource source) { FAgendaSource = std::move(source); }
    // How the page runs a long task of its own (the undo) as the window runs an operation: on
    // the worker, with the progress dialog; the window shows what it raises.
    using TRunner = std::function<void(const THandler&)>;
    void SetRunner(TRunner runner) { FRunner = std::move(runner); }

signals:
    void HandlerChanged();

protected:
    // The current agenda context of the data module; raises when the window gave none.
    TMoneyS3Agenda& Agenda() const;
    // Runs `task` through the window's runner (at once, here, when the window gave none).
    void RunLong(const THandler& task) const;
    // Where subclasses put their inputs, below the filter frame.
    QBoxLayout* Body() const { return FBody; }
    // A labelled row of inputs in the body; an empty label gives a row without one.
    void AddRow(const QString& label, QWidget* control);
    // Records a control to be stored and restored; returns it for chaining.
    template <class T>
    T* Stored(T* control) {
        FStoredControls.append(control);
        return control;
    }

private:
    QString FCaption;
    QLabel* FDescription = nullptr;
    TVFakturyFilterFrame* FFilterFrame = nullptr;
    QBoxLayout* FBody = nullptr;
    QFormLayout* FForm = nullptr;
    QList<QWidget*> FStoredControls;
    THandler FHandler;
    TAgendaSource FAgendaSource;
    TRunner FRunner;
};
