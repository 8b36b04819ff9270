/*
 * Converts the value of one table field between its stored cell and text, numbers, booleans, dates
 * and Variants, with FKind choosing the conversion. Getters read through Cell and turn a null into
 * an empty or zero result. Setters convert and check first, then pass a finished cell to Store,
 * which hands it to the table; memos go through a write stream instead. A cell keeps integers,
 * booleans, day numbers and milliseconds of the day in Int, floats in Float and the rest in Text,
 * so Int means nothing without the kind.
 */
#include "money/MoneyField.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/Exception.h"
#include "base/Format.h"
#include "base/Regional.h"
#include "base/Text.h"
#include "money/DBMoney.h"
#include "money/MoneyBlobStream.h"

namespace {

// 24 * 60 * 60 * 1000. It is a double so that dividing milliseconds by it keeps the fraction of a
// day.
constexpr double kMsPerDay = 86400000.0;

// Strips spaces only; tabs and line breaks stay and make the number and time parsers fail. The
// result is a view into the caller's text and must not outlive it.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Fifteen significant digits, no exponent for ordinary magnitudes, the regional separator.
std::string FloatToText(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    std::string text(buffer);
    for (char& c : text)
        if (c == '.') c = Regional().DecimalSeparator;
    return text;
}

// Accepts the whole text or nothing. With a comma as the regional separator, "1,5" gives 1.5 while
// "1.5" is refused. Blank text is refused too, so callers that want it to mean null must test for
// that first.
bool TextToFloat(std::string_view text, double& result) {
    text = TrimBlanks(text);
    if (text.empty()) return false;
    std::string normal(text);
    const char separator = Regional().DecimalSeparator;
    for (char& c : normal) {
        if (c == separator)
            c = '.';
        else if (c == '.')
            return false;  // only the regional separator counts
    }
    const char* first = normal.data();
    const char* last = first + normal.size();
    // from_chars takes a leading minus but not a plus, so the plus is skipped by hand. The text is
    // known not to be empty here.
    if (*first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, result);
    // from_chars stops quietly at the first character it cannot use, so the end is compared to
    // refuse "12abc". It also reads "inf" and "nan", which isfinite turns away.
    return ec == std::errc() && end == last && std::isfinite(result);
}

// Leading blanks and a plus are skipped, but a trailing blank makes the conversion fail, unlike in
// TextToFloat. The 64-bit result leaves the range check of the narrower kinds to the caller.
bool TextToInt(std::string_view text, std::int64_t& result) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
    return ec == std::errc() && end == text.data() + text.size();
}

std::string Pad2(int value) {
    return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
           static_cast<char>('0' + value % 10);
}

// Milliseconds are dropped: 29130250 gives "8:05:30". The hour is not padded, while minutes and
// seconds have two digits.
std::string TimeToText(int ms) {
    return std::to_string(ms / 3600000) + ":" + Pad2(ms / 60000 % 60) + ":" + Pad2(ms / 1000 % 60);
}

// h:nn[:ss[.zzz]]
bool TextToTime(std::string_view text, TDateTime& result) {
    // "8:05:30.250" fills parts with 8, 5, 30 and 250. Parts that are left out stay 0, so "8:05"
    // is 8:05:00.000.
    text = TrimBlanks(text);
    int parts[4] = {0, 0, 0, 0};
    int count = 0;
    size_t i = 0;
    while (i < text.size() && count < 4) {
        size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        // Each part needs one to three digits, which also keeps from_chars within an int. The real
        // limits are tested after the loop.
        if (i == start || i - start > 3) return false;
        std::from_chars(text.data() + start, text.data() + i, parts[count++]);
        if (i == text.size()) break;
        const char separator = text[i];
        // count already includes the part just read: a colon may follow the first and second part,
        // a dot only the third. Anything after the fourth part is refused here as well.
        if (!(separator == ':' && count < 3) && !(separator == '.' && count == 3)) return false;
        ++i;
        // A separator must be followed by another part, so "8:05:" is refused.
        if (i == text.size()) return false;
    }
    // An hour alone is not a time, and empty text ends here with count 0.
    if (i != text.size() || count < 2) return false;
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59 || parts[3] > 999) return false;
    result = EncodeTime(parts[0], parts[1], parts[2], parts[3]);
    return true;
}

}  // namespace

TMoneyField::TMoneyField(TMoneyTable& table, int definition, std::string name, TMoneyFieldKind kind,
                         int size, bool readOnly)
    : FTable(table),
      FDefinition(definition),
      FName(std::move(name)),
      FKind(kind),
      FSize(size),
      FReadOnly(readOnly) {}

