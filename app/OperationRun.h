#pragma once
// Running the operation of a start command on a worker thread, so that a long run keeps the
// window painted and can be cancelled.
//
// RunOperationOnWorker runs the page's handler on a new thread and returns when it has ended,
// with the handler's exception (if any) raised again on the window thread. The window thread
// first waits without processing events, as a synchronous run did: the handler reads its
// controls meanwhile, and no event can change them under it. Once the operation's document walk
// has begun and the run has taken half a second, the window thread shows the modal TRunDialog
// (counts and "Přerušit") until the run ends; a shorter run shows nothing. The report lines the
// operation writes reach the log pane through a queue that the window thread empties, so the
// pane never hears from the worker directly. A cancelled run ends with the line "Přerušeno
// uživatelem po %d dokladech" and no error.
//
// Thread rule: the agenda context, its tables and the engine connections they hold belong to the
// worker from the start of the run to its end, and to the window thread otherwise; the window
// does not touch them meanwhile (its start and settings commands are shut off while a run lasts).
// Widgets belong to the window thread: a handler reads its controls before its operation's walk
// begins, and shows anything (a question, a message) through RunOnWindowThread.

#include <functional>

class QWidget;
class TFileTermLogger;
class TMoneyS3Agenda;

// Window thread only. REQUIRES: no other run is going on. `readsControls` false: the handler
// reads no widgets (the undo), so the window thread serves its events other than the user's
// input from the start, and the window stays painted also before the dialog shows.
void RunOperationOnWorker(QWidget* parent, TMoneyS3Agenda& agenda, TFileTermLogger& log,
                          const std::function<void()>& handler, bool readsControls = true);

// On the worker of a run: runs `task` on the window thread and waits for it; an exception from
// it is raised again here. Anywhere else: runs `task` at once.
void RunOnWindowThread(const std::function<void()>& task);
