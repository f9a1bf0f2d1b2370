#include "schedule/due_rules.h"

#include <cmath>
#include <cstdlib>

#include "schedule/stored_event.h"

namespace qv {
namespace {

// Month lengths of the monthly rule: February has 28 days in every year.
constexpr int kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool DateMatches(DateRule rule, DateValue start_date, DateValue now) {
  const DateParts n = SplitDate(now);
  switch (rule) {
    case DateRule::kEveryDay:
      return true;
    case DateRule::kSameWeekday:
      return n.weekday == Weekday(start_date);
    case DateRule::kSameDayOfMonth: {
      const int start_day = Day(start_date);
      const int length = kMonthLength[n.month - 1];
      return n.day == start_day || (n.day == length && start_day > length);
    }
    case DateRule::kSameDate: {
      const DateParts s = SplitDate(start_date);
      return n.month == s.month && n.day == s.day && n.year == s.year;
    }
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
  // The time of day rules out nearly every record of a tick, and costs least.
  if (!TimeOK(tick_time, event.StartTime)) return false;
  const Frequency* frequency = FindFrequency(event.Frequency);
  return frequency && NotRecent(event.LastRun, now) && DateMatches(frequency->rule, event.StartDate, now);
}

std::optional<DateValue> NextStart(const EventType& event, DateValue from) {
  const double from_linear = DateToLinear(from);
  double first_day = std::floor(from_linear);
  int days = 8 * 366;  // every rule repeats well within that
  const Frequency* frequency = FindFrequency(event.Frequency);
  if (!frequency) return std::nullopt;
  if (frequency->rule == DateRule::kSameDate) {
    // Only its own day can match.
    const double own_day = std::floor(DateToLinear(DatePart(event.StartDate)));
    if (own_day < first_day) return std::nullopt;
    first_day = own_day;
    days = 0;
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

void MakeNeverDue(EventType& event) {
  for (const Frequency& f : Frequencies()) {
    if (f.rule == DateRule::kSameDate) {
      event.Frequency = f.stored;
      break;
    }
  }
  event.StartDate = 0;
}

}  // namespace qv
