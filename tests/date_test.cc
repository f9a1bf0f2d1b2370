// Date values: arithmetic, the general text-to-date conversion and the text forms.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "runtime/date.h"
#include "runtime/errors.h"
#include "runtime/regional.h"

namespace qv {
namespace {

constexpr int kYear = 2026;  // "the current year" of every conversion below

// The month-first, 12-hour settings that the cases below write as "12/7/1998 10:30:00 PM".
RegionalSettings Us() { return RegionalSettings::UnitedStates(); }

// Day first, "." between date fields, 24-hour time, no designators, names
// with a multi-byte letter ("März").
RegionalSettings German() {
  RegionalSettings rs;
  rs.short_date = "dd.MM.yyyy";
  rs.long_date = "dddd, d. MMMM yyyy";
  rs.time_format = "HH:mm:ss";
  rs.date_separator = ".";
  rs.am = "";
  rs.pm = "";
  rs.month_names = {"Januar", "Februar", "M\xC3\xA4rz", "April",   "Mai",      "Juni",
                    "Juli",   "August",  "September",  "Oktober", "November", "Dezember"};
  rs.month_abbrevs = {"Jan", "Feb", "M\xC3\xA4r", "Apr", "Mai", "Jun",
                      "Jul", "Aug", "Sep",        "Okt", "Nov", "Dez"};
  rs.day_names = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
  rs.day_abbrevs = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
  return rs;
}

// Default settings with only the short date's year cut to two digits. The dotted case further down
// shows the defaults also write month first with a 12-hour clock.
RegionalSettings UsTwoDigitYear() {
  RegionalSettings rs;
  rs.short_date = "M/d/yy";
  return rs;
}

// Builds a date from its parts. When MakeDate refuses them, it records a test failure that does
// not stop the test and returns 0, so the rest of a table still runs.
DateValue At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  std::optional<DateValue> v = MakeDate(y, mo, d, h, mi, s);
  EXPECT_TRUE(v.has_value()) << y << "-" << mo << "-" << d;
  return v.value_or(0);
}

// A time as a fraction of a day: 22:30 is 81000 / 86400 = 0.9375.
DateValue TimeOf(int h, int mi, int s = 0) { return (h * 3600 + mi * 60 + s) / 86400.0; }

// Runs `f` and returns the number of the RuntimeError it throws, or 0 when it returns normally.
int RaisedNumber(const std::function<void()>& f) {
  try {
    f();
  } catch (const RuntimeError& e) {
    return e.number();
  }
  return 0;
}

// ---- Arithmetic -------------------------------------------------------------

TEST(DateSplit, PartsOfValues) {
  // Weekdays count 1 for Sunday through 7 for Saturday, so day zero is 7 and Monday 7 Dec 1998 is
  // 2.
  struct Row {
    const char* name;
    DateValue value;
    DateParts want;
  };
  // A negative value keeps its fraction counting forward from the start of its day: -1.25 is 29
  // Dec at 06:00, not 18:00 the day before. Seconds round to the nearest, and the carry can move
  // into the next day: 0.999997 days is 86399.74 seconds, which rounds to midnight of 31 Dec. At
  // the top of the range no carry is taken, so the last value stays at 23:59:59.
  const Row rows[] = {
      {"zero is 30 Dec 1899, a Saturday", 0, {1899, 12, 30, 7, 0, 0, 0}},
      {"Monday 7 Dec 1998 22:30", 36136.9375, {1998, 12, 7, 2, 22, 30, 0}},
      {"negative: fraction counts forward", -1.25, {1899, 12, 29, 6, 6, 0, 0}},
      {"negative whole day", -1, {1899, 12, 29, 6, 0, 0, 0}},
      {"leap day 2000", 36585, {2000, 2, 29, 3, 0, 0, 0}},
      {"0.6 seconds round up", 0.5 + 0.6 / 86400, {1899, 12, 30, 7, 12, 0, 1}},
      {"rounding carries into the next day", 0.999997, {1899, 12, 31, 1, 0, 0, 0}},
      {"negative day carries forward", -2.999997, {1899, 12, 29, 6, 0, 0, 0}},
      {"first day of the range", kMinDate, {100, 1, 1, 6, 0, 0, 0}},
      {"last second of the range is kept", kMaxDate + 0.9999999, {9999, 12, 31, 6, 23, 59, 59}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const DateParts p = SplitDate(r.value);
    EXPECT_EQ(p.year, r.want.year);
    EXPECT_EQ(p.month, r.want.month);
    EXPECT_EQ(p.day, r.want.day);
    EXPECT_EQ(p.weekday, r.want.weekday);
    EXPECT_EQ(p.hour, r.want.hour);
    EXPECT_EQ(p.minute, r.want.minute);
    EXPECT_EQ(p.second, r.want.second);
  }
}

// Values below kMinDate or a whole day past kMaxDate, NaN and infinity are refused by IsValidDate.
// They raise Invalid procedure call in SplitDate and DateToText.
TEST(DateSplit, ValuesOutsideTheRangeRaise5) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double v : {kMinDate - 1, kMaxDate + 1, nan, inf, -inf, 1e300}) {
    SCOPED_TRACE(v);
    EXPECT_FALSE(IsValidDate(v));
    EXPECT_EQ(RaisedNumber([&] { SplitDate(v); }), kErrInvalidCall);
    EXPECT_EQ(RaisedNumber([&] { DateToText(v, Us()); }), kErrInvalidCall);
  }
  // Validity goes by the day the value names, not by the raw number, so half a day beyond either
  // end is still inside the range.
  EXPECT_TRUE(IsValidDate(kMinDate - 0.5));  // 1 Jan 100, noon
  EXPECT_TRUE(IsValidDate(kMaxDate + 0.5));
}

