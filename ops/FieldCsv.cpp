/*
 * Turns field values into cell text and cell text back into field values. Writing picks a
 * formatter by the field's kind, or by the variant's type for journal values; both routes share
 * FloatText, DateText and TimeText. Reading settles texts and memos on the raw cell first, then
 * trims blanks and hands the rest to the parser for the kind. A parser must account for the whole
 * text; a cell that does not fit ends in Refuse, which throws. Nothing is kept between calls.
 */
#include "ops/FieldCsv.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/Csv.h"
#include "base/DateTime.h"
#include "base/Exception.h"
#include "base/Format.h"
#include "base/Regional.h"
#include "base/Text.h"
#include "money/MoneyField.h"

namespace {

// Callers pass the cell as it came, not the trimmed text, so the message shows the input itself.
// Being noreturn, a call may stand where a function would otherwise have to return a value.
[[noreturn]] void Refuse(std::string_view cell, const std::string& what) {
    throw Exception(Format("\"%s\" %s", {CsvShownCell(cell), what}));
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string TwoDigits(int value) {
    // Only the last two digits survive, so the value must lie in 0 to 99: 7 gives "07", but 123
    // would give "23".
    return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

// Reads `min` to `max` decimal digits from the front of `text`.
bool TakeDigits(std::string_view& text, size_t min, size_t max, int& value) {
    size_t n = 0;
    while (n < text.size() && n < max && text[n] >= '0' && text[n] <= '9') ++n;
    // A failure leaves `text` and `value` untouched, but earlier steps of the same chain have
    // already consumed theirs.
    if (n < min) return false;
    // The result needs no check: these characters are known to be digits, and callers ask for at
    // most four.
    std::from_chars(text.data(), text.data() + n, value);
    text.remove_prefix(n);
    return true;
}

bool TakeChar(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

// d.m.yyyy, d. m. yyyy or yyyy-mm-dd.
bool ParseDate(std::string_view text, TDateTime& date) {
    int day = 0, month = 0, year = 0;
    // Each form is tried on its own copy, because a failed attempt may have consumed part of its
    // view.
    std::string_view iso = text;
    // Once the whole text has this shape, TryEncodeDate alone decides; the dotted form is not
    // tried after it.
    if (TakeDigits(iso, 4, 4, year) && TakeChar(iso, '-') && TakeDigits(iso, 1, 2, month) &&
        TakeChar(iso, '-') && TakeDigits(iso, 1, 2, day) && iso.empty())
        return TryEncodeDate(year, month, day, date);
    // The blank is optional after each dot separately, so "1. 2.2024" passes too, but two blanks
    // in a row do not.
    auto dotAndBlank = [](std::string_view& rest) {
        if (!TakeChar(rest, '.')) return false;
        TakeChar(rest, ' ');
        return true;
    };
    std::string_view czech = text;
    if (TakeDigits(czech, 1, 2, day) && dotAndBlank(czech) && TakeDigits(czech, 1, 2, month) &&
        dotAndBlank(czech) && TakeDigits(czech, 4, 4, year) && czech.empty())
        return TryEncodeDate(year, month, day, date);
    return false;
}

// h:mm, h:mm:ss or h:mm:ss.zzz (a fraction of a second of up to three digits).
bool ParseTime(std::string_view text, TDateTime& time) {
    int hour = 0, minute = 0, second = 0, fraction = 0;
    if (!TakeDigits(text, 1, 2, hour) || !TakeChar(text, ':') || !TakeDigits(text, 2, 2, minute))
        return false;
    if (TakeChar(text, ':')) {
        if (!TakeDigits(text, 2, 2, second)) return false;
        if (TakeChar(text, '.')) {
            const size_t digits = text.size();
            if (digits < 1 || digits > 3 || !TakeDigits(text, digits, digits, fraction))
                return false;
            // Scales the fraction to milliseconds: "8:15:30.5" has one digit, so 5 becomes 50,
            // then 500.
            for (size_t d = digits; d < 3; ++d) fraction *= 10;
        }
    }
    // Leftover characters and 24:00 are refused; `time` is set only on success.
    if (!text.empty() || hour > 23 || minute > 59 || second > 59) return false;
    time = EncodeTime(hour, minute, second, fraction);
    return true;
}

Variant WholeNumber(const TMoneyField& field, std::string_view cell, std::string_view text) {
    std::int64_t low = std::numeric_limits<std::int32_t>::min();
    std::int64_t high = std::numeric_limits<std::int32_t>::max();
    // Kinds not narrowed here keep the 32-bit bounds. Parsing in 64 bits lets 40000 be read for a
    // small integer and then refused for its range.
    if (field.Kind() == fkSmallInt) low = -32768, high = 32767;
    if (field.Kind() == fkWord) low = 0, high = 65535;
    // from_chars accepts a minus sign but no plus.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // On overflow from_chars still moves `end` past all the digits, so a number too long even for
    // 64 bits gets through here and is reported as out of range. "12.0" stops at the point and is
    // refused here.
    if (text.empty() || end != text.data() + text.size() ||
        (ec != std::errc() && ec != std::errc::result_out_of_range))
        Refuse(cell, "není celé číslo");
    // The error code must be tested too: after an overflow `value` is still 0, which lies within
    // the bounds.
    if (ec == std::errc::result_out_of_range || value < low || value > high)
        Refuse(cell, Format("je mimo rozsah pole (%d až %d)", {low, high}));
    return Variant(static_cast<long long>(value));
}

Variant FloatNumber(std::string_view cell, std::string_view text) {
    size_t separators = 0;
    bool comma = false, point = false;
    std::string normal(text);
    for (char& c : normal) {
        if (c != ',' && c != '.') continue;
        ++separators;
        (c == ',' ? comma : point) = true;
        c = '.';
    }
    // A single separator is taken as decimal, so "1,234" means 1.234, not a thousand and more.
    if (separators > 1)
        Refuse(cell, comma && point ? "není jednoznačné číslo (desetinná čárka i tečka)"
                                    : "není jednoznačné číslo (více desetinných oddělovačů)");
    const char* first = normal.data();
    const char* last = first + normal.size();
    if (first != last && *first == '+') ++first;
    double value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    // from_chars also reads "inf" and "nan", which isfinite turns away. The test for an empty
    // range catches a lone "+".
    if (first == last || ec != std::errc() || end != last || !std::isfinite(value))
        Refuse(cell, "není číslo");
    return Variant(value);
}

// A text longer than the word is compared with the whole word and fails. An empty text would match
// False, so the caller must deal with blank cells first.
Variant BooleanValue(std::string_view cell, std::string_view text) {
    // Any leading part of False or True, in any letter case (F, t, true, ...).
    if (SameText(text, std::string_view("False").substr(0, text.size()))) return Variant(false);
    if (SameText(text, std::string_view("True").substr(0, text.size()))) return Variant(true);
    Refuse(cell, "není logická hodnota (True nebo False)");
}

// The shortest fixed form that reads back to the same double, with the regional separator;
// empty beyond 400 digits (never stored).
std::string FloatText(double value) {
    char buffer[400];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    // After an error the buffer's content is unspecified, so the text is left empty, and
    // FieldCsvText then falls back on the field's own text.
    std::string text(buffer, ec == std::errc() ? end : buffer);
    for (char& c : text)
        if (c == '.') c = Regional().DecimalSeparator;
    return text;
}

std::string DateText(const TCalendarDate& date) {
    // ParseDate takes exactly four year digits, so the year 987 is written "0987".
    std::string year = std::to_string(date.Year);
    if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
    return TwoDigits(date.Day) + "." + TwoDigits(date.Month) + "." + year;
}

std::string TimeText(int ms) {
    std::string text = std::to_string(ms / 3600000) + ":" + TwoDigits(ms / 60000 % 60) + ":" +
                       TwoDigits(ms / 1000 % 60);
    // Adding 1000 keeps the leading zeros: 3661005 ms leaves 5, which becomes "1005", then "005",
    // giving "1:01:01.005".
    if (ms % 1000 != 0) text += "." + std::to_string(ms % 1000 + 1000).substr(1);
    return text;
}

}  // namespace

std::string FieldCsvText(const TMoneyField& field) {
    if (field.IsNull()) return {};
    switch (field.Kind()) {
        case fkFloat: {
            std::string text = FloatText(field.GetFloat());
            return text.empty() ? field.GetText() : text;
        }
        case fkDate:
            return DateText(DecodeDate(field.GetDate()));
        case fkTime:
            return TimeText(MillisecondsOfDay(field.GetDate()));
        default:
            return field.GetText();
    }
}

std::string StoredCsvText(char type, const TStoredValue& value) {
    const Variant stored = FromStored(type, value);
    switch (stored.Type()) {
        case TVarType::vtEmpty:
            // A stored text the journal cannot read as its date or time is shown as it is.
            if (const auto* text = std::get_if<std::string>(&value)) return *text;
            return {};
        case TVarType::vtBoolean:
            return stored.AsBoolean() ? "True" : "False";
        case TVarType::vtDouble:
            return FloatText(stored.AsDouble());
        case TVarType::vtDate:
            // Dates and times share one variant type, so the type letter decides which form is
            // written.
            return type == 'T' || type == 'Y' ? TimeText(MillisecondsOfDay(stored.AsDate()))
                                              : DateText(DecodeDate(stored.AsDate()));
        default:
            return stored.AsText();
    }
}

// Texts are handled before trimming: their blanks are content, and an empty cell gives them an
// empty string, not a null.
Variant FieldCsvValue(const TMoneyField& field, std::string_view cell) {
    switch (field.Kind()) {
        case fkText:
        case fkGuid: {
            const size_t length = Utf8Length(cell);
            if (length > static_cast<size_t>(field.Size()))
                Refuse(cell,
                       Format("má %d znaků, pole jich pojme nejvýše %d", {length, field.Size()}));
            return Variant(std::string(cell));
        }
        case fkMemo:
            return Variant(std::string(cell));
        case fkUnknown:
            // This comes before the blank test, so even an empty cell is refused for such a field.
            Refuse(cell, "nelze zapsat: pole neznámého druhu");
        default:
            break;
    }
    const std::string_view text = TrimBlanks(cell);
    // Must precede the parsers: the number parsers would refuse an empty text, and BooleanValue
    // would read it as False.
    if (text.empty()) return Variant();
    switch (field.Kind()) {
        case fkBoolean:
            return BooleanValue(cell, text);
        case fkSmallInt:
        case fkInteger:
        case fkWord:
            return WholeNumber(field, cell, text);
        case fkFloat:
            return FloatNumber(cell, text);
        case fkDate: {
            TDateTime date = 0;
            if (!ParseDate(text, date))
                Refuse(cell, "není datum (d.m.rrrr, rrrr-mm-dd nebo d. m. rrrr)");
            return Variant::FromDate(date);
        }
        case fkTime: {
            TDateTime time = 0;
            if (!ParseTime(text, time)) Refuse(cell, "není čas (h:mm, h:mm:ss nebo h:mm:ss.zzz)");
            return Variant::FromDate(time);
        }
        default:
            Refuse(cell, "nelze zapsat: pole neznámého druhu");
    }
}
