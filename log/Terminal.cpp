/*
 * Shows log output in a read-only pane that other threads can feed without touching the widget.
 * AddLine and AddChars put text into two locked queues and set an event; a worker thread wakes on
 * it and hands UpdateTerminal to the user-interface thread, waiting until it is done. That update
 * takes the queues, cuts old lines off the top, runs characters through PutChar into a working
 * copy and moves the result into FLines. Painting, scrolling, selection and copying read FLines;
 * the editor's own document mirrors just its last kDocumentLines lines. The destructor keeps
 * delivering posted calls while the worker stops, or both threads would wait for each other.
 */
#include "log/Terminal.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cstring>
#include <typeinfo>

namespace {

// A whole line is one pane line whatever line ends it contains: they show as line breaks
// inside that line (U+2028, here in UTF-8), not as new lines.
constexpr std::string_view kLineSeparator = "\xE2\x80\xA8";

// CR LF counts as one line end, a lone CR or LF as one each: "a\r\nb\nc" becomes a, b and c with
// one separator between neighbours, while "\n\r" gives two.
std::string DisplayLine(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 4);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            line += kLineSeparator;
        } else {
            line += c;
        }
    }
    return line;
}

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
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

// Sets a flag for the life of a scope.
class TFlagScope {
public:
    explicit TFlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    // The flag is cleared, not put back to its former value, so two scopes on the same flag must
    // not be nested: the inner one would end the outer one's protection.
    ~TFlagScope() { flag_ = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& flag_;
};

// Not backspace, LF, CR or half of a surrogate pair: PutChar just puts it at the cursor.
bool IsOrdinary(QChar ch) {
    const char16_t code = ch.unicode();
    return code != 8 && code != 10 && code != 13 && !ch.isSurrogate();
}

constexpr qsizetype kDecodeChunk = 1 << 16;
// Upper bound in bytes for joining queued texts into one piece. UpdateTerminal frees piece by
// piece, so smaller pieces give memory back sooner while a large backlog is shown.
constexpr size_t kCharsPiece = 1 << 20;
constexpr int kMargin = 4;

}  // namespace

// ---------------------------------------------------------------------------------------------
// TTerminalLines

const QString& TTerminalLines::LastText() const {
    // The last line is held either as UTF-8 or as a QString, and FLastIsText says which one is
    // valid. It is converted on the first access that needs characters, so whole lines that merely
    // pass through are never decoded. The swap also releases the UTF-8 buffer, which clear() need
    // not do.
    if (!FLastIsText) {
        FLast = FromUtf8(FLastUtf8);
        std::string().swap(FLastUtf8);
        FLastIsText = true;
    }
    return FLast;
}

