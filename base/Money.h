#pragma once
// Money: a signed 64-bit fixed-point amount with four decimal places (value x 10 000).
// Sums, differences, negations and comparisons are exact; doubles appear only at the
// boundary where a field's float value is read or written. A result outside the 64-bit range
// never wraps: every operation that could leave it throws EConvertError naming the values.

#include <compare>
#include <cstdint>
#include <string>

class Money {
public:
    static constexpr std::int64_t kScale = 10000;

    constexpr Money() = default;
    static constexpr Money FromRaw(std::int64_t raw) { return Money(raw); }
    // Throws EConvertError when units x 10 000 leaves the range.
    static constexpr Money FromUnits(std::int64_t units) {
        std::int64_t raw = 0;
        if (__builtin_mul_overflow(units, kScale, &raw)) RaiseUnitsOverflow(units);
        return Money(raw);
    }
    // value x 10 000, rounded half to even. Throws EConvertError on NaN, infinity or overflow.
    static Money FromDouble(double value);

    constexpr std::int64_t Raw() const { return raw_; }
    double ToDouble() const { return static_cast<double>(raw_) / kScale; }
    constexpr bool IsZero() const { return raw_ == 0; }

    // Rounded half to even to the given number of decimals (0..4). Throws EConvertError when
    // the rounded value leaves the range (the largest amounts rounded up).
    Money Rounded(int decimals) const;
    Money RoundedToUnits() const { return Rounded(0); }

    // Two decimals (half to even), the given decimal separator, no thousands separators and no
    // minus sign on a value that prints as zero: the form of "%f" in every log line.
    std::string ToText(char decimalSeparator) const;
    // ToText appended to out, without a string of its own.
    void AppendText(std::string& out, char decimalSeparator) const;

    // Each throws EConvertError when the result leaves the range.
    constexpr Money operator-() const {
        std::int64_t raw = 0;
        if (__builtin_sub_overflow(std::int64_t{0}, raw_, &raw)) RaiseNegateOverflow(raw_);
        return Money(raw);
    }
    constexpr Money operator+(Money o) const {
        std::int64_t raw = 0;
        if (__builtin_add_overflow(raw_, o.raw_, &raw)) RaiseSumOverflow(raw_, o.raw_);
        return Money(raw);
    }
    constexpr Money operator-(Money o) const {
        std::int64_t raw = 0;
        if (__builtin_sub_overflow(raw_, o.raw_, &raw)) RaiseDifferenceOverflow(raw_, o.raw_);
        return Money(raw);
    }
    constexpr Money& operator+=(Money o) { return *this = *this + o; }
    constexpr Money& operator-=(Money o) { return *this = *this - o; }
    constexpr auto operator<=>(const Money&) const = default;
    Money Abs() const { return raw_ < 0 ? -*this : *this; }

private:
    constexpr explicit Money(std::int64_t raw) : raw_(raw) {}
    // The failures, out of line so that the checked operations stay small enough to inline.
    [[noreturn]] static void RaiseUnitsOverflow(std::int64_t units);
    [[noreturn]] static void RaiseNegateOverflow(std::int64_t raw);
    [[noreturn]] static void RaiseSumOverflow(std::int64_t a, std::int64_t b);
    [[noreturn]] static void RaiseDifferenceOverflow(std::int64_t a, std::int64_t b);
    std::int64_t raw_ = 0;
};