// Folds two cases into nullptr: the table gives no active cell, or the cell is null. Getters
// therefore test one pointer and cannot tell the cases apart.
const TFieldCell* TMoneyField::Cell() const {
    const TFieldCell* cell = FTable.ActiveCell(FDefinition);
    return cell && cell->HasValue ? cell : nullptr;
}

// Getters with a result end their default branch with this call and return nothing after it, so
// they depend on Fail not coming back.
void TMoneyField::AccessError(const char* typeName) const {
    FTable.Fail(Format("Pole '%s' nelze použít jako %s", {FName, typeName}));
}

// The pattern must take the offending text first and the field name second.
void TMoneyField::ValueError(const char* pattern, const std::string& text) const {
    FTable.Fail(Format(pattern, {text, FName}));
}

bool TMoneyField::IsNull() const {
    return Cell() == nullptr;
}

std::string TMoneyField::GetText() const {
    const TFieldCell* cell = Cell();
    if (!cell) return {};
    switch (FKind) {
        case fkText:
        case fkGuid:
        case fkMemo:
            return cell->Text;
        case fkBoolean:
            return cell->Int ? "True" : "False";
        case fkSmallInt:
        case fkInteger:
        case fkWord:
            return std::to_string(cell->Int);
        case fkFloat:
            return FloatToText(cell->Float);
        case fkDate:
            return DateToStr(DayNumberToDateTime(static_cast<int>(cell->Int)));
        case fkTime:
            return TimeToText(static_cast<int>(cell->Int));
        case fkUnknown:
            break;
    }
    return {};
}

// A null reads as 0, so a caller that must tell it from a stored zero has to ask IsNull. Boolean,
// date, time and memo fields are refused.
int TMoneyField::GetInt() const {
    switch (FKind) {
        case fkSmallInt:
        case fkInteger:
        case fkWord: {
            const TFieldCell* cell = Cell();
            return cell ? static_cast<int>(cell->Int) : 0;
        }
        case fkFloat: {
            double value = GetFloat();
            // Written as a negated "less than" so that NaN, which fails every comparison, is
            // refused as well.
            if (!(std::fabs(value) < 2147483648.0))
                throw EConvertError(
                    Format("%s is not a valid integer value", {FloatToText(value)}));
            // With the default rounding mode 2.5 gives 2 and 3.5 gives 4.
            return static_cast<int>(std::nearbyint(value));  // half to even
        }
        case fkText:
        case fkGuid: {
            const TFieldCell* cell = Cell();
            if (!cell) return 0;
            std::int64_t value = 0;
            // TextToInt accepts 64-bit values, so the int range is tested before the cast:
            // "3000000000" parses but is refused here.
            if (!TextToInt(cell->Text, value) || value < std::numeric_limits<int>::min() ||
                value > std::numeric_limits<int>::max())
                ValueError("'%s' není platné celé číslo pro pole '%s'", cell->Text);
            return static_cast<int>(value);
        }
        default:
            AccessError("celé číslo");
    }
}

double TMoneyField::GetFloat() const {
    const TFieldCell* cell = Cell();
    switch (FKind) {
        case fkFloat:
            return cell ? cell->Float : 0;
        case fkSmallInt:
        case fkInteger:
        case fkWord:
            return cell ? static_cast<double>(cell->Int) : 0;
        case fkDate:
        case fkTime:
            // Dates and times read as a day count with a fraction: noon in a time field is
            // 43200000 / 86400000 = 0.5.
            return GetDate();
        case fkText:
        case fkGuid: {
            if (!cell) return 0;
            double value = 0;
            if (!TextToFloat(cell->Text, value))
                ValueError("'%s' není platné desetinné číslo pro pole '%s'", cell->Text);
            return value;
        }
        default:
            AccessError("desetinné číslo");
    }
}

Money TMoneyField::GetMoney() const {
    // Goes through GetFloat, so it accepts the same kinds and gives the same errors; a null
    // becomes the Money of 0.
    return Money::FromDouble(GetFloat());
}

bool TMoneyField::GetBool() const {
    const TFieldCell* cell = Cell();
    switch (FKind) {
        case fkBoolean:
            return cell && cell->Int != 0;
        case fkText:
        case fkGuid: {
            if (!cell || cell->Text.empty()) return false;
            // Only the first letter counts, so "Yes" and "true" are true while "1" and " T" are
            // false. The "T" and "F" that SetBool writes into text fields read back correctly.
            const char first = cell->Text.front();
            return first == 'T' || first == 't' || first == 'Y' || first == 'y';
        }
        default:
            AccessError("logickou hodnotu");
    }
}

