#include "log/Terminal.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace {

// A whole line is one pane line whatever line ends it contains: they show as line breaks
// inside that line (U+2028), not as new lines.
QString DisplayLine(const std::string& text) {
    QString line = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n'))) {
        line.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
        line.replace(QLatin1Char('\r'), QChar::LineSeparator);
        line.replace(QLatin1Char('\n'), QChar::LineSeparator);
    }
    return line;
}

// Re-enables painting on every path out of an update.
class TPaintLock {
public:
    explicit TPaintLock(QWidget* widget) : widget_(widget) { widget_->setUpdatesEnabled(false); }
    ~TPaintLock() { widget_->setUpdatesEnabled(true); }
    TPaintLock(const TPaintLock&) = delete;
    TPaintLock& operator=(const TPaintLock&) = delete;

private:
    QWidget* widget_;
};

constexpr qsizetype kDecodeChunk = 1 << 16;

}  // namespace

// ---------------------------------------------------------------------------------------------
// TTerminalLines

void TTerminalLines::Append(const QString& line) {
    if (FCount > 0) FText += QLatin1Char('\n');
    FLastStart = FText.size();
    FText += line;
    ++FCount;
}

void TTerminalLines::PutAt(qsizetype column, QStringView ch) {
    qsizetype length = LastLength();
    if (length < column) FText.append(QString(column - length, QLatin1Char(' ')));
    qsizetype pos = FLastStart + column;
    if (pos == FText.size()) {
        FText.append(ch);
        return;
    }
    qsizetype replaced = std::min<qsizetype>(ch.size(), FText.size() - pos);
    // Never leave half of a surrogate pair behind.
    if (pos + replaced < FText.size() && FText.at(pos + replaced).isLowSurrogate() &&
        FText.at(pos + replaced - 1).isHighSurrogate())
        ++replaced;
    if (replaced == 1 && ch.size() == 1)
        FText[pos] = ch.front();
    else
        FText.replace(pos, replaced, ch.toString());
}

QStringView TTerminalLines::First() const {
    qsizetype end = FText.indexOf(QLatin1Char('\n'));
    return QStringView(FText).left(end < 0 ? FText.size() : end);
}

// ---------------------------------------------------------------------------------------------
// TTerminal

TTerminal::TTerminal(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Nobody undoes log output, and a history of a million lines costs memory.
    setUndoRedoEnabled(false);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    FThread = std::make_unique<TTerminalThread>(this);
}

TTerminal::~TTerminal() {
    // Loggers forget the pane before anything of it goes away.
    DetachListeners();
    FThread->StopThread();
    // The worker may be waiting for an update it handed to this thread; deliver it (it does
    // nothing once the thread is terminated) until the worker has left its loop.
    while (!FThread->WaitFinished(std::chrono::milliseconds(2)))
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    FThread.reset();
}

void TTerminal::AddLine(const std::string& text) {
    FThread->AddLine(text);
}

void TTerminal::AddChars(const std::string& text) {
    FThread->AddChars(text);
}

void TTerminal::PutChar(char32_t ch, TTerminalLines& lines) {
    if (lines.IsEmpty()) lines.Append(QString());
    switch (ch) {
        case 8:
            if (FCursorColumn > 0) {
                --FCursorColumn;
                if (FCursorColumn > 0 && FCursorColumn < lines.LastLength() &&
                    lines.LastAt(FCursorColumn).isLowSurrogate() &&
                    lines.LastAt(FCursorColumn - 1).isHighSurrogate())
                    --FCursorColumn;
            }
            break;
        case 10:
            lines.Append(QString(FCursorColumn, QLatin1Char(' ')));
            break;
        case 13:
            FCursorColumn = 0;
            break;
        default:
            if (QChar::requiresSurrogates(ch)) {
                const QChar pair[2] = {QChar(QChar::highSurrogate(ch)),
                                       QChar(QChar::lowSurrogate(ch))};
                lines.PutAt(FCursorColumn, QStringView(pair, 2));
                FCursorColumn += 2;
            } else {
                const QChar single(static_cast<char16_t>(ch));
                lines.PutAt(FCursorColumn, QStringView(&single, 1));
                FCursorColumn += 1;
            }
    }
}

// ---------------------------------------------------------------------------------------------
// TManualResetEvent

void TManualResetEvent::Set() {
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FSignalled = true;
    }
    FChanged.notify_all();
}

void TManualResetEvent::Reset() {
    std::lock_guard<std::mutex> lock(FMutex);
    FSignalled = false;
}

void TManualResetEvent::Wait() {
    std::unique_lock<std::mutex> lock(FMutex);
    FChanged.wait(lock, [this] { return FSignalled; });
}

// ---------------------------------------------------------------------------------------------
// TTerminalThread

TTerminalThread::TTerminalThread(TTerminal* terminal)
    : FTerminal(terminal), FThread([this] { Execute(); }) {}

TTerminalThread::~TTerminalThread() {
    if (FThread.joinable()) FThread.join();
}

void TTerminalThread::AddLine(std::string text) {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FPendingLines.push_back(std::move(text));
    }
    FWakeEvent.Set();
}

void TTerminalThread::AddChars(std::string text) {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FPendingChars += text;
    }
    FWakeEvent.Set();
}

void TTerminalThread::StopThread() {
    FTerminated = true;
    FWakeEvent.Set();
}

