#include "schedule/due_rules.h"

#include <cmath>
#include <cstdlib>

namespace qv {
namespace {

// Month lengths of the monthly rule: February has 28 days in every year.
constexpr int kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool DateMatches(const EventType& e, DateValue now) {
  const DateParts n = SplitDate(now);
  if (e.Frequency == "DAILY") return true;
  if (e.Frequency == "WEEKLY") return n.weekday == Weekday(e.StartDate);
  if (e.Frequency == "MONTHLY") {
    const int start_day = Day(e.StartDate);
    const int length = kMonthLength[n.month - 1];
    return n.day == start_day || (n.day == length && start_day > length);
  }
  if (e.Frequency == "ONETIME") {
    const DateParts s = SplitDate(e.StartDate);
    return n.month == s.month && n.day == s.day && n.year == s.year;
  }
  return false;
}

}  // namespace

bool TimeOK(DateValue tick_time, DateValue start_time) {
  return std::llabs(DateDiffSeconds(start_time, tick_time)) < 3;
}

bool NotRecent(DateValue last_run, DateValue now) {
  return last_run == 0 || std::llabs(DateDiffHours(last_run, now)) > 1;
}

bool IsDue(const EventType& event, DateValue tick_time, DateValue now) {
  if (event.Frequency != "DAILY" && event.Frequency != "WEEKLY" && event.Frequency != "MONTHLY" &&
      event.Frequency != "ONETIME")
    return false;
  return TimeOK(tick_time, event.StartTime) && NotRecent(event.LastRun, now) &&
         DateMatches(event, now);
}

std::optional<DateValue> NextStart(const EventType& event, DateValue from) {
  const double from_linear = DateToLinear(from);
  double first_day = std::floor(from_linear);
  int days = 8 * 366;  // every rule repeats well within that
  if (event.Frequency == "ONETIME") {
    // Only its own day can match.
    const double own_day = std::floor(DateToLinear(DatePart(event.StartDate)));
    if (own_day < first_day) return std::nullopt;
    first_day = own_day;
    days = 0;
  } else if (event.Frequency != "DAILY" && event.Frequency != "WEEKLY" &&
             event.Frequency != "MONTHLY") {
    return std::nullopt;
  }
  const int64_t start_second = std::llround(DateToLinear(event.StartTime) * 86400.0) % 86400;
  for (int day = 0; day <= days; ++day) {
    // The window opens 2 seconds before the start time; the first tick in it starts the event.
    for (int64_t offset = -2; offset <= 2; ++offset) {
      const double linear = first_day + day + (start_second + offset) / 86400.0;
      if (linear + 0.5 / 86400.0 < from_linear) continue;
      const DateValue t = LinearToDate(linear);
      if (IsDue(event, TimePart(t), t)) return t;
    }
  }
  return std::nullopt;
}

}  // namespace qv