TEST(DateSerial, RollOverAndYearWindow) {
  struct Row {
    const char* name;
    int y, m, d;
    DateValue want;
  };
  // Years 0 to 99 are windowed first: 0 to 49 become 2000 to 2049, and 50 to 99 become 1950 to
  // 1999. Months and days outside their ranges then roll into neighbouring months and years. Month
  // -13 of 1998 is fourteen months before January 1998, which is November 1996. Day 0 is the last
  // day of the month before.
  const Row rows[] = {
      {"plain", 1998, 12, 7, 36136},
      {"month 13 is January next year", 1998, 13, 1, At(1999, 1, 1)},
      {"month 0 is December before", 1998, 0, 1, At(1997, 12, 1)},
      {"month -13", 1998, -13, 1, At(1996, 11, 1)},
      {"day 0 is the last of the month before", 1998, 3, 0, At(1998, 2, 28)},
      {"day 0 in a leap year", 2000, 3, 0, At(2000, 2, 29)},
      {"day 32 of January", 1998, 1, 32, At(1998, 2, 1)},
      {"negative day", 1998, 1, -1, At(1997, 12, 30)},
      {"day 366", 1999, 1, 366, At(2000, 1, 1)},
      {"year 0 is 2000", 0, 1, 1, At(2000, 1, 1)},
      {"year 49 is 2049", 49, 12, 31, At(2049, 12, 31)},
      {"year 50 is 1950", 50, 1, 1, At(1950, 1, 1)},
      {"window before roll-over", 99, 13, 1, At(2000, 1, 1)},
      {"first day", 100, 1, 1, kMinDate},
      {"last day", 9999, 12, 31, kMaxDate},
      {"the day before 1899-12-30 is negative", 1899, 12, 29, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(DateSerial(r.y, r.m, r.d), r.want);
  }
}

TEST(DateSerial, OutsideTheRangeRaises5) {
  struct Row {
    const char* name;
    int y, m, d;
  };
  // Out-of-range results, including a month or day near the int limits, raise Invalid procedure
  // call instead of wrapping round.
  const Row rows[] = {
      {"year 10000", 10000, 1, 1},
      {"rolls past the end", 9999, 12, 32},
      {"rolls before the start", 100, 1, 0},
      {"negative year", -1, 1, 1},
      {"huge month", 2000, std::numeric_limits<int>::max(), 1},
      {"huge negative day", 2000, 1, std::numeric_limits<int>::min()},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(RaisedNumber([&] { DateSerial(r.y, r.m, r.d); }), kErrInvalidCall);
  }
}

TEST(DateSerial, TimeSerialRollsOver) {
  EXPECT_DOUBLE_EQ(TimeSerial(22, 30, 0), 0.9375);
  // TimeSerial rolls seconds into minutes, minutes into hours and hours into days. A negative
  // total gives a negative value whose fraction counts forward.
  EXPECT_DOUBLE_EQ(TimeSerial(0, 90, 0), TimeOf(1, 30));
  EXPECT_DOUBLE_EQ(TimeSerial(25, 0, 0), 1 + TimeOf(1, 0));
  EXPECT_DOUBLE_EQ(TimeSerial(0, 0, -1), -1 - TimeOf(23, 59, 59));  // 23:59:59 the day before
  EXPECT_EQ(RaisedNumber([] { TimeSerial(std::numeric_limits<int>::max(), 0, 0); }),
            kErrInvalidCall);
}

TEST(DateLinear, NegativeValuesCountForward) {
  struct Row {
    const char* name;
    DateValue value;
    double linear;
  };
  // DateToLinear turns the forward-counting negative form into a plain number line. -1.25 is day
  // -1 plus 0.25, so linear -0.75, and -2.75 is day -2 plus 0.75, so -1.25. LinearToDate undoes it
  // exactly.
  const Row rows[] = {
      {"positive", 36136.25, 36136.25},
      {"29 Dec 1899 06:00", -1.25, -0.75},
      {"28 Dec 1899 18:00", -2.75, -1.25},
      {"whole negative day", -3, -3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_DOUBLE_EQ(DateToLinear(r.value), r.linear);
    EXPECT_DOUBLE_EQ(LinearToDate(r.linear), r.value);
  }
  // DatePart keeps the day (-1) and TimePart the forward fraction (0.25). The day part of -0.5 is
  // +0, not -0.
  EXPECT_EQ(DatePart(-1.25), -1);
  EXPECT_EQ(TimePart(-1.25), 0.25);
  EXPECT_FALSE(std::signbit(DatePart(-0.5)));
}

TEST(DateDiff, SecondsAndHourBoundaries) {
  struct Row {
    const char* name;
    DateValue from, to;
    int64_t seconds, hours;
  };
  const DateValue d = 36136;
  // Seconds measure the real interval, while hours count the hour boundaries crossed. 10:59:59 to
  // 12:00:00 is 3601 seconds but 2 hours, and 10:00 to 11:59:59 is 7199 seconds but 1 hour.
  // Reversed intervals negate both counts. Negative values go through the linear form, so -1.25 to
  // -1.75 is 06:00 to 18:00, 12 hours. A value 1e-9 short of 11:00 rounds to 11:00 before
  // boundaries are counted.
  const Row rows[] = {
      {"two boundaries", d + TimeOf(10, 59, 59), d + TimeOf(12, 0, 0), 3601, 2},
      {"one boundary in almost two hours", d + TimeOf(10, 0, 0), d + TimeOf(11, 59, 59), 7199, 1},
      {"quarter to half past", d + TimeOf(9, 45), d + TimeOf(10, 30), 2700, 1},
      {"same hour", d + TimeOf(10, 0, 0), d + TimeOf(10, 59, 59), 3599, 0},
      {"reversed", d + TimeOf(12, 0, 0), d + TimeOf(10, 59, 59), -3601, -2},
      {"across midnight", d + TimeOf(23, 30), d + 1 + TimeOf(0, 30), 3600, 1},
      {"across midnight, reversed", d + 1 + TimeOf(0, 30), d + TimeOf(23, 59, 59), -1801, -1},
      {"negative values", -1.25, -1.75, 43200, 12},  // 06:00 to 18:00 on 29 Dec 1899
      {"across day zero", -1 - TimeOf(23, 0), TimeOf(1, 0), 7200, 2},
      {"sub-second noise is rounded", d + TimeOf(11, 0) - 1e-9, d + TimeOf(12, 0), 3600, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(DateDiffSeconds(r.from, r.to), r.seconds);
    EXPECT_EQ(DateDiffHours(r.from, r.to), r.hours);
  }
}

// ---- Text to date -----------------------------------------------------------

struct ParseRow {
  const char* text;
  DateValue want;
};

// Each row must parse, against the fixed year kYear, to exactly the wanted value. ASSERT leaves
// the helper at the first text that does not parse, so *v is never read empty. The order defaults
// to the settings' own.
void ExpectParses(const std::vector<ParseRow>& rows, const RegionalSettings& rs,
                  DateOrder order = DateOrder::kSettings) {
  for (const ParseRow& r : rows) {
    SCOPED_TRACE(std::string("text: \"") + r.text + "\"");
    const std::optional<DateValue> v = ParseDate(r.text, rs, kYear, order);
    ASSERT_TRUE(v.has_value());
    EXPECT_DOUBLE_EQ(*v, r.want);
  }
}

// Each text must come back with no value at all, not a guess.
void ExpectRefused(const std::vector<std::string>& texts, const RegionalSettings& rs) {
  for (const std::string& t : texts) {
    SCOPED_TRACE("text: \"" + t + "\"");
    EXPECT_FALSE(ParseDate(t, rs, kYear).has_value());
  }
}

TEST(DateParse, NumericDatesMonthFirst) {
  // Under month-first settings three numbers are month, day and year, unless the first is over 31,
  // which makes it the year. Two numbers are month and day of kYear when they make a real day, and
  // month and year otherwise. So 12/32 is December 2032, and 2/29 is February 2029 because 2026
  // has no 29 February. Leading zeros and mixed marks between fields are allowed.
  ExpectParses({
                   {"12/7/1998", 36136},
                   {"12/7/98", 36136},
                   {"12-7-1998", 36136},
                   {"12/07/1998", 36136},
                   {" 12 / 7 / 1998 ", 36136},
                   {"12 7 1998", 36136},
                   {"12, 7, 1998", 36136},
                   {"12/7-1998", 36136},
                   {"1/2/3", At(2003, 1, 2)},
                   // A first number over 31 is the year.
                   {"1998/12/7", 36136},
                   {"1998-12-07", 36136},
                   {"98/12/7", 36136},
                   {"100/12/7", At(100, 12, 7)},
                   // Two numbers: month and day this year, or month and year.
                   {"12/7", At(kYear, 12, 7)},
                   {"5 6", At(kYear, 5, 6)},
                   {"12/31", At(kYear, 12, 31)},
                   {"12/98", At(1998, 12, 1)},
                   {"12/1998", At(1998, 12, 1)},
                   {"12/32", At(2032, 12, 1)},
                   {"2/30", At(2030, 2, 1)},
                   {"2/29", At(2029, 2, 1)},  // 2026 has no 29 February
                   {"1998/12", At(1998, 12, 1)},
                   // The year window goes by value, whatever the digits.
                   {"1/1/49", At(2049, 1, 1)},
                   {"1/1/50", At(1950, 1, 1)},
                   {"1/1/0", At(2000, 1, 1)},
                   {"1/1/0099", At(1999, 1, 1)},
                   {"12/7/099", At(1999, 12, 7)},
                   {"1/1/100", kMinDate},
                   {"12/31/9999", kMaxDate},
                   {"2/29/2000", At(2000, 2, 29)},
                   {"0012/7/1998", 36136},
               },
               Us());
}

TEST(DateParse, MonthAndDayNames) {
  // Month names and three-letter abbreviations match in any case. They may stand before, after or
  // between the numbers, even glued to them as in 7Dec1998. Beside a name the numbers are day and
  // year, or a day alone, or a year when the number cannot be a day: "Dec 0" is December 2000.
  ExpectParses({
                   {"December 7, 1998", 36136},
                   {"7 Dec 1998", 36136},
                   {"07-Dec-98", 36136},  // the medium date form
                   {"Dec/7/1998", 36136},
                   {"7Dec1998", 36136},
                   {"dec 7 1998", 36136},
                   {"DECEMBER 7 1998", 36136},
                   {"1998 december 7", 36136},
                   {"1998 7 december", 36136},
                   {"98 Dec 7", 36136},
                   {"Dec 7", At(kYear, 12, 7)},
                   {"7 december", At(kYear, 12, 7)},
                   {"Dec 31", At(kYear, 12, 31)},
                   {"Dec 1998", At(1998, 12, 1)},
                   {"1998 Dec", At(1998, 12, 1)},
                   {"May 1998", At(1998, 5, 1)},
                   {"Dec 98", At(1998, 12, 1)},
                   {"Dec 32", At(2032, 12, 1)},
                   {"Dec 0", At(2000, 12, 1)},
                   {"Feb 30", At(2030, 2, 1)},
                   {"Feb 29 2024", At(2024, 2, 29)},
                   // Day names are read and ignored, even a wrong one.
                   {"Tuesday, December 08, 1998", 36137},
                   {"Monday, December 08, 1998", 36137},
                   {"Tue, Dec 8, 1998", 36137},
                   {"Sat Dec 7", At(kYear, 12, 7)},
                   {"12/7/1998 10:30 PM Tuesday", 36136.9375},
                   {"Tuesday 10:30", TimeOf(10, 30)},
               },
               Us());
}

TEST(DateParse, Times) {
  // PM adds 12 hours to hours 1 to 11, and AM turns hour 12 into 0. PM on hour 0 or 12 gives noon,
  // hours 13 and above ignore the designator, and a lone P or a counts. A "." that is not the date
  // separator works as a time mark between whole-number fields.
  ExpectParses({
                   {"10:30 PM", 0.9375},
                   {"10:30PM", 0.9375},
                   {"10:30pm", 0.9375},
                   {"10PM", TimeOf(22, 0)},
                   {"10 pm", TimeOf(22, 0)},
                   {"10 P", TimeOf(22, 0)},
                   {"10:30 a", TimeOf(10, 30)},
                   {"22:30", 0.9375},
                   {"22:30:15", TimeOf(22, 30, 15)},
                   {"10:30:15 PM", TimeOf(22, 30, 15)},
                   {"1:2:3", TimeOf(1, 2, 3)},
                   {"10 : 30", TimeOf(10, 30)},
                   {"23:59:59", TimeOf(23, 59, 59)},
                   {"12:00", 0.5},
                   {"12:30 AM", TimeOf(0, 30)},
                   {"0:30 AM", TimeOf(0, 30)},
                   {"12 AM", 0},
                   {"12 PM", 0.5},
                   {"0 PM", 0.5},
                   {"13:00 PM", TimeOf(13, 0)},
                   {"13:00 AM", TimeOf(13, 0)},
                   {"Tue 10 PM", TimeOf(22, 0)},
                   // A "." that is not the date separator separates times,
                   // and its fields are numbers, not decimals.
                   {"10.30", TimeOf(10, 30)},
                   {"10.3", TimeOf(10, 3)},
                   {"22.30", 0.9375},
                   {"10.30 PM", 0.9375},
                   {"10.30.15", TimeOf(10, 30, 15)},
                   {"10:30.5", TimeOf(10, 30, 5)},
                   {"0.5", TimeOf(0, 5)},
                   {"12/7/1998 10.30", 36136 + TimeOf(10, 30)},
               },
               Us());
}

TEST(DateParse, DateAndTimeTogether) {
  // Date and time may come in either order, with a blank, a comma or nothing between them. A PM
  // after a 24-hour hour is ignored.
  ExpectParses({
                   {"12/7/1998 10:30 PM", 36136.9375},
                   {"12/07/1998 22:30:00", 36136.9375},
                   {"10:30 PM 12/7/1998", 36136.9375},
                   {"12/7/1998, 10:30 PM", 36136.9375},
                   {"10:30 PM, 12/7/1998", 36136.9375},
                   {"12/7/1998 ,10:30", 36136 + TimeOf(10, 30)},
                   {"10:30PM12/7/1998", 36136.9375},
                   {"12/7/1998 10 PM", 36136 + TimeOf(22, 0)},
                   {"12/7/1998 22:30 PM", 36136.9375},
                   {"Dec 7, 1998 10:30 PM", 36136.9375},
                   {"10:30 PM Dec 7, 1998", 36136.9375},
                   {"10:30 PM 12/7", At(kYear, 12, 7) + 0.9375},
                   {"1998-12-07 10:30:00", 36136 + TimeOf(10, 30)},
                   {"12/7/1998 12:00:00 AM", 36136},
                   // Before day zero the time still counts forward from the day.
                   {"12/29/1899 6:00 AM", -1.25},
                   {"1/1/100 12:00 PM", kMinDate - 0.5},
               },
               Us());
}

TEST(DateParse, RefusedTexts) {
  // Day names other than full names and three-letter abbreviations, such as Tues, and month words
  // such as Sept or Decem, are unknown words and refuse the whole text. So does any part that is
  // left over or repeated.
  ExpectRefused(
      {
          // Impossible dates and times.
          "2/30/1998", "2/29/1900", "Feb 29 2023", "0/7/1998", "12/0/1998", "1998/13",
          "1/1/10000", "12/7/99999", "25:00", "24:00", "24 PM", "10:60", "10:30:60",
          // A month field that cannot be a month is refused, not swapped with the day.
          "13/1/1998", "13/12", "31/12/7",
          // No date at all.
          "", "   ", "0", "10", "12", "December", "Tuesday", "Tue", "hello", "1e3", "PM",
          // Fractions, stray marks and words.
          "10:30:15.5", "12.7.1998", "Dec. 7, 1998", "10.30.1998", "10.300", "24.00", "+12/7/1998", "-12/7/1998",
          "1998-12-07T10:30:00", "Sept 7 1998", "Decem 7 1998", "Tues, Dec 8, 1998",
          "10 p.m.", "12/7/1998 10:30 PM extra", "10:30 PMX",
          // Misplaced or doubled parts.
          "12/7/1998 10", "10 12/7/1998", "1 2 3 4", "10:30 AM PM", "PM 10:30", "10:30:",
          ":30", "10::30", "12//7/1998", "12 // 7", "12/-7/1998", "12/7/", "/12/7",
          "12/7/1998,", "12/7/1998 - 10:30", "10:30 - 12/7/1998", "12/7/1998 10:30:15:20",
          "10:30 10:30", "12/7/1998 12/7/1998", "Dec 7 10:30 PM 1998", "12/7 10:30 1998",
          "December 1998 7", "7 1998 December", "Dec 98 7", "Dec 7 1998 Dec",
          "Dec Jan 1998",
      },
      Us());
}

TEST(DateParse, AnyBytesAreRefusedQuickly) {
  // Embedded NULs, a line end, bytes that form no known word, a month word the settings do not
  // know, and inputs of a megabyte or 100000 repeated fields must all come back without a value.
  ExpectRefused(
      {
          std::string("12/7/1998\0", 10), std::string("\0", 1), "12/7/1998\n", "\xFF\xFE",
          "D\xC3\xA9" "c 7 1998", std::string(1 << 20, '1'), std::string(1 << 20, ' ') + "x",
          [] {
            std::string s;
            // 200000 characters of "1/" fields, far more fields than any date allows.
            for (int i = 0; i < 100000; ++i) s += "1/";
            return s;
          }(),
          [] {
            std::string s;
            // 100000 ignored day names with no date among them.
            for (int i = 0; i < 100000; ++i) s += "Tuesday, ";
            return s;
          }(),
      },
      Us());
  // Huge numbers saturate instead of overflowing.
  EXPECT_FALSE(ParseDate("12/7/" + std::string(40, '9'), Us(), kYear).has_value());
  EXPECT_FALSE(ParseDate(std::string(40, '9') + ":00", Us(), kYear).has_value());
  // Long runs of blanks and ignored day names around a date are still a date.
  EXPECT_EQ(ParseDate(std::string(100000, ' ') + "12/7/1998" + std::string(100000, ' '), Us(),
                      kYear),
            36136.0);
}

TEST(DateParse, DayFirstSettings) {
  // With "dd.MM.yyyy" the day comes first whatever mark separates the fields, so 12/7/1998 is 12
  // July. Here "." is the date separator, so "10.30" is 30 October of kYear and not a time. Two
  // numbers that make no day and month become a month and a year: 31.2 and 2.30 are February 2031
  // and 2030. Month names match in lower case too, multi-byte letter included.
  ExpectParses({
                   {"7.12.1998", 36136},
                   {"07.12.1998 22:30:00", 36136.9375},
                   {"7/12/1998", 36136},
                   {"7-12-1998", 36136},
                   {"12/7/1998", At(1998, 7, 12)},
                   {"7. Dezember 1998", 36136},
                   {"Dezember 7 1998", 36136},
                   {"Montag, 7. Dezember 1998", 36136},
                   {"1. M\xC3\xA4rz 2000", At(2000, 3, 1)},
                   {"m\xC3\xA4r 2000", At(2000, 3, 1)},
                   {"1998.12.7", 36136},
                   {"7.12", At(kYear, 12, 7)},
                   {"13.12", At(kYear, 12, 13)},
                   {"12.98", At(1998, 12, 1)},
                   {"12.1998", At(1998, 12, 1)},
                   {"31.2", At(2031, 2, 1)},
                   {"2.30", At(2030, 2, 1)},
                   {"10.30", At(kYear, 10, 30)},
               },
               German());
  // Without designators "PM" is an unknown word; "13.1.1998" is 13 January.
  ExpectRefused({"10:30 PM", "1.13.1998", "22.30"}, German());
  // A first field over 12 is a day here, while a middle field over 12 is refused rather than
  // swapped.
  ExpectParses({{"13.1.1998", At(1998, 1, 13)}}, German());
}

TEST(DateParse, OrderArgumentOverridesSettings) {
  // An explicit order replaces the settings' order. Under the German settings with month-first
  // order, both "/" and "." still read as date marks.
  ExpectParses({{"12/07/1998 22:30:00", 36136.9375}, {"12.07.1998 22:30:00", 36136.9375}},
               German(), DateOrder::kMonthDayYear);
  ExpectParses({{"7/12/1998", 36136}, {"12/7", At(kYear, 7, 12)}}, Us(),
               DateOrder::kDayMonthYear);
  ExpectParses({{"98/12/7", 36136}, {"1998 12 7", 36136}}, Us(), DateOrder::kYearMonthDay);

  // Year-first settings put a leading number in the year, while two numbers are still month and
  // day.
  RegionalSettings ymd;
  ymd.short_date = "yyyy-MM-dd";
  ymd.date_separator = "-";
  ExpectParses({{"1998-12-7", 36136}, {"12-7", At(kYear, 12, 7)}}, ymd);
}

// The forms the system writes are read quickly; every text here, read or
// refused, reads as the general conversion reads it, whichever of the two
// takes it (month or day first, 12 or 24 hours, a year before 1900).
TEST(DateParse, TheStoredFormsReadAsTheGeneralConversionReadsThem) {
  const char* const texts[] = {
      "12/07/1998 22:30:00", "12/7/1998", "10:30 PM", "10:30PM", "12:00 AM", "12:59:59 am", "0:30 PM",
      "13:30 PM", "22:30", "22:30:05", "2/29/1900 12:00:59 AM", "2/29/2000", "2/30/2000", "13/1/1998",
      "1/13/1998", "32/1/1998", "12/7/98", "12/7/0098", "12/7/0998 1:02:03", "1/1/100", "12/31/9999 23:59:59",
      "12/7/1998  10:30 PM", "12/7/1998 10:30 PM 1", "12/7/1998 ", " 12/7/1998", "24:00", "23:60", "10:30 XM",
      "1:2:3", "123/1/1998", "12/7/19980", "12/7", "7"};
  struct Settings {
    const char* name;
    RegionalSettings rs;
  };
  // Each text is tried under both settings and three orders, 198 comparisons in all.
  const Settings settings[] = {{"month first", Us()}, {"day first", German()}};
  for (const Settings& set : settings)
    for (DateOrder order : {DateOrder::kSettings, DateOrder::kMonthDayYear, DateOrder::kDayMonthYear})
      for (const char* text : texts) {
        SCOPED_TRACE(std::string(set.name) + " order " + std::to_string(static_cast<int>(order)) + ": " + text);
        bool quick_date = false, general_date = false;
        // The last argument receives each parser's date flag; when both succeed the flags must
        // match as well.
        const std::optional<DateValue> quick = ParseDate(text, set.rs, kYear, order, &quick_date);
        const std::optional<DateValue> general = ParseDateGeneral(text, set.rs, kYear, order, &general_date);
        // ASSERT stops at the first text that only one parser accepts, so an empty value is never
        // read.
        ASSERT_EQ(quick.has_value(), general.has_value());
        if (quick) {
          EXPECT_EQ(*quick, *general);
          EXPECT_EQ(quick_date, general_date);
        }
      }
}

TEST(DateParse, CDateRaisesTypeMismatch) {
  // CDate is ParseDate that raises Type mismatch instead of returning no value.
  EXPECT_EQ(CDate("12/7/1998", Us(), kYear), 36136);
  EXPECT_EQ(RaisedNumber([] { CDate("13/1/1998", Us(), kYear); }), kErrTypeMismatch);
  EXPECT_EQ(RaisedNumber([] { CDate("", Us(), kYear); }), kErrTypeMismatch);
}

// ---- Date to text -----------------------------------------------------------

TEST(DateText, DefaultForm) {
  struct Row {
    const char* name;
    RegionalSettings rs;
    DateValue value;
    const char* want;
  };
  // The default form writes the short date and then the long time. It leaves out the date when the
  // day is zero and the time when it is exactly midnight, though zero itself is written as
  // 12:00:00 AM. Any nonzero fraction, even one that rounds to midnight, still writes the time. A
  // two-digit-year pattern widens the year to four digits outside 1950 to 2049, so the text reads
  // back to the same day.
  const Row rows[] = {
      {"date and time", Us(), 36136.9375, "12/7/1998 10:30:00 PM"},
      {"date only", Us(), 36136, "12/7/1998"},
      {"time only", Us(), 0.9375, "10:30:00 PM"},
      {"zero is midnight", Us(), 0, "12:00:00 AM"},
      {"noon", Us(), 0.5, "12:00:00 PM"},
      {"negative value", Us(), -1.25, "12/29/1899 6:00:00 AM"},
      {"tiny fraction is still a time", Us(), 36136 + 1e-9, "12/7/1998 12:00:00 AM"},
      {"rounds to the second", Us(), 36136 + TimeOf(10, 0, 0) + 0.6 / 86400,
       "12/7/1998 10:00:01 AM"},
      {"rounding carries into the next day", Us(), 36136.999997, "12/8/1998 12:00:00 AM"},
      {"carry out of day zero shows the day", Us(), 0.999997, "12/31/1899 12:00:00 AM"},
      {"first day", Us(), kMinDate, "1/1/100"},
      {"two-digit year in the window", UsTwoDigitYear(), 36136, "12/7/98"},
      {"two-digit year widened below", UsTwoDigitYear(), At(1949, 12, 31), "12/31/1949"},
      {"two-digit year widened above", UsTwoDigitYear(), At(2050, 1, 1), "1/1/2050"},
      {"day-first 24-hour", German(), 36136.9375, "07.12.1998 22:30:00"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(DateToText(r.value, r.rs), r.want);
  }
}

TEST(DateText, DefaultFormReadsBack) {
  // A sweep over the whole range with odd seconds, under settings that write
  // the year with two or four digits and the day first or second.
  const RegionalSettings settings[] = {Us(), UsTwoDigitYear(), German()};
  for (const RegionalSettings& rs : settings) {
    // Steps 997 days at a time from the first day to the last. Each day gets a seconds count below
    // 86400 derived from its value; negative days take it as a negative fraction, which counts
    // forward.
    for (DateValue day = kMinDate; day <= kMaxDate; day += 997) {
      const int seconds = static_cast<int>(std::fmod(std::fabs(day) * 7919, 86400));
      for (DateValue v : {day, day >= 0 ? day + seconds / 86400.0 : day - seconds / 86400.0}) {
        // Each value must read back to the same second both from the default form and from the
        // fixed month-first stored form, even under settings whose own order differs.
        const std::string text = DateToText(v, rs);
        SCOPED_TRACE(rs.short_date + " " + text);
        const std::optional<DateValue> back = ParseDate(text, rs, kYear);
        ASSERT_TRUE(back.has_value());
        // DateDiffSeconds works in whole seconds, so only a difference of a full second fails.
        EXPECT_EQ(DateDiffSeconds(v, *back), 0);
        const std::optional<DateValue> stored = ParseDate(
            FormatDate(v, "mm/dd/yyyy hh:mm:ss", rs), rs, kYear, DateOrder::kMonthDayYear);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(DateDiffSeconds(v, *stored), 0);
      }
    }
  }
}

TEST(DateFormat, NamedFormats) {
  struct Row {
    const char* name;
    DateValue value;
    const char* pattern;
    const char* want;
  };
  // Named formats match without regard to case, and an empty pattern means General Date. Long Date
  // pads the day to two digits ("December 08"), Medium Date gives "07-Dec-98", and Short Time is
  // 24-hour.
  const Row rows[] = {
      {"general", 36136.9375, "General Date", "12/7/1998 10:30:00 PM"},
      {"empty pattern is general", 36136.9375, "", "12/7/1998 10:30:00 PM"},
      {"long date keeps the two-digit day", 36137, "Long Date", "Tuesday, December 08, 1998"},
      {"names ignore case", 36137, "long date", "Tuesday, December 08, 1998"},
      {"medium date", 36136.9375, "Medium Date", "07-Dec-98"},
      {"short date", 36136.9375, "Short Date", "12/7/1998"},
      {"short date of zero", 0, "Short Date", "12/30/1899"},
      {"long time", 36136.9375, "Long Time", "10:30:00 PM"},
      {"medium time", 36136.9375, "MEDIUM TIME", "10:30 PM"},
      {"short time", 36136.9375, "Short Time", "22:30"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(FormatDate(r.value, r.pattern, Us()), r.want);
  }
}

TEST(DateFormat, UserPatterns) {
  struct Row {
    const char* name;
    DateValue value;
    const char* pattern;
    const char* want;
  };
  const DateValue d = 36136.9375;  // Monday 7 Dec 1998 22:30:00
  // m and mm mean minutes right after an hour token and months otherwise, even before seconds,
  // while n always means minutes. Minutes are cut, so 22:29:58 shows 22:29, but a pattern with
  // seconds rounds them and may carry into the date. w is the weekday from Sunday as 1, ww the
  // week of the year with weeks starting on Sunday, and q the quarter.
  const Row rows[] = {
      {"stored form", d, "mm/dd/yyyy hh:mm:ss", "12/07/1998 22:30:00"},
      {"dashes", d, "mm-dd-yyyy", "12-07-1998"},
      {"explicit pattern prints day zero", 0, "mm/dd/yyyy", "12/30/1899"},
      {"24-hour without AM/PM", TimeOf(22, 30, 5), "hh:mm:ss", "22:30:05"},
      {"tokens ignore case", TimeOf(21, 5), "HH:MM AMPM", "09:05 PM"},
      {"minutes are cut", TimeOf(22, 29, 58), "HH:MM", "22:29"},
      {"minutes are cut, 12-hour", TimeOf(22, 29, 58), "HH:MM AMPM", "10:29 PM"},
      {"seconds round", 0.93749, "hh:mm:ss", "22:29:59"},
      {"rounding carries into the date", 0.999997, "mm/dd/yyyy hh:mm:ss", "12/31/1899 00:00:00"},
      {"negative value", -1.25, "mm/dd/yyyy hh:mm:ss", "12/29/1899 06:00:00"},
      {"day tokens", d, "d dd ddd dddd", "7 07 Mon Monday"},
      {"day name", 36137, "dddd", "Tuesday"},
      {"short and long date", d, "ddddd|dddddd", "12/7/1998|Monday, December 07, 1998"},
      {"long time and general", d, "ttttt|c", "10:30:00 PM|12/7/1998 10:30:00 PM"},
      {"month tokens", d, "m mm mmm mmmm", "12 12 Dec December"},
      {"week, quarter, day of year", d, "w ww q y", "2 50 4 341"},
      {"week 1 ends on the first Saturday", At(2000, 1, 1), "ww w", "1 7"},
      {"week 2 starts on a Sunday", At(2000, 1, 2), "ww w", "2 1"},
      {"years", d, "yy yyyy yyy", "98 1998 98341"},
      {"four-digit year is not padded", At(100, 12, 7), "yyyy", "100"},
      {"n is always the minute", d, "hh:nn n", "22:30 30"},
      {"m after an hour is the minute", d, "h m|h-mm|hh\"x\"mm", "22 30|22-30|22x30"},
      {"m after another token is the month", d, "h d m", "22 7 12"},
      {"m before seconds is the month", d, "mm:ss", "12:00"},
      {"unpadded time", d, "H:N:S", "22:30:0"},
      {"AM/PM", d, "h AM/PM|h am/pm|h A/P|h a/p", "10 PM|10 pm|10 P|10 p"},
      {"AM/PM at midnight shows 12", 36136, "h:mm AM/PM", "12:00 AM"},
      {"AM/PM at noon", 36136.5, "hh am/pm", "12 pm"},
      {"AMPM uses the settings", TimeOf(9, 5), "h:nn ampm", "9:05 AM"},
      {"quoted and escaped literals", d, "\"lit\" \\x e t tt", "lit x e t tt"},
      {"escaped separator stays", d, "hh\\:mm", "22:30"},
      {"unterminated quote runs to the end", d, "\"abc", "abc"},
      {"trailing backslash", d, "yyyy\\", "1998"},
      {"other letters are literal", d, "xyz", "x341z"},
  };
  // A single y is the day of the year, so yyy reads as yy then y ("98" and "341"), and the y in
  // "xyz" prints 341. Letters with no meaning, such as x, e and t, print as themselves. Quotes
  // print their text, and a backslash prints the next character.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(FormatDate(r.value, r.pattern, Us()), r.want);
  }
}

TEST(DateFormat, SettingsSeparatorsAndNames) {
  const DateValue d = 36136.9375;
  // In a pattern, "/" prints the settings' date separator, so yyyy/mm/dd comes out with dots here.
  EXPECT_EQ(FormatDate(d, "yyyy/mm/dd hh:nn", German()), "1998.12.07 22:30");
  EXPECT_EQ(FormatDate(d, "Long Date", German()), "Montag, 7. Dezember 1998");
  EXPECT_EQ(FormatDate(d, "Medium Date", German()), "07-Dez-98");
  EXPECT_EQ(FormatDate(At(2000, 3, 1), "mmmm mmm", German()), "M\xC3\xA4rz M\xC3\xA4r");

  // Long Time follows the settings' time format. Quoted text in it prints literally, two single
  // quotes print one, and t prints the designator's first letter, so 09:05:07 gives "09 Uhr 05'07
  // v".
  RegionalSettings rs;
  rs.time_format = "hh 'Uhr' mm''ss t";
  rs.am = "vorm";
  rs.pm = "nachm";
  rs.time_separator = ".";
  EXPECT_EQ(FormatDate(TimeOf(9, 5, 7), "Long Time", rs), "09 Uhr 05'07 v");
  // AMPM prints the settings' full designator, and ":" prints the time separator.
  EXPECT_EQ(FormatDate(TimeOf(21, 5), "hh:nn AMPM", rs), "09.05 nachm");

  // Designators with dots are written and read back whole.
  RegionalSettings dotted;
  // Designators with dots match whole and without regard to case. Their first letter alone still
  // counts, but text glued after a designator refuses the value.
  dotted.am = "a.m.";
  dotted.pm = "p.m.";
  EXPECT_EQ(DateToText(36136.9375, dotted), "12/7/1998 10:30:00 p.m.");
  EXPECT_EQ(ParseDate("12/7/1998 10:30:00 P.M.", dotted, kYear), 36136.9375);
  EXPECT_EQ(ParseDate("10 p", dotted, kYear), TimeOf(22, 0));
  EXPECT_FALSE(ParseDate("10 p.m.x", dotted, kYear).has_value());
}

TEST(DateFormat, FormatDateText) {
  // FormatDateText parses the text first. A date without a year takes kYear, text that is not a
  // date comes back unchanged, and empty text stays empty.
  EXPECT_EQ(FormatDateText("12/7/1998 10:30 PM", "yyyy-mm-dd hh:nn", Us(), kYear),
            "1998-12-07 22:30");
  EXPECT_EQ(FormatDateText("Dec 7", "mm/dd/yyyy", Us(), kYear), "12/07/2026");
  EXPECT_EQ(FormatDateText("13/1/1998", "yyyy", Us(), kYear), "13/1/1998");
  EXPECT_EQ(FormatDateText("", "yyyy", Us(), kYear), "");
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Settings that write dates and times with the same mark ("07.12.1998 22.30.00").
TEST(DateParseSharedSeparator, NumbersDecideDateOrTime) {
  // With "." as both date and time mark, the fields go to whichever reading they fit. "22.30.00"
  // cannot be a day and month, so it is a time, and "31.12.98" cannot be a time, so it is a date.
  // "25.61" fits neither. The "/" and ":" text is still read day first by these settings, as 12
  // July 1998.
  RegionalSettings rs;
  rs.short_date = "dd.MM.yyyy";
  rs.date_separator = ".";
  rs.time_separator = ".";
  rs.time_format = "HH.mm.ss";
  rs.am = rs.pm = "";
  const struct {
    const char* text;
    std::optional<DateValue> value;
  } cases[] = {
      {"22.30", 0.9375},
      {"22.30.00", 0.9375},
      {"07.12.1998", 36136},
      {"07.12.1998 22.30.00", 36136.9375},
      {"22.30 07.12.1998", 36136.9375},
      {"12/07/1998 22:30:00", 35988.9375},  // the fixed marks always work
      {"31.12.98", 36160},
      {"25.61", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseDate(c.text, rs, 2026), c.value);
  }
  // The default form writes both halves with the same mark, and that text reads back to the same
  // value.
  EXPECT_EQ(DateToText(36136.9375, rs), "07.12.1998 22.30.00");
  EXPECT_EQ(ParseDate(DateToText(36136.9375, rs), rs, 2026), 36136.9375);
}

}  // namespace
}  // namespace qv
