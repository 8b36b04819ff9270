#pragma once
// Money: a signed 64-bit fixed-point amount with four decimal places (value x 10 000).
// Sums, differences, negations and comparisons are exact; doubles appear only at the
// boundary where a field's float value is read or written.

#include <compare>
#include <cstdint>
#include <string>

class Money {
public:
    static constexpr std::int64_t kScale = 10000;

    constexpr Money() = default;
    static constexpr Money FromRaw(std::int64_t raw) { return Money(raw); }
    static constexpr Money FromUnits(std::int64_t units) { return Money(units * kScale); }
    // value x 10 000, rounded half to even. Throws EConvertError on NaN, infinity or overflow.
    static Money FromDouble(double value);

    constexpr std::int64_t Raw() const { return raw_; }
    double ToDouble() const { return static_cast<double>(raw_) / kScale; }
    constexpr bool IsZero() const { return raw_ == 0; }

    // Rounded half to even to the given number of decimals (0..4).
    Money Rounded(int decimals) const;
    Money RoundedToUnits() const { return Rounded(0); }

    // Two decimals (half to even), the given decimal separator, no thousands separators and no
    // minus sign on a value that prints as zero: the form of "%f" in every log line.
    std::string ToText(char decimalSeparator) const;
    // ToText appended to out, without a string of its own.
    void AppendText(std::string& out, char decimalSeparator) const;

    constexpr Money operator-() const { return Money(-raw_); }
    constexpr Money operator+(Money o) const { return Money(raw_ + o.raw_); }
    constexpr Money operator-(Money o) const { return Money(raw_ - o.raw_); }
    constexpr Money& operator+=(Money o) { raw_ += o.raw_; return *this; }
    constexpr Money& operator-=(Money o) { raw_ -= o.raw_; return *this; }
    constexpr auto operator<=>(const Money&) const = default;
    Money Abs() const { return raw_ < 0 ? Money(-raw_) : *this; }

private:
    constexpr explicit Money(std::int64_t raw) : raw_(raw) {}
    std::int64_t raw_ = 0;
};