// Closes the open last line by moving it into FDone as UTF-8. Each append calls this first,
// because lines in FDone are no longer edited; without an open line it does nothing.
void TTerminalLines::FinishLast() {
    if (!FHasLast) return;
    if (FLastIsText) {
        const QByteArray utf8 = FLast.toUtf8();
        FDone.Append(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    } else {
        FDone.Append(FLastUtf8);
    }
    FHasLast = false;
}

void TTerminalLines::Append(const QString& line) {
    FinishLast();
    FLast = line;
    FLastUtf8.clear();
    FLastIsText = true;
    FHasLast = true;
}

// The text is copied, so the caller may drop the line that the view points into straight
// afterwards, as UpdateTerminal does with the pane's last line.
void TTerminalLines::AppendUtf8(std::string_view line) {
    FinishLast();
    FLastUtf8.assign(line);
    FLast.clear();
    FLastIsText = false;
    FHasLast = true;
}

void TTerminalLines::AppendLines(TLineStore&& lines) {
    if (lines.IsEmpty()) return;
    FinishLast();
    // The newest incoming line becomes the open one, since characters may still change it; the
    // others go to FDone in one move. It must be copied before DropBack removes it from the store.
    FLastUtf8.assign(lines.Last());
    FLast.clear();
    FLastIsText = false;
    FHasLast = true;
    lines.DropBack();
    FDone.AppendStore(std::move(lines));
}

// Finished lines go first, and the open line goes only when the count reaches beyond them. With 3
// finished lines and an open one, a count of 3 keeps the open line and 4 empties everything.
void TTerminalLines::DropFront(std::size_t count) {
    const std::size_t done = std::min(count, FDone.Count());
    FDone.DropFront(done);
    if (count > done && FHasLast) {
        FHasLast = false;
        FLast.clear();
        FLastUtf8.clear();
    }
}

void TTerminalLines::PutAt(qsizetype column, QStringView ch) {
    LastText();
    qsizetype length = FLast.size();
    // A cursor beyond the end is bridged with spaces: column 5 on "ab" adds three, and the
    // character then lands at the end through the branch below.
    if (length < column) FLast.append(QString(column - length, QLatin1Char(' ')));
    if (column == FLast.size()) {
        FLast.append(ch);
        return;
    }
    // Overwrites as many UTF-16 units as the new character has: "X" at column 1 of "abc" gives
    // "aXc". A pair written over the last unit of a line replaces that one unit and makes the line
    // longer.
    qsizetype replaced = std::min<qsizetype>(ch.size(), FLast.size() - column);
    // Never leave half of a surrogate pair behind.
    if (column + replaced < FLast.size() && FLast.at(column + replaced).isLowSurrogate() &&
        FLast.at(column + replaced - 1).isHighSurrogate())
        ++replaced;
    if (replaced == 1 && ch.size() == 1)
        FLast[column] = ch.front();
    else
        FLast.replace(column, replaced, ch.toString());
}

void TTerminalLines::AppendToLast(QStringView text) {
    LastText();
    FLast.append(text);
}

QString TTerminalLines::Text() const {
    QString text;
    for (std::size_t i = 0; i < FDone.Count(); ++i) {
        if (i > 0) text += QLatin1Char('\n');
        text += FromUtf8(FDone.At(i));
    }
    if (FHasLast) {
        if (!FDone.IsEmpty()) text += QLatin1Char('\n');
        text += LastText();
    }
    return text;
}

// Leaves this object without lines. The open line has to be finished first, or it would be missing
// from the store.
void TTerminalLines::MoveTo(TLineStore& store) {
    FinishLast();
    store.AppendStore(std::move(FDone));
}

// ---------------------------------------------------------------------------------------------
// TTerminal

TTerminal::TTerminal(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Nobody undoes log output.
    setUndoRedoEnabled(false);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The pane paints and scrolls its lines itself: the editor's own scrolling by document
    // blocks would fight it.
    disconnect(document()->documentLayout(), SIGNAL(documentSizeChanged(QSizeF)), this,
               SLOT(_q_adjustScrollbars()));
    disconnect(verticalScrollBar(), SIGNAL(actionTriggered(int)), this,
               SLOT(_q_verticalScrollbarActionTriggered(int)));
    // Connected so that a document emptied from outside is noticed; the pane's own edits raise the
    // same signal and are told apart by FUpdatingDocument.
    connect(document(), &QTextDocument::contentsChanged, this, &TTerminal::DocumentChanged);
    // Started last, when the pane is set up, because the worker addresses its updates to this
    // object.
    FThread = std::make_unique<TTerminalThread>(this);
}

TTerminal::~TTerminal() {
    // Loggers forget the pane before anything of it goes away; so does the document.
    DetachListeners();
    // The base class destroys the document after the members of this class are gone, so its
    // signals must no longer lead to DocumentChanged.
    disconnect(document(), nullptr, this, nullptr);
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

// Works like a teletype on the last line, with FCursorColumn counted in UTF-16 units. Control
// characters move the cursor or open a line; any other character overwrites what stands at the
// cursor. "abc", CR, "X" therefore shows "Xbc".
void TTerminal::PutChar(char32_t ch, TTerminalLines& lines) {
    if (lines.IsEmpty()) lines.Append(QString());
    switch (ch) {
        case 8:
            if (FCursorColumn > 0) {
                // Backspace moves the cursor and erases nothing. If it lands on the second half of
                // a surrogate pair it steps once more: with a pair in columns 4 and 5, it goes
                // from 6 to 4.
                --FCursorColumn;
                if (FCursorColumn > 0 && FCursorColumn < lines.LastLength() &&
                    lines.LastAt(FCursorColumn).isLowSurrogate() &&
                    lines.LastAt(FCursorColumn - 1).isHighSurrogate())
                    --FCursorColumn;
            }
            break;
        case 10:
            // LF goes down but keeps the column, so the new line is filled with spaces up to it:
            // "ab", LF, "c" puts the c in column 2. Only CR returns to column 0, hence CR LF
            // starts a line at the left.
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

// The index counts from the oldest line still held, not from the absolute numbers that
// FLines.Base() and End() use. Dropping lines from the top therefore shifts it.
QString TTerminal::Line(qsizetype index) const {
    return FromUtf8(FLines.At(static_cast<std::size_t>(index)));
}

// ---- the document ----

// The document emptied by anybody but the update (clear(), the window's command) empties the
// pane; the cursor column and the queues stay.
void TTerminal::DocumentChanged() {
    // Changes made by UpdateDocument are skipped here; otherwise a moment in which its edit leaves
    // the document empty would wipe the pane's lines.
    if (FUpdatingDocument || !document()->isEmpty() || FLines.IsEmpty()) return;
    FLines.Clear();
    // Equal bounds mean that the document mirrors no line, so the next UpdateDocument rebuilds it
    // instead of patching it.
    FDocumentFirst = FDocumentEnd = FLines.End();
    FTop = 0;
    FSelAnchor = FSelEnd = TPlace();
    AdjustScrollBars();
    viewport()->update();
}

// Brings the document up to date with FLines, which must already hold the new state. It edits in
// place where it can, as replacing the whole text for each update would cost far more. The
// parameter oldEnd is the absolute end before the update, and lastChanged tells that the line just
// before it now reads differently.
void TTerminal::UpdateDocument(std::size_t oldEnd, bool lastChanged) {
    TFlagScope updating(FUpdatingDocument);
    TFlagScope keepView(FKeepView);
    QTextDocument* doc = document();
    const std::size_t end = FLines.End();
    // The inner min keeps the unsigned subtraction from wrapping while fewer than kDocumentLines
    // lines have ever been counted: then it yields 0 and Base() decides.
    const std::size_t first =
        std::max(FLines.Base(), end - std::min<std::size_t>(end, kDocumentLines));
    auto text = [this](std::size_t from, std::size_t to) {
        QString joined;
        for (std::size_t n = from; n < to; ++n) {
            if (n > from) joined += QLatin1Char('\n');
            joined += FromUtf8(FLines.At(n - FLines.Base()));
        }
        return joined;
    };
    // Patching needs a document that mirrored the pane right up to this update and still shares at
    // least one line with the new range. Otherwise, for instance after a burst longer than the
    // document, the text is set anew.
    const bool kept = FDocumentFirst < FDocumentEnd && oldEnd == FDocumentEnd &&
                      first < FDocumentEnd && first >= FDocumentFirst;
    if (!kept) {
        // A document without text already stands for no line as well as for one empty line, so it
        // is not set again.
        const bool empty = first == end || (end - first == 1 && FLines.Last().empty());
        if (!(empty && doc->isEmpty())) setPlainText(text(first, end));
    } else if (first > FDocumentFirst || lastChanged || end > FDocumentEnd) {
        QTextCursor edit(doc);
        edit.beginEditBlock();
        // Each pane line is one document block, so a difference of line numbers is a block number.
        // With FDocumentFirst 10 and first 13, everything before block 3 is removed, line breaks
        // included.
        if (first > FDocumentFirst) {
            edit.setPosition(0);
            edit.setPosition(
                doc->findBlockByNumber(static_cast<int>(first - FDocumentFirst)).position(),
                QTextCursor::KeepAnchor);
            edit.removeSelectedText();
        }
        if (lastChanged) {
            // The old last line is replaced together with the lines after it in one insertion,
            // which is why the text starts at FDocumentEnd - 1. The front was cut before, but the
            // last block is still that line.
            edit.setPosition(doc->lastBlock().position());
            edit.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            edit.insertText(text(FDocumentEnd - 1, end));
        } else if (end > FDocumentEnd) {
            edit.movePosition(QTextCursor::End);
            // The leading line feed ends the old last block; without it the first new line would
            // be joined to it.
            edit.insertText(QLatin1Char('\n') + text(FDocumentEnd, end));
        }
        edit.endEditBlock();
    }
    FDocumentFirst = first;
    FDocumentEnd = end;
}

// The caret waits at the cursor column of the last line, nothing selected; it is moved only
// when it is elsewhere.
void TTerminal::PlaceDocumentCaret() {
    TFlagScope keepView(FKeepView);
    QTextBlock last = document()->lastBlock();
    // A block's length includes its end mark, so "abc" has length 4 and the caret goes to 3 at
    // most, even if the cursor column is beyond the text.
    const qsizetype caret = last.position() + std::min<qsizetype>(FCursorColumn, last.length() - 1);
    QTextCursor cursor = textCursor();
    if (cursor.selectionStart() != caret || cursor.hasSelection()) {
        cursor.setPosition(static_cast<int>(caret));
        setTextCursor(cursor);
    }
}

// ---- geometry and scrolling ----

int TTerminal::LineHeight() const {
    // Never below 1, since the height is used as a divisor.
    return std::max(1, fontMetrics().lineSpacing());
}

int TTerminal::CharWidth() const {
    return std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('x')));
}

qsizetype TTerminal::VisibleLines() const {
    return std::max<qsizetype>(1, viewport()->height() / LineHeight());
}

// Sets both bars from the pane's lines and pulls FTop into range. With 100 lines and 20 visible
// the range is 0 to 80, and an FTop of 90 becomes 80. Callers may therefore set FTop freely and
// call this afterwards.
void TTerminal::AdjustScrollBars() {
    const qsizetype visible = VisibleLines();
    const qsizetype maxTop = std::max<qsizetype>(0, LineCount() - visible);
    QScrollBar* vertical = verticalScrollBar();
    // Without the blocker, changing the range could move the bar's value and have scrollContentsBy
    // overwrite FTop before it is clamped and written to the bar.
    const QSignalBlocker blockVertical(vertical);
    vertical->setRange(0, static_cast<int>(std::min<qsizetype>(maxTop, INT_MAX)));
    vertical->setPageStep(static_cast<int>(visible));
    vertical->setSingleStep(1);
    FTop = std::clamp<qsizetype>(FTop, 0, maxTop);
    vertical->setValue(static_cast<int>(FTop));

    const qsizetype width = static_cast<qsizetype>(FLines.MaxLength()) * CharWidth() + 2 * kMargin;
    QScrollBar* horizontal = horizontalScrollBar();
    const QSignalBlocker blockHorizontal(horizontal);
    const int value = horizontal->value();
    horizontal->setRange(
        0, static_cast<int>(std::clamp<qsizetype>(width - viewport()->width(), 0, INT_MAX)));
    horizontal->setPageStep(viewport()->width());
    horizontal->setSingleStep(CharWidth());
    // Set again after the range, so that the old position is kept where it still fits and is
    // limited to the new maximum otherwise.
    horizontal->setValue(value);
}

void TTerminal::ScrollToLine(qsizetype top) {
    FTop = top;
    AdjustScrollBars();
    viewport()->update();
}

void TTerminal::ShowCaret() {
    if (FLines.IsEmpty()) return;
    const qsizetype caretLine = LineCount() - 1;
    const qsizetype visible = VisibleLines();
    // A local copy, because moving the horizontal bar below runs scrollContentsBy, which writes
    // FTop.
    qsizetype top = FTop;
    if (caretLine < top) top = caretLine;
    if (caretLine >= top + visible) top = caretLine - visible + 1;
    QScrollBar* horizontal = horizontalScrollBar();
    const int x = FCursorColumn * CharWidth();
    if (x < horizontal->value())
        horizontal->setValue(x);
    else if (x + CharWidth() > horizontal->value() + viewport()->width() - 2 * kMargin)
        horizontal->setValue(x + CharWidth() - viewport()->width() + 2 * kMargin);
    ScrollToLine(top);
}

// The editor underneath sets its scroll bars by the document's blocks when it is resized or
// shown; the pane's view stays where it was and the bars get the pane's ranges back.
void TTerminal::resizeEvent(QResizeEvent* event) {
    {
        TFlagScope keepView(FKeepView);
        QPlainTextEdit::resizeEvent(event);
    }
    AdjustScrollBars();
}

void TTerminal::showEvent(QShowEvent* event) {
    {
        TFlagScope keepView(FKeepView);
        QPlainTextEdit::showEvent(event);
    }
    AdjustScrollBars();
}

void TTerminal::changeEvent(QEvent* event) {
    {
        TFlagScope keepView(FKeepView);
        QPlainTextEdit::changeEvent(event);
    }
    if (event->type() == QEvent::FontChange) AdjustScrollBars();
}

void TTerminal::scrollContentsBy(int, int) {
    // Here the view follows the bars, whether moved by mouse, wheel or keys. While FKeepView is
    // set, the movement comes from the base editor's own layout work and must not change FTop.
    if (!FKeepView) FTop = verticalScrollBar()->value();
    viewport()->update();
}

void TTerminal::wheelEvent(QWheelEvent* event) {
    // Goes past QPlainTextEdit to the scroll area, which just moves the bars; the view then
    // follows through scrollContentsBy.
    QAbstractScrollArea::wheelEvent(event);
}

// ---- painting ----

void TTerminal::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().base());
    painter.setFont(font());
    const QFontMetrics metrics = fontMetrics();
    const int height = LineHeight();
    const int left = kMargin - horizontalScrollBar()->value();
    // One line more than fits completely, so that a line cut off by the lower edge is painted too.
    const qsizetype end = std::min(LineCount(), FTop + VisibleLines() + 1);
    // The anchor may lie after the end when the user drags upwards; sorting the two places makes
    // both directions equal.
    const TPlace from = std::min(FSelAnchor, FSelEnd);
    const TPlace to = std::max(FSelAnchor, FSelEnd);
    for (qsizetype line = FTop; line < end; ++line) {
        const QString text = Line(line);
        const int top = static_cast<int>(line - FTop) * height;
        const int baseline = top + metrics.ascent();
        if (from < to && line >= from.Line && line <= to.Line) {
            const qsizetype start = line == from.Line ? std::min(from.Column, text.size()) : 0;
            const qsizetype stop = line == to.Line ? std::min(to.Column, text.size()) : text.size();
            const int x0 = left + metrics.horizontalAdvance(text.left(start));
            int x1 = left + metrics.horizontalAdvance(text.left(stop));
            if (line != to.Line) x1 += CharWidth();  // the line break is selected too
            painter.fillRect(QRect(x0, top, x1 - x0, height), palette().highlight());
            painter.setPen(palette().text().color());
            painter.drawText(left, baseline, text.left(start));
            painter.setPen(palette().highlightedText().color());
            painter.drawText(x0, baseline, text.mid(start, stop - start));
            painter.setPen(palette().text().color());
            painter.drawText(left + metrics.horizontalAdvance(text.left(stop)), baseline,
                             text.mid(stop));
        } else {
            painter.setPen(palette().text().color());
            painter.drawText(left, baseline, text);
        }
    }
}

