#pragma once
// TTerminal: the log pane, a read-only plain-text control without word wrap that behaves like
// a teletype. Text comes from any thread through AddLine (a whole line) and AddChars
// (characters applied by PutChar: CR returns to column 0, LF starts a new line keeping the
// column, backspace moves left without erasing, anything else overwrites at the cursor). The
// text is queued; the pane's worker thread (TTerminalThread) has the user-interface thread
// apply everything queued since the last round in one update. At most MaxLines lines are
// kept; older ones are dropped from the top.
//
// Thread contract: AddLine and AddChars from any thread; they only queue and never raise or
// wait for the user-interface thread. Everything else on the user-interface thread. While
// that thread is busy, queued text accumulates and shows when it is next free.
//
// Destruction stops the worker and waits for it: loggers attached to the pane forget it
// first, text still queued is dropped, and no thread outlives the pane.
//
// Columns count UTF-16 units of the displayed text (a character outside the Basic
// Multilingual Plane takes two); a line-end character inside a whole line shows as a line
// break within that one pane line.

#include <QPlainTextEdit>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "log/TerminalSink.h"

class TTerminalThread;

// The lines an update works on: the pane's last line (the only one characters may change)
// followed by the lines the update adds, held in one buffer separated by '\n'.
class TTerminalLines {
public:
    int Count() const { return FCount; }
    bool IsEmpty() const { return FCount == 0; }
    void Append(const QString& line);
    // Length of the last line. REQUIRES: !IsEmpty().
    qsizetype LastLength() const { return FText.size() - FLastStart; }
    // The character at a 0-based column of the last line.
    QChar LastAt(qsizetype column) const { return FText.at(FLastStart + column); }
    // Pads the last line with blanks to `column`, then writes `ch` there, overwriting what is
    // there. REQUIRES: !IsEmpty().
    void PutAt(qsizetype column, QStringView ch);
    const QString& Text() const { return FText; }
    // The first line.
    QStringView First() const;

private:
    QString FText;
    qsizetype FLastStart = 0;
    int FCount = 0;
};

class TTerminal : public QPlainTextEdit, public TTerminalSink {
    Q_OBJECT
public:
    explicit TTerminal(QWidget* parent = nullptr);
    ~TTerminal() override;

    // Most lines kept (default 100; the main window uses 999999). A negative value acts as 0.
    int MaxLines() const { return FMaxLines; }
    void SetMaxLines(int value) { FMaxLines = value; }

    void AddLine(const std::string& text) override;
    void AddChars(const std::string& text) override;

    // Applies one character (code point) to the lines of an update, at FCursorColumn.
    virtual void PutChar(char32_t ch, TTerminalLines& lines);
    int CursorColumn() const { return FCursorColumn; }

protected:
    int FCursorColumn = 0;

private:
    friend class TTerminalThread;
    int FMaxLines = 100;
    std::unique_ptr<TTerminalThread> FThread;
};

// An event that stays signalled until it is reset (a manual-reset event).
class TManualResetEvent {
public:
    void Set();
    void Reset();
    void Wait();

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FSignalled = false;
};

// The pane's worker: it waits for queued text and has the user-interface thread apply it
// (UpdateTerminal), waiting until that has run. It never touches the control itself.
class TTerminalThread {
public:
    // Starts the thread.
    explicit TTerminalThread(TTerminal* terminal);
    // Joins the thread. REQUIRES: StopThread() and WaitFinished() have returned true.
    ~TTerminalThread();
    TTerminalThread(const TTerminalThread&) = delete;
    TTerminalThread& operator=(const TTerminalThread&) = delete;

    // From any thread: queue text, then wake the worker.
    void AddLine(std::string text);
    void AddChars(std::string text);
    // Marks the thread terminated and wakes it.
    void StopThread();
    bool Terminated() const { return FTerminated.load(); }
    // True once the worker has left its loop.
    bool WaitFinished(std::chrono::milliseconds timeout);

    // On the user-interface thread: applies all queued text to the pane.
    void UpdateTerminal();

private:
    void Execute();
    void ApplyToPane(qsizetype droppedBase, bool keepBaseLast, const QString& baseLast,
                     const TTerminalLines& tail);

    TTerminal* FTerminal;
    std::mutex FLock;  // guards FPendingLines and FPendingChars
    std::deque<std::string> FPendingLines;
    std::string FPendingChars;
    TManualResetEvent FWakeEvent;
    bool FLinesAdded = false;  // user-interface thread only
    std::atomic<bool> FTerminated{false};
    std::mutex FFinishedLock;
    std::condition_variable FFinishedChanged;
    bool FFinished = false;
    std::thread FThread;  // last: runs only once everything above exists
};
