/*
 * Converts calendar dates and times of day to a day count with a fraction and back, and reads and
 * writes them as text. Encoding checks the ranges, counts the days from 1970 and shifts them by
 * kUnixDay; decoding goes the same way back. Values are split by truncation toward zero, so the
 * date half and the time half of one value agree. The regional short date pattern is looked up at
 * each call and steers both DateToStr and TryStrToDate.
 */
#include "base/DateTime.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/Exception.h"
#include "base/Regional.h"

namespace {

constexpr int kUnixDay = 25569;  // 1970-01-01 as a day count from 1899-12-30

// Days since 1970-01-01 of a civil date (H. Hinnant's algorithm).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // The year is counted from March, so that the leap day comes last and January and February
    // belong to the year before. 1970-01-01 becomes year 369 of era 4, day 306 of that year, and
    // the result is 0.
    y -= m <= 2;
    // Integer division rounds toward zero; taking off 399 first makes it round down for a negative
    // year, which keeps yoe in 0 to 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

TCalendarDate CivilFromDays(long long z) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The leap days passed so far in the era are taken out before the division; otherwise the last
    // days of a year would slip into the next one.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp + (mp < 10 ? 3 : -9);
    return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// The month must already be 1 to 12, since it indexes the table; TryEncodeDate tests it before it
// calls here.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

std::string Pad(int value, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    return buf;
}

}  // namespace

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// On a refusal the result is left untouched.
bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return false;
    result = static_cast<double>(DaysFromCivil(year, month, day) + kUnixDay);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime result = 0;
    if (!TryEncodeDate(year, month, day, result)) throw EConvertError("Neplatné datum");
    return result;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        millisecond < 0 || millisecond > 999)
        throw EConvertError("Neplatný čas");
    // Noon gives 43200000 / 86400000 = 0.5.
    return ((hour * 3600.0 + minute * 60.0 + second) * 1000.0 + millisecond) / 86400000.0;
}

TDateTime DateOf(TDateTime value) {
    return std::trunc(value);
}
TDateTime TimeOf(TDateTime value) {
    // A value before day 0 keeps a positive time of day: -1.25 is day -1 at 06:00.
    return std::fabs(value - std::trunc(value));
}

int MillisecondsOfDay(TDateTime value) {
    long long ms = std::llround(TimeOf(value) * 86400000.0);
    // Rounding can reach a full day (0.999999999 gives 86400000); the cap keeps the time at
    // 23:59:59.999, because the date is taken separately and would not move on.
    return static_cast<int>(ms >= 86400000 ? 86399999 : ms);
}

TCalendarDate DecodeDate(TDateTime value) {
    return CivilFromDays(static_cast<long long>(std::trunc(value)) - kUnixDay);
}

TTimeOfDay DecodeTime(TDateTime value) {
    int ms = MillisecondsOfDay(value);
    return {ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000};
}

int DateTimeToDayNumber(TDateTime value) {
    return static_cast<int>(std::trunc(value)) + kDateDelta;
}
TDateTime DayNumberToDateTime(int dayNumber) {
    return dayNumber - kDateDelta;
}

std::string FormatDate(TDateTime value, const std::string& pattern) {
    TCalendarDate d = DecodeDate(value);
    std::string out;
    // Each step takes one run of the same character: "d.M.yyyy" writes 2024-03-05 as 5.3.2024. One
    // or two y give a two-digit year, and any other character is copied.
    for (size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        if (c == 'd' || c == 'D')
            out += Pad(d.Day, run >= 2 ? 2 : 1);
        else if (c == 'M' || c == 'm')
            out += Pad(d.Month, run >= 2 ? 2 : 1);
        else if (c == 'y' || c == 'Y')
            out += run <= 2 ? Pad(d.Year % 100, 2) : Pad(d.Year, 4);
        else
            out.append(run, c);
        i += run;
    }
    return out;
}

std::string DateToStr(TDateTime value) {
    return FormatDate(value, Regional().ShortDateFormat);
}

bool TryStrToDate(const std::string& text, TDateTime& result) {
    // The numbers of the text in the order of the pattern's d, M and y.
    std::vector<char> order;
    for (char c : Regional().ShortDateFormat) {
        char k = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if ((k == 'd' || k == 'm' || k == 'y') && (order.empty() || order.back() != k))
            order.push_back(k);
    }
    std::vector<int> numbers;
    std::vector<size_t> widths;
    for (size_t i = 0; i < text.size();) {
        if (std::isdigit(static_cast<unsigned char>(text[i]))) {
            size_t j = i;
            int v = 0;
            // Five digits at most go into one number, so v cannot overflow; a sixth digit starts
            // the next number.
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])) &&
                   j - i < 5)
                v = v * 10 + (text[j++] - '0');
            numbers.push_back(v);
            widths.push_back(j - i);
            i = j;
        } else if (text[i] == ' ' || std::ispunct(static_cast<unsigned char>(text[i]))) {
            ++i;
        } else {
            return false;
        }
    }
    // The loop below indexes both vectors up to 2, so each must hold exactly three entries.
    if (numbers.size() != 3 || order.size() != 3) return false;
    int day = 0, month = 0, year = 0;
    for (size_t k = 0; k < 3; ++k) {
        if (order[k] == 'd')
            day = numbers[k];
        else if (order[k] == 'm')
            month = numbers[k];
        else {
            year = numbers[k];
            // The century is added by the digits typed, not by the value: "49" is 2049, "50" is
            // 1950, but "0049" stays year 49.
            if (widths[k] <= 2) year += year < 50 ? 2000 : 1900;
        }
    }
    return TryEncodeDate(year, month, day, result);
}

TDateTime StrToDate(const std::string& text) {
    TDateTime result = 0;
    if (!TryStrToDate(text, result)) throw EConvertError("\"" + text + "\" není platné datum");
    return result;
}

std::string DateTimeToIso(TDateTime value) {
    std::string out = FormatDate(value, "yyyy-MM-dd");
    int ms = MillisecondsOfDay(value);
    // A time that rounds to zero milliseconds is left out, so a plain date stays ten characters
    // long.
    if (ms == 0) return out;
    TTimeOfDay t = DecodeTime(value);
    return out + " " + Pad(t.Hour, 2) + ":" + Pad(t.Minute, 2) + ":" + Pad(t.Second, 2) + "." +
           Pad(t.Millisecond, 3);
}
