#include "base/Money.h"

#include <cmath>

#include "base/Exception.h"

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

}  // namespace

Money Money::FromDouble(double value) {
    double scaled = value * kScale;
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18)
        throw EConvertError("Value out of the range of money");
    return Money(static_cast<std::int64_t>(std::nearbyint(scaled)));  // default mode: to even
}

Money Money::Rounded(int decimals) const {
    if (decimals >= 4) return *this;
    std::int64_t step = Pow10(4 - (decimals < 0 ? 0 : decimals));
    return Money(DivideHalfEven(raw_, step) * step);
}

void Money::AppendText(std::string& out, char decimalSeparator) const {
    const std::int64_t cents = DivideHalfEven(raw_, 100);
    std::uint64_t magnitude =
        cents < 0 ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    // Written backwards: two decimals, the separator, then the units; 24 places hold the widest
    // value (17 digits of units, the separator, two decimals and a sign).
    char buffer[24];
    char* p = buffer + sizeof buffer;
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
    *--p = decimalSeparator;
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (cents < 0) *--p = '-';
    out.append(p, static_cast<size_t>(buffer + sizeof buffer - p));
}

std::string Money::ToText(char decimalSeparator) const {
    std::string text;
    AppendText(text, decimalSeparator);
    return text;
}