// ---- selection and copying ----

TTerminal::TPlace TTerminal::PlaceAt(const QPoint& point) const {
    TPlace place;
    if (FLines.IsEmpty()) return place;
    place.Line =
        std::clamp<qsizetype>(FTop + std::max(0, point.y()) / LineHeight(), 0, LineCount() - 1);
    const QString text = Line(place.Line);
    const int x = point.x() - kMargin + horizontalScrollBar()->value();
    const QFontMetrics metrics = fontMetrics();
    qsizetype column = 0;
    int advance = 0;
    while (column < text.size()) {
        const int width = metrics.horizontalAdvance(text.at(column));
        // A point belongs to the nearer gap between characters. With characters 8 pixels wide, x =
        // 11 gives column 1 and x = 13 gives column 2; a point right of the text gives its end.
        if (advance + width / 2 >= x) break;
        advance += width;
        ++column;
    }
    place.Column = column;
    return place;
}

void TTerminal::ClearSelection() {
    if (FSelAnchor == FSelEnd) return;
    FSelAnchor = FSelEnd = TPlace();
    viewport()->update();
}

QString TTerminal::SelectedLines() const {
    const TPlace from = std::min(FSelAnchor, FSelEnd);
    const TPlace to = std::max(FSelAnchor, FSelEnd);
    QString text;
    for (qsizetype line = from.Line; from < to && line <= to.Line && line < LineCount(); ++line) {
        const QString whole = Line(line);
        const qsizetype start = line == from.Line ? std::min(from.Column, whole.size()) : 0;
        const qsizetype stop = line == to.Line ? std::min(to.Column, whole.size()) : whole.size();
        if (line > from.Line) text += QLatin1Char('\n');
        text += whole.mid(start, stop - start);
    }
    // Line ends that DisplayLine turned into separators inside a line are copied as ordinary line
    // feeds.
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

void TTerminal::SelectAllLines() {
    if (FLines.IsEmpty()) return;
    FSelAnchor = TPlace();
    FSelEnd = TPlace{LineCount() - 1, Line(LineCount() - 1).size()};
    viewport()->update();
}

void TTerminal::CopySelectedLines() const {
    // The test keeps the copy key from replacing the clipboard's content with nothing when no text
    // is selected.
    if (HasSelectedLines()) QGuiApplication::clipboard()->setText(SelectedLines());
}

void TTerminal::mousePressEvent(QMouseEvent* event) {
    // Other buttons leave the selection alone, so a right click can open the menu and still copy
    // it. The base class is not called, which keeps the editor's own selection out of play.
    if (event->button() != Qt::LeftButton) return;
    FSelAnchor = FSelEnd = PlaceAt(event->position().toPoint());
    FSelecting = true;
    viewport()->update();
}

void TTerminal::mouseMoveEvent(QMouseEvent* event) {
    if (!FSelecting) return;
    const QPoint point = event->position().toPoint();
    // Dragging beyond the top or the bottom scrolls.
    if (point.y() < 0 && FTop > 0)
        ScrollToLine(FTop - 1);
    else if (point.y() > viewport()->height())
        ScrollToLine(FTop + 1);
    // Taken after the scrolling, because PlaceAt counts from FTop; the selection thus grows with
    // each line scrolled.
    FSelEnd = PlaceAt(point);
    viewport()->update();
}

void TTerminal::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) FSelecting = false;
}

