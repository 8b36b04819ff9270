/*
 * Builds text from a pattern with % conversions and a list of typed values. Format copies the
 * plain text, reads each conversion into a TConversion and hands it with its value to Append,
 * which writes the common cases directly and sends the rest through Convert and Pad. A conversion
 * that does not suit the type of its value, or has no value, ends in an EFormatError that quotes
 * the pattern. The decimal separator comes from the regional settings.
 */
#include "base/Format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/Exception.h"
#include "base/Regional.h"
#include "base/Text.h"

namespace {

struct TConversion {
    bool left = false;
    // For width and precision -1 means not given, which differs from 0: "%.0f" writes no decimals,
    // "%f" writes two.
    int width = -1;
    int precision = -1;
    char kind = 0;
};

// Marked noreturn, so the branches of Convert that end here need no return value.
[[noreturn]] void Fail(std::string_view pattern, const std::string& why) {
    throw EFormatError("Formát \"" + std::string(pattern) +
                       "\" je chybný nebo neodpovídá hodnotě: " + why);
}

const char* KindName(const FormatArg::Value& v) {
    // The numbers follow the order of the variant's alternatives, on which Convert and Append rely
    // as well; a change of that order must reach all three.
    switch (v.index()) {
        case 0:
            return "celé číslo";
        case 1:
            return "desetinné číslo";
        case 2:
            return "částka";
        default:
            return "text";
    }
}

std::string Digits(std::uint64_t magnitude, int base) {
    // The loop below would write nothing for zero.
    if (magnitude == 0) return "0";
    std::string out;
    while (magnitude) {
        int d = static_cast<int>(magnitude % base);
        out.insert(out.begin(), static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10));
        magnitude /= base;
    }
    return out;
}

std::string FormatInteger(std::int64_t v, const TConversion& s) {
    // A sign is written for 'd' alone; 'u' and 'x' show the 64-bit pattern, so -1 with %x gives
    // sixteen F.
    bool negative = v < 0 && s.kind == 'd';
    std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    std::string digits = Digits(magnitude, s.kind == 'x' ? 16 : 10);
    // Precision is the least count of digits, the sign not included: -42 with %.4d becomes -0042.
    if (s.precision > 0 && static_cast<int>(digits.size()) < s.precision)
        digits.insert(0, s.precision - digits.size(), '0');
    return negative ? "-" + digits : digits;
}

std::string FormatMoney(Money m, int decimals, char separator) {
    // Two decimals use the amount's own text; any other count goes through double and is rounded
    // there.
    if (decimals == 2) return m.ToText(separator);
    return FormatFixed(m.ToDouble(), decimals, separator);
}

std::string Convert(std::string_view pattern, const TConversion& s, const FormatArg::Value& v) {
    char sep = Regional().DecimalSeparator;
    switch (s.kind) {
        case 'd':
        case 'u':
        case 'x':
            if (v.index() != 0)
                Fail(pattern,
                     std::string("%") + s.kind + " čeká celé číslo, dostává " + KindName(v));
            return FormatInteger(std::get<0>(v), s);
        case 'f': {
            // The limit of 18 keeps the largest double, 309 digits before the point, within the
            // 400-byte buffer of FormatFixed.
            int decimals = s.precision < 0 ? 2 : (s.precision > 18 ? 18 : s.precision);
            if (v.index() == 2) return FormatMoney(std::get<2>(v), decimals, sep);
            if (v.index() == 1) return FormatFixed(std::get<1>(v), decimals, sep);
            Fail(pattern, std::string("%f čeká číslo, dostává ") + KindName(v));
        }
        case 's': {
            if (v.index() != 3) Fail(pattern, std::string("%s čeká text, dostává ") + KindName(v));
            const std::string& text = std::get<3>(v);
            return s.precision >= 0 ? Utf8Left(text, s.precision) : text;
        }
        default:
            Fail(pattern, std::string("neznámá konverze %") + s.kind);
    }
}

void Pad(std::string& out, const std::string& piece, const TConversion& s) {
    // Utf8Length is used because size() counts bytes, and an accented Czech letter takes two in
    // UTF-8, which would shift the columns. A piece longer than the width is not cut.
    const size_t len = s.width > 0 ? Utf8Length(piece) : 0;
    if (s.width > 0 && len < static_cast<size_t>(s.width)) {
        const size_t fill = static_cast<size_t>(s.width) - len;
        if (!s.left) out.append(fill, ' ');
        out += piece;
        if (s.left) out.append(fill, ' ');
        return;
    }
    out += piece;
}

