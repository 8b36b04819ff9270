#pragma once
// The checked formatter. Every pattern that comes from data or settings (a number series'
// prefix, a document-type description, a log-file name) goes through here, never through
// printf: a pattern that asks for more values than it is given, or for another kind, raises
// EFormatError naming the pattern, and nothing is read from memory it should not be.
//
// Grammar: "%" [index ":"] ["-"] [width] ["." precision] kind, and "%%" for a percent sign.
//   %d  integer (precision = minimum digits, zero-padded; "%.3d" of 7 gives "007")
//   %u  unsigned integer
//   %x  integer in upper-case hexadecimal (precision = minimum digits)
//   %s  text (precision = at most that many characters)
//   %f  money or floating point with fixed decimals (default 2), the regional decimal
//       separator, half to even, no minus sign on a value that prints as zero
//   width pads on the left with blanks ("-": on the right); index picks the value (0-based)
//   and later conversions continue after it. Width and precision count characters.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "base/Money.h"

class FormatArg {
public:
    using Value = std::variant<std::int64_t, double, Money, std::string>;
    FormatArg(int v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(long v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(long long v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(unsigned v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(unsigned long v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(double v) : value_(v) {}
    FormatArg(Money v) : value_(v) {}
    FormatArg(std::string v) : value_(std::move(v)) {}
    FormatArg(std::string_view v) : value_(std::string(v)) {}
    FormatArg(const char* v) : value_(std::string(v ? v : "")) {}
    const Value& Get() const { return value_; }

private:
    Value value_;
};

std::string Format(std::string_view pattern, std::initializer_list<FormatArg> args);
std::string Format(std::string_view pattern, const FormatArg* args, size_t count);

// A double printed with fixed decimals the way "%f" prints it.
std::string FormatFixed(double value, int decimals, char decimalSeparator);
