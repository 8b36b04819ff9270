#include "base/Money.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "base/Exception.h"
#include "base/Regional.h"

namespace {

// Divides by 10^digits, rounding half to even.
std::int64_t DivideHalfEven(std::int64_t value, std::int64_t divisor) {
    std::int64_t q = value / divisor;
    std::int64_t r = value % divisor;
    std::int64_t twice = 2 * (r < 0 ? -r : r);
    if (twice > divisor || (twice == divisor && (q % 2 != 0))) q += (value < 0 ? -1 : 1);
    return q;
}

std::int64_t Pow10(int n) {
    std::int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// The exact amount, all four decimals, with the user's decimal separator: an error message
// names the values as they are, not as a log line would round them.
std::string ExactText(std::int64_t raw) {
    const std::uint64_t magnitude =
        raw < 0 ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    std::string fraction = std::to_string(magnitude % Money::kScale);
    fraction.insert(0, 4 - fraction.size(), '0');
    return (raw < 0 ? "-" : "") + std::to_string(magnitude / Money::kScale) +
           Regional().DecimalSeparator + fraction;
}

std::string DoubleText(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    for (char& c : text)
        if (c == '.') c = Regional().DecimalSeparator;
    return text;
}

[[noreturn]] void RaiseOutOfRange(const std::string& what) {
    throw EConvertError(what + " je mimo rozsah peněžních částek");
}

}  // namespace

void Money::RaiseUnitsOverflow(std::int64_t units) {
    RaiseOutOfRange("Částka " + std::to_string(units));
}

void Money::RaiseNegateOverflow(std::int64_t raw) {
    RaiseOutOfRange("Opačná hodnota částky " + ExactText(raw));
}

void Money::RaiseSumOverflow(std::int64_t a, std::int64_t b) {
    RaiseOutOfRange("Součet částek " + ExactText(a) + " a " + ExactText(b));
}

void Money::RaiseDifferenceOverflow(std::int64_t a, std::int64_t b) {
    RaiseOutOfRange("Rozdíl částek " + ExactText(a) + " a " + ExactText(b));
}

Money Money::FromDouble(double value) {
    double scaled = value * kScale;
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18)
        RaiseOutOfRange("Hodnota " + DoubleText(value));
    return Money(static_cast<std::int64_t>(std::nearbyint(scaled)));  // default mode: to even
}

Money Money::Rounded(int decimals) const {
    if (decimals >= 4) return *this;
    std::int64_t step = Pow10(4 - (decimals < 0 ? 0 : decimals));
    std::int64_t raw = 0;
    if (__builtin_mul_overflow(DivideHalfEven(raw_, step), step, &raw))
        RaiseOutOfRange("Zaokrouhlená částka " + ExactText(raw_));
    return Money(raw);
}

void Money::AppendText(std::string& out, char decimalSeparator) const {
    // Two digits at a time: an export writes sixteen amounts on each of a million lines.
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    const std::int64_t cents = DivideHalfEven(raw_, 100);
    std::uint64_t magnitude =
        cents < 0 ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    // Written backwards: two decimals, the separator, then the units; 24 places hold the widest
    // value (17 digits of units, the separator, two decimals and a sign).
    char buffer[24];
    char* const end = buffer + sizeof buffer;
    char* p = end - 2;
    std::memcpy(p, kPairs + 2 * (magnitude % 100), 2);
    magnitude /= 100;
    *--p = decimalSeparator;
    while (magnitude >= 100) {
        p -= 2;
        std::memcpy(p, kPairs + 2 * (magnitude % 100), 2);
        magnitude /= 100;
    }
    if (magnitude >= 10) {
        p -= 2;
        std::memcpy(p, kPairs + 2 * magnitude, 2);
    } else {
        *--p = static_cast<char>('0' + magnitude);
    }
    if (cents < 0) *--p = '-';
    out.append(p, static_cast<size_t>(end - p));
}

std::string Money::ToText(char decimalSeparator) const {
    std::string text;
    AppendText(text, decimalSeparator);
    return text;
}
