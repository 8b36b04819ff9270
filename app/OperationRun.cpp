#include "app/OperationRun.h"

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/Busy.h"
#include "app/RunDialog.h"
#include "log/LogTerm.h"
#include "ops/RunProgress.h"

namespace {

using namespace std::chrono_literals;

// A run shorter than this shows no dialog.
constexpr auto kQuietTime = 500ms;
// How often the window thread looks at the run while it shows the dialog.
constexpr int kPollMilliseconds = 50;

// What the worker and the window thread share, all of it under FLock.
class TRunState final : public TTerminalSink {
public:
    ~TRunState() override { DetachListeners(); }

    // The logger on the worker: queue the text for the window thread.
    void AddLine(const std::string& text) override { Queue(true, text); }
    void AddChars(const std::string& text) override { Queue(false, text); }

    // Window thread: hands the queued text to the pane, in order.
    void DrainLog(TTerminalSink* pane) {
        std::vector<std::pair<bool, std::string>> pieces;
        {
            const std::lock_guard lock(FLock);
            pieces.swap(FLog);
        }
        if (!pane) return;
        for (const auto& [line, text] : pieces) {
            if (line)
                pane->AddLine(text);
            else
                pane->AddChars(text);
        }
    }

    // Worker: runs `task` on the window thread and waits.
    void AskWindowThread(const std::function<void()>& task) {
        std::unique_lock lock(FLock);
        FTask = &task;
        FTaskError = nullptr;
        FChanged.notify_all();
        FChanged.wait(lock, [this] { return FTask == nullptr; });
        if (FTaskError) std::rethrow_exception(std::exchange(FTaskError, nullptr));
    }

    // Window thread: runs the worker's pending task, if any. True when there was one.
    bool ServeTask() {
        const std::function<void()>* task = nullptr;
        {
            const std::lock_guard lock(FLock);
            task = FTask;
        }
        if (!task) return false;
        std::exception_ptr error;
        try {
            (*task)();
        } catch (...) {
            error = std::current_exception();
        }
        const std::lock_guard lock(FLock);
        FTask = nullptr;
        FTaskError = error;
        FChanged.notify_all();
        return true;
    }

    // Worker: the handler has ended (with `error`, or none).
    void Finish(std::exception_ptr error) {
        const std::lock_guard lock(FLock);
        FFinished = true;
        FError = std::move(error);
        FChanged.notify_all();
    }
    bool Finished() {
        const std::lock_guard lock(FLock);
        return FFinished;
    }
    std::exception_ptr Error() {
        const std::lock_guard lock(FLock);
        return FError;
    }

    // Window thread: waits until the run ends, a task is pending, or `timeout` has passed.
    void WaitForNews(std::chrono::milliseconds timeout) {
        std::unique_lock lock(FLock);
        FChanged.wait_for(lock, timeout, [this] { return FFinished || FTask != nullptr; });
    }

private:
    void Queue(bool line, const std::string& text) {
        const std::lock_guard lock(FLock);
        FLog.emplace_back(line, text);
    }

    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<std::pair<bool, std::string>> FLog;
    const std::function<void()>* FTask = nullptr;
    std::exception_ptr FTaskError;
    bool FFinished = false;
    std::exception_ptr FError;
};

// The run the current thread works for; set on its worker only.
thread_local TRunState* tRun = nullptr;

// Points the logger at the run's queue for the run, and back at the pane on every path.
class TLogRedirect {
public:
    TLogRedirect(TFileTermLogger& log, TRunState& run) : FLog(log), FPane(log.Terminal()) {
        log.SetTerminal(&run);
    }
    ~TLogRedirect() { FLog.SetTerminal(FPane); }
    TLogRedirect(const TLogRedirect&) = delete;
    TLogRedirect& operator=(const TLogRedirect&) = delete;
    TTerminalSink* Pane() const { return FPane; }

private:
    TFileTermLogger& FLog;
    TTerminalSink* FPane;
};

// The worker thread; joined on every path.
class TWorker {
public:
    TWorker(TRunState& run, TMoneyS3Agenda& agenda, TRunProgress& progress,
            const std::function<void()>& handler)
        : FThread([&run, &agenda, &progress, &handler] {
              tRun = &run;
              std::exception_ptr error;
              try {
                  RunWithProgress(agenda, progress, handler);
              } catch (...) {
                  error = std::current_exception();
              }
              tRun = nullptr;
              run.Finish(std::move(error));
          }) {}
    ~TWorker() { FThread.join(); }
    TWorker(const TWorker&) = delete;
    TWorker& operator=(const TWorker&) = delete;

private:
    std::thread FThread;
};

// The first part of a run, without events: serves the worker's questions and returns when the
// run has ended or when it is time for the dialog.
void WaitQuietly(TRunState& run, const TRunProgress& progress, TTerminalSink* pane,
                 bool serveEvents) {
    auto quietUntil = std::chrono::steady_clock::now() + kQuietTime;
    for (;;) {
        run.WaitForNews(20ms);
        // The user's input waits in the queue (and is dropped when the run ends).
        if (serveEvents) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (run.ServeTask()) quietUntil = std::chrono::steady_clock::now() + kQuietTime;
        run.DrainLog(pane);
        if (run.Finished()) return;
        if (progress.Started() && std::chrono::steady_clock::now() >= quietUntil) return;
    }
}

// The rest of a long run: the dialog, until the run ends.
void ShowRunDialog(QWidget* parent, TRunState& run, TRunProgress& progress, TTerminalSink* pane) {
    TRunDialog dialog(progress, parent);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        run.ServeTask();
        run.DrainLog(pane);
        dialog.Refresh();
        if (run.Finished()) dialog.accept();
    });
    poll.start(kPollMilliseconds);
    const TWindowWaitCursor wait(parent);  // the dialog's own cursor shows over the dialog
    if (!run.Finished()) dialog.exec();
}

}  // namespace

void RunOperationOnWorker(QWidget* parent, TMoneyS3Agenda& agenda, TFileTermLogger& log,
                          const std::function<void()>& handler, bool readsControls) {
    TRunState run;
    TRunProgress progress;
    {
        const TLogRedirect redirect(log, run);
        {
            const TWorker worker(run, agenda, progress, handler);
            WaitQuietly(run, progress, redirect.Pane(), !readsControls);
            if (!run.Finished()) ShowRunDialog(parent, run, progress, redirect.Pane());
        }
        run.DrainLog(redirect.Pane());
    }
    if (std::exception_ptr error = run.Error()) std::rethrow_exception(error);
}

void RunOnWindowThread(const std::function<void()>& task) {
    if (tRun)
        tRun->AskWindowThread(task);
    else
        task();
}