// Appends one converted value. The two conversions of every report line, a text and money with
// two decimals, go in without a string of their own when no width asks for padding.
void Append(std::string& out, std::string_view pattern, const TConversion& s,
            const FormatArg::Value& v) {
    // These shortcuts must match what Convert would give, where a missing precision also means two
    // decimals. A value of the wrong type fits neither and goes on to Convert, which reports it.
    if (s.width <= 0) {
        if (s.kind == 's' && s.precision < 0 && v.index() == 3) {
            out += std::get<3>(v);
            return;
        }
        if (s.kind == 'f' && (s.precision < 0 || s.precision == 2) && v.index() == 2) {
            std::get<2>(v).AppendText(out, Regional().DecimalSeparator);
            return;
        }
    }
    Pad(out, Convert(pattern, s, v), s);
}

// Reads a decimal number at pos; -1 when there is none.
int ReadNumber(std::string_view p, size_t& pos) {
    if (pos >= p.size() || p[pos] < '0' || p[pos] > '9') return -1;
    long n = 0;
    while (pos < p.size() && p[pos] >= '0' && p[pos] <= '9') {
        n = n * 10 + (p[pos++] - '0');
        // The cap prevents an overflow, while the loop still consumes every digit.
        if (n > 100000) n = 100000;
    }
    return static_cast<int>(n);
}

}  // namespace

std::string FormatFixed(double value, int decimals, char decimalSeparator) {
    // These values are spelled here in capitals, and the count of decimals does not apply to them.
    if (!std::isfinite(value)) return std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string text = buf;
    // Drops the sign of a number rounded to zero: -0.004 with two decimals is 0.00, not -0.00.
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    auto dot = text.find('.');
    if (dot != std::string::npos) text[dot] = decimalSeparator;
    return text;
}

std::string Format(std::string_view pattern, std::initializer_list<FormatArg> args) {
    return Format(pattern, args.begin(), args.size());
}

std::string Format(std::string_view pattern, const FormatArg* args, size_t count) {
    std::string out;
    out.reserve(pattern.size() + 8 * count);
    size_t next = 0;
    for (size_t pos = 0; pos < pattern.size();) {
        if (pattern[pos] != '%') {
            // When no further % follows, find returns npos and min turns it into the end of the
            // pattern.
            const size_t stop = std::min(pattern.find('%', pos), pattern.size());
            out.append(pattern, pos, stop - pos);
            pos = stop;
            continue;
        }
        ++pos;
        if (pos < pattern.size() && pattern[pos] == '%') {
            out += '%';
            ++pos;
            continue;
        }
        TConversion s;
        // A leading number is an index if a colon follows, otherwise a width, so the position is
        // put back and it is read again. In "%5d" the 5 is read twice.
        size_t save = pos;
        int index = ReadNumber(pattern, pos);
        if (index >= 0 && pos < pattern.size() && pattern[pos] == ':') {
            // Indexes count from 0, and later conversions carry on from here: "%1:s %s" takes the
            // second and the third value.
            next = static_cast<size_t>(index);
            ++pos;
        } else {
            pos = save;
        }
        if (pos < pattern.size() && pattern[pos] == '-') {
            s.left = true;
            ++pos;
        }
        s.width = ReadNumber(pattern, pos);
        if (pos < pattern.size() && pattern[pos] == '.') {
            ++pos;
            s.precision = ReadNumber(pattern, pos);
            // A dot without digits means precision 0.
            if (s.precision < 0) s.precision = 0;
        }
        if (pos >= pattern.size()) Fail(pattern, "formát končí uprostřed konverze");
        s.kind = pattern[pos++];
        if (s.kind >= 'A' && s.kind <= 'Z') s.kind = static_cast<char>(s.kind - 'A' + 'a');
        // Tested before the access below, since an index in the pattern can point past the values.
        // The message counts conversions from 1.
        if (next >= count)
            Fail(pattern, "chybí hodnota pro konverzi " + std::to_string(next + 1) +
                              " (hodnot: " + std::to_string(count) + ")");
        Append(out, pattern, s, args[next++].Get());
    }
    return out;
}
