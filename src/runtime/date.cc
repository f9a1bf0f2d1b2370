// Date arithmetic: calendar parts, serials, linear instants and differences.
//
// Everything goes through one representation, the linear instant rounded to
// whole seconds (day * 86400 + second of day, the day counted from 30 December
// 1899). It makes negative values, rounding carries and hour boundaries plain
// integer arithmetic instead of a set of special cases on doubles.
#include <cmath>
#include <cstdint>

#include "runtime/date.h"
#include "runtime/errors.h"

namespace qv {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kMinDay = static_cast<int64_t>(kMinDate);
constexpr int64_t kMaxDay = static_cast<int64_t>(kMaxDate);

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

// Days of a proleptic Gregorian date counted from 30 December 1899 (the
// days-from-civil algorithm, shifted from its 1970 epoch). Valid for any year
// that keeps y * 366 within 64 bits.
int64_t SerialFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t mp = (m + 9) % 12;
  const int64_t doy = (153 * mp + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  constexpr int64_t kEpochShift = 719468 - 25569;  // 1970-01-01 is serial 25569
  return era * 146097 + doe - kEpochShift;
}

void CivilFromSerial(int64_t serial, int* year, int* month, int* day) {
  const int64_t z = serial + 719468 - 25569;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
  *month = static_cast<int>(m);
  *day = static_cast<int>(d);
}

bool IsLeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The value rounded to the second as a linear count of seconds; raises 5 for a
// value outside the range. A rounding past the last second of the range stays
// on that second rather than naming a day that cannot be written.
int64_t LinearSeconds(DateValue d) {
  if (!IsValidDate(d)) Raise(kErrInvalidCall);
  const double whole = std::trunc(d);
  const int64_t seconds = std::llround(std::fabs(d - whole) * kSecondsPerDay);
  const int64_t total = static_cast<int64_t>(whole) * kSecondsPerDay + seconds;
  const int64_t last = (kMaxDay + 1) * kSecondsPerDay - 1;
  return total > last ? last : total;
}

DateValue FromLinearSeconds(int64_t total) {
  const int64_t day = FloorDiv(total, kSecondsPerDay);
  const double fraction = static_cast<double>(FloorMod(total, kSecondsPerDay)) / kSecondsPerDay;
  // A negative day keeps its time as a fraction counting forward from it.
  return day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction;
}

bool DayInRange(int64_t serial) { return serial >= kMinDay && serial <= kMaxDay; }

}  // namespace

bool IsValidDate(DateValue d) {
  if (!std::isfinite(d)) return false;
  const double whole = std::trunc(d);
  return whole >= kMinDate && whole <= kMaxDate;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

std::optional<DateValue> MakeDate(int year, int month, int day, int hour, int minute,
                                  int second) {
  if (year < 100 || year > 9999 || day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return std::nullopt;
  const int64_t serial = SerialFromCivil(year, month, day);
  return FromLinearSeconds(serial * kSecondsPerDay + hour * 3600 + minute * 60 + second);
}

DateParts SplitDate(DateValue d) {
  const int64_t total = LinearSeconds(d);
  const int64_t serial = FloorDiv(total, kSecondsPerDay);
  const int64_t second_of_day = FloorMod(total, kSecondsPerDay);
  DateParts p;
  CivilFromSerial(serial, &p.year, &p.month, &p.day);
  p.weekday = static_cast<int>(FloorMod(serial + 6, 7)) + 1;  // serial 0 is a Saturday
  p.hour = static_cast<int>(second_of_day / 3600);
  p.minute = static_cast<int>(second_of_day / 60 % 60);
  p.second = static_cast<int>(second_of_day % 60);
  return p;
}

DateValue DateSerial(int year, int month, int day) {
  int64_t y = year;
  if (y >= 0 && y <= 49) {
    y += 2000;
  } else if (y >= 50 && y <= 99) {
    y += 1900;
  }
  // Month roll-over first (month 0 is December of the year before), then
  // the day counts from the first of that month.
  const int64_t month0 = static_cast<int64_t>(month) - 1;
  y += FloorDiv(month0, 12);
  const int64_t m = FloorMod(month0, 12) + 1;
  // Years far outside the range cannot come back into it: refuse them before
  // the day arithmetic could overflow.
  if (y < -100000 || y > 100000) Raise(kErrInvalidCall);
  const int64_t serial = SerialFromCivil(y, m, 1) + static_cast<int64_t>(day) - 1;
  if (!DayInRange(serial)) Raise(kErrInvalidCall);
  return static_cast<double>(serial);
}

DateValue TimeSerial(int hour, int minute, int second) {
  const int64_t total =
      static_cast<int64_t>(hour) * 3600 + static_cast<int64_t>(minute) * 60 + second;
  if (!DayInRange(FloorDiv(total, kSecondsPerDay))) Raise(kErrInvalidCall);
  return FromLinearSeconds(total);
}

double DateToLinear(DateValue d) {
  const double whole = std::trunc(d);
  return whole + std::fabs(d - whole);
}

DateValue LinearToDate(double days) {
  const double day = std::floor(days);
  const double fraction = days - day;
  return day >= 0 ? days : day - fraction;
}

int64_t DateDiffSeconds(DateValue from, DateValue to) {
  return LinearSeconds(to) - LinearSeconds(from);
}

DateValue DateAddSeconds(DateValue d, int64_t seconds) {
  const int64_t total = LinearSeconds(d) + seconds;
  if (!DayInRange(FloorDiv(total, kSecondsPerDay))) Raise(kErrInvalidCall);
  return FromLinearSeconds(total);
}

int64_t DateDiffHours(DateValue from, DateValue to) {
  return FloorDiv(LinearSeconds(to), 3600) - FloorDiv(LinearSeconds(from), 3600);
}

DateValue DatePart(DateValue d) { return std::trunc(d) + 0.0; }  // + 0.0 turns -0 into 0

DateValue TimePart(DateValue d) { return std::fabs(d - std::trunc(d)); }

}  // namespace qv