TDateTime TMoneyField::GetDate() const {
    const TFieldCell* cell = Cell();
    switch (FKind) {
        case fkDate:
            return cell ? DayNumberToDateTime(static_cast<int>(cell->Int)) : 0;
        case fkTime:
            return cell ? static_cast<double>(cell->Int) / kMsPerDay : 0;
        default:
            AccessError("datum a čas");
    }
}

Variant TMoneyField::GetValue() const {
    const TFieldCell* cell = Cell();
    // A null gives an empty Variant, which SetValue turns back into a null, so copying values
    // between fields keeps nulls.
    if (!cell) return Variant();
    switch (FKind) {
        case fkText:
        case fkGuid:
        case fkMemo:
            return Variant(cell->Text);
        case fkBoolean:
            return Variant(cell->Int != 0);
        case fkSmallInt:
        case fkInteger:
        case fkWord:
            return Variant(static_cast<long long>(cell->Int));
        case fkFloat:
            return Variant(cell->Float);
        case fkDate:
        case fkTime:
            return Variant::FromDate(GetDate());
        case fkUnknown:
            break;
    }
    return Variant();
}

// The way into the table for every kind but memo. Callers must have the cell converted and checked
// by now.
void TMoneyField::Store(const TFieldCell& cell) {
    FTable.StoreFieldCell(*this, cell);
}

void TMoneyField::StoreInteger(std::int64_t value) {
    // Integer fields keep these int limits; the two smaller kinds narrow them below. The value
    // arrives in 64 bits so that 70000 for a Word field is refused with a message instead of
    // wrapping to 4464.
    std::int64_t low = std::numeric_limits<int>::min(), high = std::numeric_limits<int>::max();
    if (FKind == fkSmallInt) low = -32768, high = 32767;
    if (FKind == fkWord) low = 0, high = 65535;
    if (value < low || value > high)
        FTable.Fail(Format("%d není platná hodnota pro pole '%s'. Povolený rozsah je %d až %d",
                           {static_cast<long long>(value), FName, static_cast<long long>(low),
                            static_cast<long long>(high)}));
    TFieldCell cell;
    cell.HasValue = true;
    cell.Int = value;
    Store(cell);
}

// Text, Guid and Memo fields take the value as it is; the other kinds parse it, and blank text
// means null for them.
void TMoneyField::SetText(const std::string& value) {
    switch (FKind) {
        case fkText:
        case fkGuid: {
            TFieldCell cell;
            cell.HasValue = true;
            // Text longer than FSize, as measured by Utf8Length, is cut without an error. Empty
            // text is stored as a value here and does not make the field null.
            cell.Text =
                Utf8Length(value) > static_cast<size_t>(FSize) ? Utf8Left(value, FSize) : value;
            Store(cell);
            return;
        }
        case fkMemo: {
            // A memo is always written through a stream, so that it enters the changed fields.
            auto stream = FTable.OpenMemoStream(*this, msWrite);
            // The content reaches the row when the stream is freed on leaving this block. An error
            // in that store is shown by the stream's destructor and not thrown, so the caller sees
            // a normal return. Empty text leaves the memo null.
            stream->Write(value.data(), value.size());
            return;
        }
        default:
            break;
    }
    // Must come before the parsers, which refuse blank text. An unknown kind is let through so
    // that it ends in AccessError.
    if (TrimBlanks(value).empty() && FKind != fkUnknown) {
        SetNull();
        return;
    }
    switch (FKind) {
        case fkBoolean: {
            // Any leading part of "False" or "True", in any case.
            const size_t length = value.size();
            // "fal" is compared with "Fal" and matches; "Falsey" is compared with the whole
            // "False" and does not. Length 0 would match too, but blank text has already left as
            // null. Blanks around the word are not trimmed.
            if (SameText(value, std::string_view("False").substr(0, length)))
                SetBool(false);
            else if (SameText(value, std::string_view("True").substr(0, length)))
                SetBool(true);
            else
                ValueError("'%s' není platná logická hodnota pro pole '%s'", value);
            return;
        }
        case fkSmallInt:
        case fkInteger:
        case fkWord: {
            std::int64_t number = 0;
            if (!TextToInt(value, number))
                ValueError("'%s' není platné celé číslo pro pole '%s'", value);
            StoreInteger(number);
            return;
        }
        case fkFloat: {
            double number = 0;
            if (!TextToFloat(value, number))
                ValueError("'%s' není platné desetinné číslo pro pole '%s'", value);
            SetFloat(number);
            return;
        }
        case fkDate:
            // A failed conversion leaves StrToDate before SetDate is called, so the stored value
            // stays as it was.
            SetDate(StrToDate(value));
            return;
        case fkTime: {
            TDateTime time = 0;
            if (!TextToTime(value, time))
                throw EConvertError(Format("'%s' není platný čas", {value}));
            SetDate(time);
            return;
        }
        default:
            AccessError("text");
    }
}