bool TTerminalThread::WaitFinished(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(FFinishedLock);
    return FFinishedChanged.wait_for(lock, timeout, [this] { return FFinished; });
}

void TTerminalThread::Execute() {
    while (!FTerminated) {
        FWakeEvent.Wait();
        if (FTerminated) break;
        // Text queued from here on sets the event again and is handled in the next round.
        FWakeEvent.Reset();
        // Only the user-interface thread may touch the control; waiting for the update keeps
        // one round's text together and paces the rounds to what the window can show.
        QMetaObject::invokeMethod(
            FTerminal,
            [this] {
                // The pane never raises towards anybody: an update that fails (out of
                // memory) loses its text, and the pane goes on with the next one.
                try {
                    UpdateTerminal();
                } catch (const std::exception&) {
                }
            },
            Qt::BlockingQueuedConnection);
    }
    {
        std::lock_guard<std::mutex> lock(FFinishedLock);
        FFinished = true;
    }
    FFinishedChanged.notify_all();
}

void TTerminalThread::UpdateTerminal() {
    if (FTerminated) return;
    TTerminal& pane = *FTerminal;
    QTextDocument* doc = pane.document();
    const qsizetype baseCount = doc->isEmpty() ? 0 : doc->blockCount();

    std::deque<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(FLock);
        lines.swap(FPendingLines);
    }
    if (!lines.empty()) {
        pane.FCursorColumn = 0;
        FLinesAdded = true;
    }

    // Lines beyond MaxLines go from the top, before the characters of this update.
    const qsizetype maxLines = std::max(0, pane.MaxLines());
    const qsizetype total = baseCount + static_cast<qsizetype>(lines.size());
    const qsizetype dropped = std::max<qsizetype>(0, total - maxLines);
    const qsizetype droppedBase = std::min(dropped, baseCount);
    const bool keepBaseLast = baseCount > 0 && dropped < baseCount;

    TTerminalLines tail;
    QString baseLast;
    if (keepBaseLast) {
        baseLast = doc->lastBlock().text();
        tail.Append(baseLast);
    }
    for (size_t i = static_cast<size_t>(dropped - droppedBase); i < lines.size(); ++i) {
        tail.Append(DisplayLine(lines[i]));
        std::string().swap(lines[i]);
    }
    lines.clear();

    std::string chars;
    {
        std::lock_guard<std::mutex> lock(FLock);
        chars.swap(FPendingChars);
    }
    if (!chars.empty()) {
        // Characters never continue a line that came as a whole line.
        if (FLinesAdded) tail.Append(QString());
        FLinesAdded = false;
        QStringDecoder decoder(QStringDecoder::Utf8);
        for (size_t at = 0; at < chars.size(); at += kDecodeChunk) {
            qsizetype size = std::min<qsizetype>(kDecodeChunk, chars.size() - at);
            QString part = decoder(QByteArrayView(chars.data() + at, size));
            for (qsizetype i = 0; i < part.size(); ++i) {
                char32_t ch = part.at(i).unicode();
                if (part.at(i).isHighSurrogate() && i + 1 < part.size() &&
                    part.at(i + 1).isLowSurrogate()) {
                    ch = QChar::surrogateToUcs4(part.at(i), part.at(i + 1));
                    ++i;
                }
                pane.PutChar(ch, tail);
            }
        }
        std::string().swap(chars);  // a million lines: do not hold them twice while showing
    }

    TPaintLock paintLock(&pane);
    ApplyToPane(droppedBase, keepBaseLast, baseLast, tail);

    QTextBlock last = doc->lastBlock();
    const qsizetype caret =
        last.position() + std::min<qsizetype>(pane.FCursorColumn, last.length() - 1);
    QTextCursor cursor = pane.textCursor();
    if (cursor.selectionStart() != caret || cursor.hasSelection()) {
        cursor.setPosition(static_cast<int>(caret));
        pane.setTextCursor(cursor);
    }
    pane.ensureCursorVisible();
}

// Replaces the pane's text by the working copy only where it changed: lines dropped from the
// top, the last line rewritten, new lines appended. Repainting a million lines for each
// update would freeze the window.
void TTerminalThread::ApplyToPane(qsizetype droppedBase, bool keepBaseLast, const QString& baseLast,
                                  const TTerminalLines& tail) {
    TTerminal& pane = *FTerminal;
    QTextDocument* doc = pane.document();
    if (!keepBaseLast) {
        bool empty = tail.IsEmpty() || (tail.Count() == 1 && tail.Text().isEmpty());
        if (droppedBase > 0 || !empty) pane.setPlainText(tail.Text());
        return;
    }
    const QStringView first = tail.First();
    const bool lastChanged = first != baseLast;
    if (droppedBase == 0 && !lastChanged && tail.Count() == 1) return;

    QTextCursor edit(doc);
    edit.beginEditBlock();
    if (droppedBase > 0) {
        edit.setPosition(0);
        edit.setPosition(doc->findBlockByNumber(static_cast<int>(droppedBase)).position(),
                         QTextCursor::KeepAnchor);
        edit.removeSelectedText();
    }
    if (lastChanged) {
        edit.setPosition(doc->lastBlock().position());
        edit.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        edit.insertText(tail.Text());
    } else {
        edit.movePosition(QTextCursor::End);
        edit.insertText(tail.Text().mid(first.size()));
    }
    edit.endEditBlock();
}