void TTerminal::mouseDoubleClickEvent(QMouseEvent* event) {
    // The whole line under the mouse.
    if (event->button() != Qt::LeftButton || FLines.IsEmpty()) return;
    const TPlace place = PlaceAt(event->position().toPoint());
    FSelAnchor = TPlace{place.Line, 0};
    FSelEnd = TPlace{place.Line, Line(place.Line).size()};
    viewport()->update();
}

// Navigation keys act on the scroll bars, not on a caret, and the view follows through
// scrollContentsBy. Home and End go to the first and last lines, not to the ends of a line.
void TTerminal::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) return CopySelectedLines();
    if (event->matches(QKeySequence::SelectAll)) return SelectAllLines();
    QScrollBar* vertical = verticalScrollBar();
    switch (event->key()) {
        case Qt::Key_Up:
            return vertical->triggerAction(QAbstractSlider::SliderSingleStepSub);
        case Qt::Key_Down:
            return vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        case Qt::Key_PageUp:
            return vertical->triggerAction(QAbstractSlider::SliderPageStepSub);
        case Qt::Key_PageDown:
            return vertical->triggerAction(QAbstractSlider::SliderPageStepAdd);
        case Qt::Key_Home:
            return vertical->triggerAction(QAbstractSlider::SliderToMinimum);
        case Qt::Key_End:
            return vertical->triggerAction(QAbstractSlider::SliderToMaximum);
        case Qt::Key_Left:
            return horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        case Qt::Key_Right:
            return horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        default:
            // The pane is read-only: other keys go to the window (shortcuts).
            event->ignore();
    }
}

