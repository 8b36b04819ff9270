/*
 * Holds one value of the contract's types in a tagged union and converts it on demand. A
 * constructor, or FromDate for dates, picks the alternative; Type reads the tag back from the
 * union's index, and each As... conversion switches on that tag. A branch that cannot convert
 * falls out of the switch into CannotConvert, which throws, so a failed conversion never returns a
 * made-up value. Conversions leave the stored value as it is.
 */
#pragma once
// Variant: the value type of the engine contract, standing in for an OLE variant. It holds
// nothing (the empty state), a Boolean, an integer, a double, a text (UTF-8), a date (TDateTime,
// day 0 = 1899-12-30) or an array of variants (the key values of SeekValueArray and SetBound).
//
// The As... conversions follow the variant rules a dataset expects: the empty value reads as
// false, 0, 0.0, empty text or day 0; numbers, Booleans and dates convert into one another;
// texts are parsed in the C locale ('.' as the decimal separator, dates as yyyy-mm-dd with an
// optional hh:nn:ss[.zzz]). A conversion that cannot succeed throws EConvertError.
//
// Thread contract: a plain value; distinct objects may be used from any threads.

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "base/DateTime.h"
#include "base/Exception.h"

// The order is part of the code: Type casts the index of FValue's active alternative to this enum,
// and TypeName uses the same number to pick its text. A new kind needs its place in all three
// lists.
enum class TVarType { vtEmpty, vtBoolean, vtInteger, vtDouble, vtText, vtDate, vtArray };

class Variant {
public:
    Variant() = default;
    Variant(bool value) : FValue(value) {}
    Variant(int value) : FValue(int64_t{value}) {}
    Variant(long value) : FValue(int64_t{value}) {}
    Variant(long long value) : FValue(static_cast<int64_t>(value)) {}
    Variant(unsigned value) : FValue(int64_t{value}) {}
    Variant(double value) : FValue(value) {}
    Variant(const char* value) : FValue(std::string(value)) {}
    // Needed beside the const char* form: for a writable char* the deleted pointer template below
    // would be the closer match and the call would not compile. Neither form accepts null, since
    // both build a std::string from the pointer.
    Variant(char* value) : FValue(std::string(value)) {}
    Variant(std::string value) : FValue(std::move(value)) {}
    Variant(std::vector<Variant> values) : FValue(std::move(values)) {}
    // Any other pointer would silently become a Boolean.
    template <class T>
    Variant(T*) = delete;

    // The one way in for dates. No constructor makes the TDate alternative, so a day number passed
    // to the double constructor is stored as vtDouble and does not compare equal to the same day
    // held as a date.
    static Variant FromDate(TDateTime value) {
        Variant result;
        result.FValue = TDate{value};
        return result;
    }

    TVarType Type() const { return static_cast<TVarType>(FValue.index()); }
    bool IsEmpty() const { return Type() == TVarType::vtEmpty; }
    bool IsArray() const { return Type() == TVarType::vtArray; }

    bool AsBoolean() const;
    int64_t AsInteger() const;
    double AsDouble() const;
    std::string AsText() const;
    // The text held, without a copy; null when the variant holds no text.
    const std::string* TextPtr() const { return std::get_if<std::string>(&FValue); }
    std::string* TextPtr() { return std::get_if<std::string>(&FValue); }
    TDateTime AsDate() const;
    // REQUIRES: IsArray(); otherwise EConvertError.
    const std::vector<Variant>& AsArray() const;

    // Same type and same value (arrays element by element).
    friend bool operator==(const Variant& a, const Variant& b) { return a.FValue == b.FValue; }

private:
    struct TDate {
        TDateTime Value = 0;
        bool operator==(const TDate&) const = default;
    };
    // Order matches TVarType.
    std::variant<std::monostate, bool, int64_t, double, std::string, TDate, std::vector<Variant>>
        FValue;

    static std::string TypeName(TVarType type);
    [[noreturn]] void CannotConvert(const char* target) const;
    static int64_t RoundHalfEven(double value);
    static std::string DoubleText(double value);
    static bool ParseDate(const std::string& text, TDateTime& result);
};

