/*
 * Moves the value of an input control to and from one settings key, choosing the form by the
 * control's class. SaveControl reads an edit through StoredText and escapes its line breaks;
 * LoadControl makes the same text from the control's present state, offers it as the default and
 * sets the control only if the settings hold something else. Check boxes bypass the text helpers
 * and are kept as a number or a Boolean. Widgets of other classes pass through both functions
 * without effect.
 */
#include "app/ControlStore.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>

#include "base/AuxProj.h"

namespace {
// A multi-line edit holds lines separated by '\n'; the stored form separates them by CR LF.
std::string ToStoredLines(const QString& text) {
    QString crlf = text;
    crlf.replace(u'\n', QStringLiteral("\r\n"));
    return crlf.toStdString();
}

QString FromStoredLines(const std::string& text) {
    // Undoes ToStoredLines: only whole CR LF pairs become '\n'.
    QString lines = QString::fromStdString(text);
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return lines;
}

// Lines as a line list counts them: a final line break opens no further line.
int LineCount(const QString& text) {
    if (text.isEmpty()) return 0;
    const int breaks = static_cast<int>(text.count(u'\n'));
    // "a" and "a\n" both count as one line, "a\nb" as two. Twenty lines with a final break
    // therefore still fit the limit.
    return text.endsWith(u'\n') ? breaks : breaks + 1;
}

// `stored` says whether the text may be saved. An overlong multi-line edit still returns its text,
// which LoadControl needs for its comparison; only SaveControl heeds the flag.
std::string StoredText(const QWidget& control, bool& stored) {
    stored = true;
    if (auto* memo = qobject_cast<const QPlainTextEdit*>(&control)) {
        const QString text = memo->toPlainText();
        stored = LineCount(text) <= kMaxStoredLines;
        return ToStoredLines(text);
    }
    if (auto* edit = qobject_cast<const QLineEdit*>(&control)) return edit->text().toStdString();
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(&control))
        return spin->text().toStdString();
    stored = false;
    return {};
}

// Names the same classes as StoredText and SetEditText; a class added to one has to be added to
// the others, or its value is not carried both ways.
bool IsEdit(const QWidget& control) {
    return qobject_cast<const QPlainTextEdit*>(&control) ||
           qobject_cast<const QLineEdit*>(&control) ||
           qobject_cast<const QAbstractSpinBox*>(&control);
}

// A decimal value stored under another locale: the displayed text of a spin edit never holds
// group separators, so its one '.' or ',' is the decimal separator, read as this locale's.
QString SpinText(const QAbstractSpinBox& spin, const QString& text) {
    // Dates and whole numbers go through unchanged, since a '.' in them is no decimal mark.
    if (!qobject_cast<const QDoubleSpinBox*>(&spin)) return text;
    const auto isSeparator = [](QChar c) { return c == u'.' || c == u','; };
    // Exactly one mark is needed to know which it is: "10.50" becomes "10,50" where the locale
    // uses a comma, while "1.234,5" is left for the spin box to judge.
    if (std::count_if(text.begin(), text.end(), isSeparator) != 1) return text;
    QString local = text;
    const qsizetype at = std::find_if(local.begin(), local.end(), isSeparator) - local.begin();
    local.replace(at, 1, spin.locale().decimalPoint());
    return local;
}

void SetEditText(QWidget& control, const std::string& text) {
    if (auto* memo = qobject_cast<QPlainTextEdit*>(&control)) {
        memo->setPlainText(FromStoredLines(text));
    } else if (auto* edit = qobject_cast<QLineEdit*>(&control)) {
        edit->setText(QString::fromStdString(text));
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(&control)) {
        // A spin box takes text only through its inner editor; interpretText then sets the
        // value (signalling the change) or, for text that is no valid value, keeps the old one.
        if (auto* inner = spin->findChild<QLineEdit*>()) {
            inner->setText(SpinText(*spin, QString::fromStdString(text)));
            spin->interpretText();
        }
    }
}

// A mapping of its own because Qt numbers the states differently: there 1 is partially checked and
// 2 is checked. TriStateFromValue must stay its exact inverse.
int TriStateValue(Qt::CheckState state) {
    switch (state) {
        case Qt::Unchecked:
            return 0;
        case Qt::Checked:
            return 1;
        case Qt::PartiallyChecked:
            return 2;
    }
    return 0;
}

bool TriStateFromValue(int value, Qt::CheckState& state) {
    switch (value) {
        case 0:
            state = Qt::Unchecked;
            return true;
        case 1:
            state = Qt::Checked;
            return true;
        case 2:
            state = Qt::PartiallyChecked;
            return true;
        default:
            // `state` is not set in this case, so the caller must test the result before using it.
            return false;
    }
}
}  // namespace

std::string EscapeLineBreaks(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            result += "\\n";
            // Steps over the LF of the pair just written, so CR LF gives one escape. The bounds
            // test before it lets a CR at the very end be copied as it is.
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

std::string UnescapeLineBreaks(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            result += "\r\n";
            // Skips the 'n' already consumed; a backslash at the end or before another character
            // is copied unchanged.
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

void SaveControl(TCustomIniFile& settings, const QWidget& control, const std::string& key) {
    if (IsEdit(control)) {
        bool stored = false;
        const std::string text = StoredText(control, stored);
        // The escape keeps a text of several lines on the single line an INI value has.
        if (stored) settings.WriteString(kSaveSection, key, EscapeLineBreaks(text));
    } else if (auto* box = qobject_cast<const QCheckBox*>(&control)) {
        // LoadControl picks number or Boolean by the same test, so a box has to have the same
        // tri-state setting when it is saved and when it is restored.
        if (box->isTristate())
            settings.WriteInteger(kSaveSection, key, TriStateValue(box->checkState()));
        else
            settings.WriteBool(kSaveSection, key, box->isChecked());
    }
}

void LoadControl(const TCustomIniFile& settings, QWidget& control, const std::string& key) {
    if (IsEdit(control)) {
        bool stored = false;
        const std::string current = EscapeLineBreaks(StoredText(control, stored));
        // The control's own text is the default, so a missing key compares as equal below and
        // changes nothing. Both sides are in escaped form.
        const std::string text = settings.ReadString(kSaveSection, key, current);
        // Skipping an equal text avoids needless change signals and leaves the cursor in the edit
        // where it was.
        if (text != current) SetEditText(control, UnescapeLineBreaks(text));
    } else if (auto* box = qobject_cast<QCheckBox*>(&control)) {
        if (box->isTristate()) {
            const int value =
                settings.ReadInteger(kSaveSection, key, TriStateValue(box->checkState()));
            Qt::CheckState state;
            if (TriStateFromValue(value, state)) box->setCheckState(state);
        } else {
            // With the key missing this sets the present state again, for which Qt emits no
            // signal.
            box->setChecked(settings.ReadBool(kSaveSection, key, box->isChecked()));
        }
    }
}
