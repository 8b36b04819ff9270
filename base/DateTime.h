#pragma once
// Dates and times as a day count with a fraction for the time of day; day 0 is 1899-12-30 and
// an empty date is 0. Calendar conversions use the proleptic Gregorian calendar.

#include <string>

using TDateTime = double;

// Days between 0001-01-01 (day 1 in the "day number" form of date fields) and 1899-12-30.
inline constexpr int kDateDelta = 693594;

struct TCalendarDate {
    int Year = 1899, Month = 12, Day = 30;
};
struct TTimeOfDay {
    int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// Throws EConvertError for a date that does not exist.
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
TCalendarDate DecodeDate(TDateTime value);
TTimeOfDay DecodeTime(TDateTime value);
bool IsLeapYear(int year);

// The whole day (time dropped) and the time of day (date dropped) of a value.
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);
// Milliseconds since midnight of the value's time of day.
int MillisecondsOfDay(TDateTime value);

// Day numbers of date fields: 0001-01-01 is day 1.
int DateTimeToDayNumber(TDateTime value);
TDateTime DayNumberToDateTime(int dayNumber);

// The regional short date form, and its parse (the same pattern; day, month and year as
// numbers separated by any non-digit). StrToDate throws EConvertError naming the text.
std::string DateToStr(TDateTime value);
std::string FormatDate(TDateTime value, const std::string& pattern);
TDateTime StrToDate(const std::string& text);
bool TryStrToDate(const std::string& text, TDateTime& result);
// ISO form yyyy-mm-dd, and yyyy-mm-dd hh:nn:ss.zzz when the value has a time of day.
std::string DateTimeToIso(TDateTime value);
