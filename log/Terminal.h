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
//
// A log may grow to a million lines: the pane keeps its lines in a TLineStore (UTF-8, a little
// more than the bytes of the text) and paints only the lines in view; selecting with the mouse
// or Ctrl+A and copying (Ctrl+C, the context menu) work on those lines. The text document of
// the underlying QPlainTextEdit holds only the last kDocumentLines lines, with the caret
// placed as the update rules say, for code that reads the pane as a document; emptying that
// document (clear(), the window's command "V&ymazat log") empties the pane.

#include <QPlainTextEdit>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "log/LineStore.h"
#include "log/TerminalSink.h"

class TTerminalThread;

// The lines an update works on: the pane's last line (the only one characters may change)
// followed by the lines the update adds. All but the last are kept as UTF-8; the last one is
// the text characters are put into.
class TTerminalLines {
public:
    int Count() const { return static_cast<int>(FDone.Count()) + (FHasLast ? 1 : 0); }
    bool IsEmpty() const { return !FHasLast; }
    void Append(const QString& line);
    // The same for a line given as UTF-8.
    void AppendUtf8(std::string_view line);
    // Appends every line of `lines`, taking over its storage.
    void AppendLines(TLineStore&& lines);
    // Drops up to `count` lines from the top.
    void DropFront(std::size_t count);
    // Length of the last line. REQUIRES: !IsEmpty().
    qsizetype LastLength() const { return LastText().size(); }
    // The character at a 0-based column of the last line.
    QChar LastAt(qsizetype column) const { return LastText().at(column); }
    // Pads the last line with blanks to `column`, then writes `ch` there, overwriting what is
    // there. REQUIRES: !IsEmpty().
    void PutAt(qsizetype column, QStringView ch);
    // Appends to the last line. REQUIRES: !IsEmpty().
    void AppendToLast(QStringView text);
    // All lines joined by '\n'.
    QString Text() const;
    // Moves every line to the end of `store` and leaves this empty.
    void MoveTo(TLineStore& store);

private:
    const QString& LastText() const;
    void FinishLast();

    TLineStore FDone;
    bool FHasLast = false;
    // The last line, as UTF-8 until characters need it as text.
    mutable bool FLastIsText = false;
    mutable std::string FLastUtf8;
    mutable QString FLast;
};

class TTerminal : public QPlainTextEdit, public TTerminalSink {
    Q_OBJECT
public:
    // How many of the last lines the text document holds.
    static constexpr qsizetype kDocumentLines = 20000;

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

    // The pane's lines, all of them (the document holds only the last ones).
    qsizetype LineCount() const { return static_cast<qsizetype>(FLines.Count()); }
    QString Line(qsizetype index) const;
    // The first line in view.
    qsizetype TopLine() const { return FTop; }
    // The user's selection (lines joined by '\n'), selecting every line, and copying the
    // selection to the clipboard.
    bool HasSelectedLines() const { return FSelAnchor != FSelEnd; }
    QString SelectedLines() const;
    void SelectAllLines();
    void CopySelectedLines() const;

protected:
    int FCursorColumn = 0;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    friend class TTerminalThread;
    // A place in the lines: line index and column (UTF-16 units).
    struct TPlace {
        qsizetype Line = 0;
        qsizetype Column = 0;
        auto operator<=>(const TPlace&) const = default;
    };

    int LineHeight() const;
    int CharWidth() const;
    qsizetype VisibleLines() const;
    // Sets the scroll bars' ranges from the lines and puts the view back at FTop.
    void AdjustScrollBars();
    void ScrollToLine(qsizetype top);
    // Scrolls as little as needed to show the caret (the cursor column of the last line).
    void ShowCaret();
    TPlace PlaceAt(const QPoint& point) const;
    void ClearSelection();
    // The document holds the last kDocumentLines lines again after an update; `lastChanged`
    // tells whether the line that was last before has changed.
    void UpdateDocument(std::size_t oldEnd, bool lastChanged);
    void PlaceDocumentCaret();
    void DocumentChanged();

    int FMaxLines = 100;
    TLineStore FLines;
    // Absolute numbers (TLineStore::Base) of the lines the document holds.
    std::size_t FDocumentFirst = 0;
    std::size_t FDocumentEnd = 0;
    bool FUpdatingDocument = false;
    // Scroll bar changes made by the editor underneath (by document blocks) move no view.
    bool FKeepView = false;
    qsizetype FTop = 0;
    TPlace FSelAnchor, FSelEnd;
    bool FSelecting = false;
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
    void AddLine(std::string_view text);
    void AddChars(std::string_view text);
    // Marks the thread terminated and wakes it.
    void StopThread();
    bool Terminated() const { return FTerminated.load(); }
    // True once the worker has left its loop.
    bool WaitFinished(std::chrono::milliseconds timeout);

    // On the user-interface thread: applies all queued text to the pane.
    void UpdateTerminal();

private:
    void Execute();

    TTerminal* FTerminal;
    std::mutex FLock;  // guards FPendingLines and FPendingChars
    // Queued whole lines (line ends inside already shown as line separators) and characters;
    // both compact, so that a million queued lines cost about their bytes.
    TLineStore FPendingLines;
    std::deque<std::string> FPendingChars;  // in arrival order, in pieces of about a mebibyte
    TManualResetEvent FWakeEvent;
    bool FLinesAdded = false;  // user-interface thread only
    std::atomic<bool> FTerminated{false};
    std::mutex FFinishedLock;
    std::condition_variable FFinishedChanged;
    bool FFinished = false;
    std::thread FThread;  // last: runs only once everything above exists
};