// ---- implementation (kept inline: the contract is header-only, so the engine needs no library
// of the layer that declares it) ----

inline std::string Variant::TypeName(TVarType type) {
    static const char* const names[] = {
        "prázdná hodnota", "logická hodnota", "celé číslo", "desetinné číslo", "text",
        "datum",           "pole hodnot"};
    return names[static_cast<int>(type)];
}

// Builds the message from the target and the held type's name; only a text also shows its value,
// in quotes.
inline void Variant::CannotConvert(const char* target) const {
    std::string shown =
        Type() == TVarType::vtText ? " '" + std::get<std::string>(FValue) + "'" : "";
    throw EConvertError(std::string("Nelze převést na ") + target + ": " + TypeName(Type()) +
                        shown);
}

// The bounds keep the cast defined: int64_t ends near 9.223e18, and converting a double beyond it
// is undefined behaviour. Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
inline int64_t Variant::RoundHalfEven(double value) {
    if (!std::isfinite(value) || value >= 9.2e18 || value <= -9.2e18)
        throw EConvertError("Hodnota je mimo rozsah celých čísel");
    return static_cast<int64_t>(std::nearbyint(value));  // default rounding mode: half to even
}

// to_chars without a precision writes the shortest text that reads back as the same double, with
// '.' in whatever locale: 0.1 stays "0.1".
inline std::string Variant::DoubleText(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, ec == std::errc() ? end : buffer);
}

inline bool Variant::ParseDate(const std::string& text, TDateTime& result) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    char tail = 0;
    int fields = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%3d%c", &y, &mo, &d, &h, &mi,
                             &s, &ms, &tail);
    // The count from sscanf tells which form was read: 3 is a date alone, 5 adds hours and
    // minutes, 6 seconds, 7 milliseconds. A count of 4 is an hour without minutes, and 8 means a
    // character followed the milliseconds; both are refused.
    if (fields != 3 && fields != 5 && fields != 6 && fields != 7) return false;
    if (h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0 || ms < 0) return false;
    TDateTime day = 0;
    if (!TryEncodeDate(y, mo, d, day)) return false;
    // A TDateTime before day 0 counts its time of day away from zero. For 1899-12-29 06:00 the day
    // is -1 and the time 0.25, giving -1.25; plain addition would give -0.75, which is a different
    // moment.
    result = day + (day < 0 ? -1 : 1) * EncodeTime(h, mi, s, ms);
    return true;
}

inline bool Variant::AsBoolean() const {
    switch (Type()) {
        case TVarType::vtEmpty:
            return false;
        case TVarType::vtBoolean:
            return std::get<bool>(FValue);
        case TVarType::vtInteger:
            return std::get<int64_t>(FValue) != 0;
        case TVarType::vtDouble:
            return std::get<double>(FValue) != 0;
        case TVarType::vtDate:
            return std::get<TDate>(FValue).Value != 0;
        case TVarType::vtText: {
            // Accepts true and false in any letter case, otherwise a number that fills the whole
            // text: "0" is false, "2.5" true. Blanks are not trimmed here, so " 1" fails, as does
            // empty text.
            const std::string& t = std::get<std::string>(FValue);
            std::string lower;
            for (char c : t)
                lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (lower == "true") return true;
            if (lower == "false") return false;
            double number = 0;
            auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), number);
            if (ec == std::errc() && end == t.data() + t.size() && !t.empty()) return number != 0;
            break;
        }
        case TVarType::vtArray:
            break;
    }
    CannotConvert("logickou hodnotu");
}

