/*
 * Checks Money and its text, Format patterns, day numbers and UTF-8 routines. Money holds a 64-bit
 * count of ten-thousandths, so raw 10000 is one unit; ties round half to even and results out of
 * range raise EConvertError. Format and date parsing depend on process-wide regional settings, so
 * the tests that need a certain decimal separator install it through RegionalGuard first.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/DateTime.h"
#include "base/Exception.h"
#include "base/Format.h"
#include "base/Money.h"
#include "base/Regional.h"
#include "base/Text.h"

namespace {

// Copies the current settings before replacing them and puts them back when the scope ends, even
// if an ASSERT leaves the test early. The replacement starts from a default TRegionalSettings, so
// changes made by an earlier test do not leak in.
class RegionalGuard {
public:
    explicit RegionalGuard(char sep) : saved_(Regional()) {
        TRegionalSettings r;
        r.DecimalSeparator = sep;
        SetRegional(r);
    }
    ~RegionalGuard() { SetRegional(saved_); }

private:
    TRegionalSettings saved_;
};

TEST(Money, PrintsTwoDecimalsHalfToEvenWithoutNegativeZero) {
    RegionalGuard guard(',');
    // Raw 123450 is 12.345, a tie that goes down to the even 4, while 12.355 goes up to the even
    // 6. Likewise 150 and 250 both give 0,02. The tie at -50 becomes zero and must lose its sign;
    // -51 is past the tie and keeps it.
    struct Case {
        std::int64_t raw;
        const char* text;
    } cases[] = {
        {123450, "12,34"},
        {123550, "12,36"},
        {-50, "0,00"},
        {-51, "-0,01"},
        {0, "0,00"},
        {-123450, "-12,34"},
        {10000, "1,00"},
        {5, "0,00"},
        {150, "0,02"},
        {250, "0,02"},
        {INT64_MAX, "922337203685477,58"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format("%f", {Money::FromRaw(c.raw)}), c.text) << c.raw;
}

// Money's text written two digits at a time (the "%f" of money and the export's lines) against
// a plain reading of the same value: hundredths half to even, then units and two decimals. The
// same for every amount: around zero, at and beside the half cent, at every change of the digit
// count, at the limits.
TEST(Money, TextWritesWhatAPlainReadingGives) {
    // Division truncates toward zero and the remainder takes the sign of raw. For -150, cents is
    // -1 and twice is 100; the odd cents move away from zero to -2.
    const auto plain = [](std::int64_t raw, char separator) {
        std::int64_t cents = raw / 100;
        const std::int64_t rest = raw % 100;
        const std::int64_t twice = 2 * (rest < 0 ? -rest : rest);
        // The direction comes from raw, not cents: for -51 cents is still 0 and has no sign to go
        // by.
        if (twice > 100 || (twice == 100 && cents % 2 != 0)) cents += raw < 0 ? -1 : 1;
        const std::uint64_t magnitude =
            cents < 0 ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
        const std::string decimals = std::to_string(magnitude % 100);
        return std::string(cents < 0 ? "-" : "") + std::to_string(magnitude / 100) + separator +
               (decimals.size() < 2 ? "0" : "") + decimals;
    };
    std::vector<std::int64_t> raws = {INT64_MIN, INT64_MIN + 1, INT64_MAX, INT64_MAX - 50};
    for (std::int64_t raw = -30000; raw <= 30000; ++raw) raws.push_back(raw);
    // The bound keeps power *= 10 within 64 bits: the last power used is 10^17, and the step after
    // it still fits. The offsets fall on and beside the ties at 50 and 150.
    for (std::int64_t power = 100; power <= INT64_MAX / 10; power *= 10)
        for (std::int64_t offset : {-151, -150, -149, -51, -50, -49, -1, 0, 1, 49, 50, 51, 150})
            for (std::int64_t sign : {1, -1}) raws.push_back(sign * (power + offset));
    for (char separator : {'.', ','}) {
        for (std::int64_t raw : raws) {
            // The starting "x" shows that AppendText adds to the string instead of replacing it.
            std::string text = "x";
            Money::FromRaw(raw).AppendText(text, separator);
            ASSERT_EQ(text, "x" + plain(raw, separator)) << raw;
        }
    }
}

TEST(Money, FromDoubleAndRoundingAreHalfToEven) {
    EXPECT_EQ(Money::FromDouble(12.345).Raw(), 123450);
    // This is half of one ten-thousandth, a tie that goes to the even 0.
    EXPECT_EQ(Money::FromDouble(-0.00005).Raw(), 0);
    EXPECT_EQ(Money::FromDouble(-1234.5678).Raw(), -12345678);
    EXPECT_EQ(Money::FromRaw(25000).RoundedToUnits().Raw(), 20000);
    EXPECT_EQ(Money::FromRaw(35000).RoundedToUnits().Raw(), 40000);
    // -2.5001 lies just past the tie, so it goes to -3 where exactly -2.5 would give -2.
    EXPECT_EQ(Money::FromRaw(-25001).RoundedToUnits().Raw(), -30000);
    EXPECT_THROW(Money::FromDouble(1e300), EConvertError);
    Money sum;
    // Each 0.1 becomes exactly 1000 raw, so ten of them make one unit; the same sum in doubles
    // falls just short of 1.
    for (int i = 0; i < 10; ++i) sum += Money::FromDouble(0.1);
    EXPECT_EQ(sum, Money::FromUnits(1));
}

TEST(Money, ResultsOutOfRangeRaiseNamingTheValues) {
    RegionalGuard guard(',');
    const Money half = Money::FromUnits(500000000000000);  // two of them exceed the range
    const Money max = Money::FromRaw(INT64_MAX), min = Money::FromRaw(INT64_MIN);
    // The messages show all four decimals, since an operand such as 0,0001 would vanish at two.
    // The lowest amount has no positive counterpart, so Abs fails with the message of negation.
    struct Case {
        const char* what;
        std::function<Money()> operation;
        const char* message;
    } cases[] = {
        {"sum", [&] { return half + half; },
         "Součet částek 500000000000000,0000 a 500000000000000,0000 je mimo rozsah peněžních "
         "částek"},
        {"difference", [&] { return -half - half; },
         "Rozdíl částek -500000000000000,0000 a 500000000000000,0000 je mimo rozsah peněžních "
         "částek"},
        {"add in place",
         [&] {
             Money m = max;
             return m += Money::FromRaw(1);
         },
         "Součet částek 922337203685477,5807 a 0,0001 je mimo rozsah peněžních částek"},
        {"subtract in place",
         [&] {
             Money m = min;
             return m -= Money::FromRaw(1);
         },
         "Rozdíl částek -922337203685477,5808 a 0,0001 je mimo rozsah peněžních částek"},
        {"negation", [&] { return -min; },
         "Opačná hodnota částky -922337203685477,5808 je mimo rozsah peněžních částek"},
        {"absolute value", [&] { return min.Abs(); },
         "Opačná hodnota částky -922337203685477,5808 je mimo rozsah peněžních částek"},
        {"units", [] { return Money::FromUnits(INT64_MAX / 1000); },
         "Částka 9223372036854775 je mimo rozsah peněžních částek"},
        {"rounding up", [&] { return max.RoundedToUnits(); },
         "Zaokrouhlená částka 922337203685477,5807 je mimo rozsah peněžních částek"},
        {"double", [] { return Money::FromDouble(-1.5e300); },
         "Hodnota -1,5e+300 je mimo rozsah peněžních částek"},
    };
    for (const Case& c : cases) {
        try {
            c.operation();
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
    }
    // The edges themselves are amounts.
    EXPECT_EQ((max - Money::FromRaw(1) + Money::FromRaw(1)).Raw(), INT64_MAX);
    EXPECT_EQ((min + max).Raw(), -1);
    EXPECT_EQ((-max).Raw(), -INT64_MAX);
    EXPECT_EQ(Money::FromUnits(-922337203685477).Raw(), -9223372036854770000);
    // Rounding to hundredths drops the last raw digits 07 and stays in range, while rounding the
    // same amount to units goes up, because 5807 is over half of 10000, and raises above.
    EXPECT_EQ(max.Rounded(2).Raw(), INT64_MAX - 7);
}

TEST(Format, ConversionsWidthsAndPrecision) {
    RegionalGuard guard('.');
    EXPECT_EQ(Format("%s;%d;%f", {"a", 5, Money::FromUnits(3)}), "a;5;3.00");
    EXPECT_EQ(Format("%.3d|%.5d|%.2x|%x", {7, 42, 10, 255}), "007|00042|0A|FF");
    // Precision cuts by characters, not bytes: Čř takes four bytes in UTF-8.
    EXPECT_EQ(Format("%5s|%-5s|%.2s", {"ab", "ab", "Čřžý"}), "   ab|ab   |Čř");
    // Argument indexes count from 0, so %1:s takes "b".
    EXPECT_EQ(Format("100%% %1:s %0:s", {"a", "b"}), "100% b a");
    // A value that rounds to zero prints no minus, and the tie 2.25 goes to the even 2.2.
    EXPECT_EQ(Format("%f %.1f", {-0.001, 2.25}), "0.00 2.2");
    std::string prefix = "FV%.2d";  // a pattern that arrives at run time
    EXPECT_EQ(Format(prefix, {26}), "FV26");
}

TEST(Format, MismatchedPatternRaisesNamingThePattern) {
    // In turn: a conversion of the wrong type, too few arguments, a lone percent sign, an unknown
    // conversion, and a width with no conversion after it.
    for (const char* pattern : {"%d", "%s %s", "%", "%q", "x%5"}) {
        try {
            Format(pattern, {"text"});
            ADD_FAILURE() << pattern;
        } catch (const EFormatError& e) {
            EXPECT_NE(std::string(e.what()).find(pattern), std::string::npos) << e.what();
        }
    }
    // A number is not turned into text for %s; the types must agree.
    EXPECT_THROW(Format("%s", {1}), EFormatError);
    EXPECT_THROW(Format("%d", {}), EFormatError);
}

TEST(DateTime, DayZeroAndCalendarRoundTrip) {
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(2026, 12, 15), 46371);
    // The whole part is the day and the fraction the time: .75 of a day is 18 hours.
    auto d = DecodeDate(46371.75);
    EXPECT_EQ(d.Year, 2026);
    EXPECT_EQ(d.Month, 12);
    EXPECT_EQ(d.Day, 15);
    EXPECT_EQ(DecodeTime(46371.75).Hour, 18);
    EXPECT_EQ(DateTimeToDayNumber(0), kDateDelta);
    EXPECT_EQ(FormatDate(EncodeDate(2024, 2, 9), "d.M.yyyy"), "9.2.2024");
    TDateTime parsed = 0;
    TRegionalSettings r;
    // TryStrToDate takes no format, so the day-month-year order is set here.
    r.ShortDateFormat = "dd.MM.yyyy";
    SetRegional(r);
    ASSERT_TRUE(TryStrToDate("29.02.2024", parsed));
    EXPECT_EQ(parsed, EncodeDate(2024, 2, 29));
    // 2023 is no leap year, so a well-formed text still fails as a date.
    EXPECT_FALSE(TryStrToDate("29.02.2023", parsed));
    EXPECT_FALSE(TryStrToDate("abc", parsed));
}

TEST(Text, Utf8CutsAndCaseFolding) {
    // Ten characters but thirteen bytes, as Ú, č and í take two each.
    EXPECT_EQ(Utf8Length("Účetní rok"), 10u);
    EXPECT_EQ(Utf8Left("Účetní", 2), "Úč");
    EXPECT_TRUE(SameText("ČŘÁ money", "čřá MONEY"));
    EXPECT_FALSE(IsValidUtf8("\xC3"));
    // C0 80 is an overlong form of NUL, which UTF-8 forbids; the C3 above lacks its second byte.
    EXPECT_FALSE(IsValidUtf8("a\xC0\x80"));
    // The invalid byte is replaced by U+FFFD, not dropped.
    EXPECT_EQ(SanitizeUtf8("a\xFFz"), "a\xEF\xBF\xBDz");
}

}  // namespace