void TTerminal::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy =
        menu.addAction(QStringLiteral("&Kopírovat"), this, &TTerminal::CopySelectedLines);
    copy->setEnabled(HasSelectedLines());
    menu.addAction(QStringLiteral("Vybrat &vše"), this, &TTerminal::SelectAllLines);
    menu.exec(event->globalPos());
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
    // The state is kept in FSignalled, so a Set that comes before the wait is not lost. It stays
    // set until Reset, and several calls of Set before that wake the worker for one round only.
    FChanged.wait(lock, [this] { return FSignalled; });
}

// ---------------------------------------------------------------------------------------------
// TTerminalThread

TTerminalThread::TTerminalThread(TTerminal* terminal)
    : FTerminal(terminal), FThread([this] { Execute(); }) {}

TTerminalThread::~TTerminalThread() {
    // Joining blocks this thread, so StopThread and a successful WaitFinished have to come first,
    // as in the pane's destructor; a worker still waiting for its update would never end.
    if (FThread.joinable()) FThread.join();
}

void TTerminalThread::AddLine(std::string_view text) {
    // Text without line ends is queued as it is. Any other is converted before the lock is taken,
    // so that other loggers and the update do not wait for it.
    const bool plain = text.find_first_of("\r\n") == std::string_view::npos;
    const std::string shown = plain ? std::string() : DisplayLine(text);
    {
        std::lock_guard<std::mutex> lock(FLock);
        FPendingLines.Append(plain ? text : std::string_view(shown));
    }
    FWakeEvent.Set();
}