inline int64_t Variant::AsInteger() const {
    switch (Type()) {
        case TVarType::vtEmpty:
            return 0;
        case TVarType::vtBoolean:
            return std::get<bool>(FValue) ? 1 : 0;
        case TVarType::vtInteger:
            return std::get<int64_t>(FValue);
        case TVarType::vtDouble:
            return RoundHalfEven(std::get<double>(FValue));
        case TVarType::vtDate:
            // Rounds, does not truncate: 18:00 of day 10 is 10.75 and reads as 11.
            return RoundHalfEven(std::get<TDate>(FValue).Value);
        case TVarType::vtText: {
            const std::string& t = std::get<std::string>(FValue);
            const char* first = t.data();
            const char* last = t.data() + t.size();
            while (first < last && *first == ' ') ++first;
            while (last > first && last[-1] == ' ') --last;
            // from_chars knows no plus sign, so one is skipped by hand.
            if (first < last && *first == '+') ++first;
            int64_t number = 0;
            // The integer reading comes first because a double holds whole numbers exactly only up
            // to 2^53. Text such as "2.5" or "1e3" stops it before the end and goes to the second
            // reading, which gives 2 and 1000; digits beyond int64_t also go there and are refused
            // by the range check in RoundHalfEven.
            auto [end, ec] = std::from_chars(first, last, number);
            if (ec == std::errc() && end == last && first < last) return number;
            double real = 0;
            auto [end2, ec2] = std::from_chars(first, last, real);
            if (ec2 == std::errc() && end2 == last && first < last) return RoundHalfEven(real);
            break;
        }
        case TVarType::vtArray:
            break;
    }
    CannotConvert("celé číslo");
}

inline double Variant::AsDouble() const {
    switch (Type()) {
        case TVarType::vtEmpty:
            return 0;
        case TVarType::vtBoolean:
            return std::get<bool>(FValue) ? 1 : 0;
        case TVarType::vtInteger:
            return static_cast<double>(std::get<int64_t>(FValue));
        case TVarType::vtDouble:
            return std::get<double>(FValue);
        case TVarType::vtDate:
            return std::get<TDate>(FValue).Value;
        case TVarType::vtText: {
            const std::string& t = std::get<std::string>(FValue);
            const char* first = t.data();
            const char* last = t.data() + t.size();
            while (first < last && *first == ' ') ++first;
            while (last > first && last[-1] == ' ') --last;
            if (first < last && *first == '+') ++first;
            double number = 0;
            auto [end, ec] = std::from_chars(first, last, number);
            if (ec == std::errc() && end == last && first < last) return number;
            break;
        }
        case TVarType::vtArray:
            break;
    }
    CannotConvert("desetinné číslo");
}

inline std::string Variant::AsText() const {
    switch (Type()) {
        case TVarType::vtEmpty:
            return {};
        case TVarType::vtBoolean:
            return std::get<bool>(FValue) ? "True" : "False";
        case TVarType::vtInteger:
            return std::to_string(std::get<int64_t>(FValue));
        case TVarType::vtDouble:
            return DoubleText(std::get<double>(FValue));
        case TVarType::vtText:
            return std::get<std::string>(FValue);
        case TVarType::vtDate:
            return DateTimeToIso(std::get<TDate>(FValue).Value);
        case TVarType::vtArray:
            break;
    }
    CannotConvert("text");
}

inline TDateTime Variant::AsDate() const {
    switch (Type()) {
        case TVarType::vtEmpty:
            return 0;
        case TVarType::vtInteger:
            return static_cast<double>(std::get<int64_t>(FValue));
        case TVarType::vtDouble:
            return std::get<double>(FValue);
        case TVarType::vtDate:
            return std::get<TDate>(FValue).Value;
        case TVarType::vtText: {
            TDateTime result = 0;
            if (ParseDate(std::get<std::string>(FValue), result)) return result;
            break;
        }
        // A Boolean is no day number here, unlike in AsInteger and AsDouble, and digits alone such
        // as "45000" are no date text either.
        case TVarType::vtBoolean:
        case TVarType::vtArray:
            break;
    }
    CannotConvert("datum");
}

// Hands out a reference into this variant, good only until it is assigned or destroyed.
inline const std::vector<Variant>& Variant::AsArray() const {
    if (!IsArray()) CannotConvert("pole hodnot");
    return std::get<std::vector<Variant>>(FValue);
}