void TMoneyField::SetInt(int value) {
    switch (FKind) {
        case fkSmallInt:
        case fkInteger:
        case fkWord:
            StoreInteger(value);
            return;
        case fkFloat:
            SetFloat(value);
            return;
        case fkText:
        case fkGuid:
        case fkMemo:
            // Text kinds get the decimal digits and pass through the same length cut or memo
            // stream as typed text.
            SetText(std::to_string(value));
            return;
        default:
            AccessError("celé číslo");
    }
}

void TMoneyField::SetFloat(double value) {
    switch (FKind) {
        case fkFloat: {
            TFieldCell cell;
            cell.HasValue = true;
            cell.Float = value;
            Store(cell);
            return;
        }
        case fkSmallInt:
        case fkInteger:
        case fkWord:
            // 9.2e18 lies just below the int64 limit of about 9.22e18, so the cast below stays
            // defined. NaN fails the comparison and is refused too. The field's own range is left
            // to StoreInteger.
            if (!(std::fabs(value) < 9.2e18))
                FTable.Fail(
                    Format("%s není platná hodnota pro pole '%s'", {FloatToText(value), FName}));
            // Rounds half to even by default, as GetInt does: 2.5 is stored as 2.
            StoreInteger(static_cast<std::int64_t>(std::nearbyint(value)));
            return;
        case fkDate:
        case fkTime:
            SetDate(value);
            return;
        case fkText:
        case fkGuid:
        case fkMemo:
            SetText(FloatToText(value));
            return;
        default:
            AccessError("desetinné číslo");
    }
}

void TMoneyField::SetMoney(Money value) {
    // Fields hold money as a plain double, so SetFloat's rules for each kind apply, rounding in
    // integer fields included.
    SetFloat(value.ToDouble());
}

void TMoneyField::SetBool(bool value) {
    switch (FKind) {
        case fkBoolean: {
            TFieldCell cell;
            cell.HasValue = true;
            cell.Int = value ? 1 : 0;
            Store(cell);
            return;
        }
        case fkText:
        case fkGuid:
        case fkMemo:
            // Text fields get one letter, which GetBool understands, and not the "True" and
            // "False" that GetText shows for boolean fields.
            SetText(value ? "T" : "F");
            return;
        default:
            AccessError("logickou hodnotu");
    }
}

// Int receives a day number for a date field and milliseconds for a time field. Other kinds fail
// in the switch, before Store, so nothing is written for them.
void TMoneyField::SetDate(TDateTime value) {
    TFieldCell cell;
    cell.HasValue = true;
    switch (FKind) {
        case fkDate:
            cell.Int = DateTimeToDayNumber(value);
            break;
        case fkTime:
            cell.Int = MillisecondsOfDay(value);
            break;
        default:
            AccessError("datum a čas");
    }
    Store(cell);
}

void TMoneyField::SetValue(const Variant& value) {
    if (value.IsEmpty()) {
        SetNull();
        return;
    }
    // Text converts by the regional settings, as text typed into the field would.
    if (value.Type() == TVarType::vtText) {
        SetText(value.AsText());
        return;
    }
    switch (FKind) {
        case fkText:
        case fkGuid:
        case fkMemo:
            SetText(value.AsText());
            return;
        case fkBoolean:
            SetBool(value.AsBoolean());
            return;
        case fkSmallInt:
        case fkInteger:
        case fkWord:
            // Goes straight to StoreInteger, which takes 64 bits; SetInt would narrow the value to
            // int before the range check.
            StoreInteger(value.AsInteger());
            return;
        case fkFloat:
            SetFloat(value.AsDouble());
            return;
        case fkDate:
        case fkTime:
            SetDate(value.AsDate());
            return;
        case fkUnknown:
            break;
    }
    AccessError("hodnotu");
}

void TMoneyField::SetNull() {
    if (FKind == fkMemo) {
        // An empty write stream: the memo becomes null and is sent as an empty value.
        FTable.OpenMemoStream(*this, msWrite).reset();
        return;
    }
    // A default cell, whose HasValue no one has set, stands for null. The setters above set the
    // flag explicitly for real values, zero and empty text included.
    Store(TFieldCell());
}