void TTerminalThread::AddChars(std::string_view text) {
    {
        std::lock_guard<std::mutex> lock(FLock);
        // Texts are never split between pieces: one that would push the piece over the limit
        // starts a new piece, and one longer than the limit gets a piece of its own size. The
        // space is reserved at once, so appending does not move the text already there.
        if (FPendingChars.empty() || FPendingChars.back().size() + text.size() > kCharsPiece) {
            FPendingChars.emplace_back();
            FPendingChars.back().reserve(std::max(kCharsPiece, text.size()));
        }
        FPendingChars.back().append(text);
    }
    FWakeEvent.Set();
}

void TTerminalThread::StopThread() {
    // The flag goes first. Were the event set before it, the worker could wake, see no stop, reset
    // the event and then wait for good.
    FTerminated = true;
    FWakeEvent.Set();
}

bool TTerminalThread::WaitFinished(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(FFinishedLock);
    return FFinishedChanged.wait_for(lock, timeout, [this] { return FFinished; });
}

void TTerminalThread::Execute() {
    // Tested here as well as after Wait: a stop that arrives just before Reset loses its signal,
    // and this test ends the loop after that round.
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

// Runs on the user-interface thread, as does everything else that touches FLines, so only the two
// queues need the lock. Within one round the whole lines are shown before the characters, whatever
// order they were queued in.
void TTerminalThread::UpdateTerminal() {
    // After StopThread the pane is being destroyed; the call is still delivered to release the
    // worker, but must not touch anything.
    if (FTerminated) return;
    TTerminal& pane = *FTerminal;
    TLineStore& shown = pane.FLines;
    const std::size_t oldEnd = shown.End();
    // Kept as a copy, since the line is about to be taken out of the store; it is compared at the
    // end to see whether characters changed it.
    const std::string oldLast = shown.IsEmpty() ? std::string() : std::string(shown.Last());

    TLineStore lines;
    {
        std::lock_guard<std::mutex> lock(FLock);
        // Only the swap happens under the lock, so logging threads never wait for the pane to be
        // updated.
        std::swap(lines, FPendingLines);
    }
    if (!lines.IsEmpty()) {
        // Whole lines leave the cursor at the left, and FLinesAdded makes the next characters
        // start a line of their own, even if they come in a later round.
        pane.FCursorColumn = 0;
        FLinesAdded = true;
    }

    // The working copy: the pane's last line (the only one that may change) and the new lines.
    TTerminalLines tail;
    if (!shown.IsEmpty()) {
        tail.AppendUtf8(shown.Last());
        shown.DropBack();
    }
    // Lines beyond MaxLines go from the top, before the characters of this update.
    const std::size_t maxLines = static_cast<std::size_t>(std::max(0, pane.MaxLines()));
    const std::size_t total =
        shown.Count() + static_cast<std::size_t>(tail.Count()) + lines.Count();
    // The excess is taken from the oldest text on: the shown lines, then the former last line,
    // then the new ones. With a limit of 100, 98 shown lines, the last line and 150 new ones make
    // 249, so 149 go: 98, 1 and 50 of the new.
    std::size_t excess = total > maxLines ? total - maxLines : 0;
    const std::size_t fromShown = std::min(excess, shown.Count());
    shown.DropFront(fromShown);
    excess -= fromShown;
    if (excess > 0 && !tail.IsEmpty()) {
        tail.DropFront(1);
        --excess;
    }
    lines.DropFront(excess);
    tail.AppendLines(std::move(lines));

    std::deque<std::string> chars;
    {
        std::lock_guard<std::mutex> lock(FLock);
        chars.swap(FPendingChars);
    }
    if (!chars.empty()) {
        // Characters never continue a line that came as a whole line.
        if (FLinesAdded) tail.Append(QString());
        FLinesAdded = false;
        // One decoder serves all pieces of the round, because it remembers an unfinished UTF-8
        // sequence: a character cut by a chunk's end is completed from the next chunk.
        QStringDecoder decoder(QStringDecoder::Utf8);
        // A pane whose PutChar is the one above may take runs of characters at once.
        const bool plainTeletype = typeid(pane) == typeid(TTerminal);
        while (!chars.empty()) {
            const std::string& piece = chars.front();
            for (size_t at = 0; at < piece.size(); at += kDecodeChunk) {
                const qsizetype size = std::min<qsizetype>(kDecodeChunk, piece.size() - at);
                const QString part = decoder(QByteArrayView(piece.data() + at, size));
                for (qsizetype i = 0; i < part.size(); ++i) {
                    if (plainTeletype) {
                        // A run of ordinary characters at the end of the last line is what
                        // PutChar would append one by one.
                        qsizetype run = i;
                        while (run < part.size() && IsOrdinary(part.at(run))) ++run;
                        // Valid only with the cursor at the very end of the line; anywhere else
                        // the characters have to overwrite, which PutChar does. For "def" at
                        // column 3 of "abc" the cursor becomes 6 and i stops on the f, so the loop
                        // goes on behind it.
                        if (run > i && !tail.IsEmpty() && pane.FCursorColumn == tail.LastLength()) {
                            tail.AppendToLast(QStringView(part).mid(i, run - i));
                            pane.FCursorColumn += static_cast<int>(run - i);
                            i = run - 1;
                            continue;
                        }
                    }
                    char32_t ch = part.at(i).unicode();
                    if (part.at(i).isHighSurrogate() && i + 1 < part.size() &&
                        part.at(i + 1).isLowSurrogate()) {
                        ch = QChar::surrogateToUcs4(part.at(i), part.at(i + 1));
                        ++i;
                    }
                    pane.PutChar(ch, tail);
                }
            }
            chars.pop_front();  // a million lines: do not hold them twice while showing
        }
    }
    tail.MoveTo(shown);

    // The last line before is still there (same absolute number) when nothing dropped it.
    const bool lastKept = oldEnd > shown.Base() && oldEnd <= shown.End();
    // The line before oldEnd has the absolute number oldEnd - 1; subtracting Base() turns that
    // into an index in the store.
    const bool lastChanged = lastKept && shown.At(oldEnd - 1 - shown.Base()) != oldLast;

    TPaintLock paintLock(&pane);
    // The order matters: the caret needs the new last block, and ShowCaret needs the ranges from
    // AdjustScrollBars. The selection is dropped because its line indexes no longer fit once lines
    // have gone from the top.
    pane.UpdateDocument(oldEnd, lastChanged);
    pane.PlaceDocumentCaret();
    pane.ClearSelection();
    pane.AdjustScrollBars();
    pane.ShowCaret();
    pane.viewport()->update();
}
