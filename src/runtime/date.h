// Date values: a double count of days since 30 December 1899 whose fraction
// is the time of day; 0 stands for "never".
//
// For a negative value the fraction still counts forward from the whole-day
// part: -1.25 is 29 December 1899, 06:00. Every function here works on the
// whole range the platform allows, 1 January 100 to 31 December 9999.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/regional.h"

namespace qv {

using DateValue = double;

// Calendar parts of a date value, the time rounded to the nearest second (a
// rounding that reaches midnight carries into the next day).
struct DateParts {
  int year = 1899;
  int month = 12;  // 1..12
  int day = 30;    // 1..31
  int weekday = 7; // 1 = Sunday .. 7 = Saturday
  int hour = 0;
  int minute = 0;
  int second = 0;
};

DateParts SplitDate(DateValue d);
inline int Year(DateValue d) { return SplitDate(d).year; }
inline int Month(DateValue d) { return SplitDate(d).month; }
inline int Day(DateValue d) { return SplitDate(d).day; }
inline int Weekday(DateValue d) { return SplitDate(d).weekday; }
inline int Hour(DateValue d) { return SplitDate(d).hour; }
inline int Minute(DateValue d) { return SplitDate(d).minute; }
inline int Second(DateValue d) { return SplitDate(d).second; }

// The date of year/month/day. Months and days out of range roll over into the
// neighbouring months and years (month 13 is January of the next year, day 0
// the last day of the previous month); years 0-49 mean 2000-2049 and 50-99
// mean 1950-1999. Raises 5 when the result lies outside years 100-9999.
DateValue DateSerial(int year, int month, int day);
// A time of day with roll-over of out-of-range parts (whole part 0 when the
// parts stay within one day).
DateValue TimeSerial(int hour, int minute, int second);

// The whole-day parts of the first and last days of the range (1 January 100
// and 31 December 9999).
inline constexpr DateValue kMinDate = -657434.0;
inline constexpr DateValue kMaxDate = 2958465.0;
// True for a finite value whose day lies within the range. SplitDate, the
// differences and the text forms raise 5 for any other value; a time that
// rounds past the last second of the range stays at 23:59:59.
bool IsValidDate(DateValue d);

// Days of a month (1..12) of a proleptic Gregorian year; 0 for a month out of range.
int DaysInMonth(int year, int month);
// The value of exact calendar parts: no roll-over and no two-digit-year window.
// Returns nothing when a part is out of range or the year lies outside 100-9999.
std::optional<DateValue> MakeDate(int year, int month, int day, int hour = 0, int minute = 0,
                                  int second = 0);

// Linear instants: the value as a point on the time line, in days.
double DateToLinear(DateValue d);
DateValue LinearToDate(double days);

// to - from in whole seconds (both rounded to the second).
int64_t DateDiffSeconds(DateValue from, DateValue to);
// The instant `seconds` after `d` (before it when negative), `d` rounded to
// the second; built as MakeDate builds its values, so equal instants compare
// equal. Raises 5 outside the range of dates.
DateValue DateAddSeconds(DateValue d, int64_t seconds);
// The number of hour boundaries between the two instants: 10:59:59 -> 12:00:00
// is 2, 10:00:00 -> 11:59:59 is 1; negative when to lies before from.
int64_t DateDiffHours(DateValue from, DateValue to);

// The whole-day part and the time-of-day part of a value.
DateValue DatePart(DateValue d);
DateValue TimePart(DateValue d);

// ---- Text to date ---------------------------------------------------------

// Field order of a numeric date without month names.
enum class DateOrder { kSettings, kMonthDayYear, kDayMonthYear, kYearMonthDay };

// The platform's general conversion of a text to a date value. Accepts dates
// in the settings' short-date order (or `order` when given), month names and
// abbreviations in any position, day names (ignored), times with or without
// seconds and AM/PM, 24-hour times, and a date and time together in either
// order. A date without a year takes `current_year`; two-digit years use the
// 1950-2049 window. A date-only text has time 0, a time-only text whole part 0.
// Returns nothing for impossible dates, out-of-range times, "", blanks, a
// lone number, a lone month name and any other text. `has_date`, when given,
// learns whether the text named a date (a time alone reads as day 0, and so
// does a time on 12/30/1899).
std::optional<DateValue> ParseDate(std::string_view text, const RegionalSettings& rs,
                                   int current_year, DateOrder order = DateOrder::kSettings,
                                   bool* has_date = nullptr);
// ParseDate without its quick reading of the forms the system writes itself
// ("12/07/1998 22:30:00", "12/7/1998", "10:30 PM"): the general conversion
// alone, which that reading must always agree with (the tests and the fuzz
// target compare the two).
std::optional<DateValue> ParseDateGeneral(std::string_view text, const RegionalSettings& rs,
                                          int current_year, DateOrder order = DateOrder::kSettings,
                                          bool* has_date = nullptr);
// As ParseDate, but raises 13 (Type mismatch) where ParseDate returns nothing.
DateValue CDate(std::string_view text, const RegionalSettings& rs, int current_year,
                DateOrder order = DateOrder::kSettings);

// ---- Date to text ---------------------------------------------------------

// The default text form: short date, a blank, long time. A value whose whole
// part is 0 shows only the time, one whose fraction is 0 only the date. A
// two-digit short-date year that would not read back (outside 1950-2049) is
// written with four digits.
std::string DateToText(DateValue d, const RegionalSettings& rs);

// Formats with a named format ("General Date", "Long Date", "Medium Date",
// "Short Date", "Long Time", "Medium Time", "Short Time", any case) or a
// user pattern of the language's Format function: d dd ddd dddd ddddd dddddd,
// w, m mm mmm mmmm (minutes right after an hour token), n nn, q, y yy yyyy,
// h hh, s ss, ttttt, AM/PM am/pm A/P a/p AMPM, c, / and : (the settings'
// separators), "quoted" and \escaped literals. hh is a 24-hour hour unless an
// AM/PM token is present. Minutes and seconds are cut, not rounded.
std::string FormatDate(DateValue d, std::string_view pattern, const RegionalSettings& rs);

// Format applied to a text: the text converted to a date and formatted, or
// the text unchanged when it is not a date.
std::string FormatDateText(std::string_view text, std::string_view pattern,
                           const RegionalSettings& rs, int current_year);

}  // namespace qv
