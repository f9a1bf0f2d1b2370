#include "schedule/due_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "schedule/stored_event.h"

namespace qv {
namespace {

// Month lengths of the monthly rule: February has 28 days in every year.
constexpr int kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The start time's second of the day, as the window search counts it.
int64_t StartSecond(const EventType& event) {
  return std::llround(DateToLinear(event.StartTime) * 86400.0) % 86400;
}

}  // namespace

FrequencyTerm CheckFrequency(std::string_view stored) {
  const Frequency* f = FindFrequency(stored);
  return {f != nullptr, f};
}

TimeTerm CheckTime(DateValue tick_time, DateValue start_time) {
  const int64_t apart = DateDiffSeconds(start_time, tick_time);
  return {std::llabs(apart) < 3, apart};
}

RecentTerm CheckRecent(DateValue last_run, DateValue now) {
  if (last_run == 0) return {true, true, 0};
  const int64_t hours = std::llabs(DateDiffHours(last_run, now));
  return {hours > 1, false, hours};
}

DateTerm CheckDate(DateRule rule, DateValue start_date, DateValue now) {
  DateTerm term;
  term.rule = rule;
  const DateParts n = SplitDate(now);
  switch (rule) {
    case DateRule::kEveryDay:
      term.holds = true;
      break;
    case DateRule::kSameWeekday:
      term.holds = n.weekday == Weekday(start_date);
      break;
    case DateRule::kSameDayOfMonth: {
      const int start_day = Day(start_date);
      term.month_length = kMonthLength[n.month - 1];
      term.holds = n.day == start_day;
      if (!term.holds && n.day == term.month_length && start_day > term.month_length)
        term.holds = term.as_months_last_day = true;
      break;
    }
    case DateRule::kSameDate: {
      const DateParts s = SplitDate(start_date);
      term.holds = n.month == s.month && n.day == s.day && n.year == s.year;
      break;
    }
  }
  return term;
}

DueVerdict JudgeDue(const EventType& event, DateValue tick_time, DateValue now) {
  DueVerdict v;
  v.frequency = CheckFrequency(event.Frequency);
  v.time = CheckTime(tick_time, event.StartTime);
  v.recent = CheckRecent(event.LastRun, now);
  if (v.frequency.holds) v.date = CheckDate(v.frequency.frequency->rule, event.StartDate, now);
  return v;
}

bool TimeOK(DateValue tick_time, DateValue start_time) { return CheckTime(tick_time, start_time).holds; }

bool NotRecent(DateValue last_run, DateValue now) { return CheckRecent(last_run, now).holds; }

bool IsDue(const EventType& event, DateValue tick_time, DateValue now) {
  // The time of day rules out nearly every record of a tick, and costs least.
  if (!CheckTime(tick_time, event.StartTime).holds) return false;
  const FrequencyTerm frequency = CheckFrequency(event.Frequency);
  return frequency.holds && CheckRecent(event.LastRun, now).holds &&
         CheckDate(frequency.frequency->rule, event.StartDate, now).holds;
}

std::optional<DateValue> NextStart(const EventType& event, DateValue from, std::optional<DateValue> until) {
  const double from_linear = DateToLinear(from);
  double first_day = std::floor(from_linear);
  int days = 8 * 366;  // every rule repeats well within that
  if (until) days = static_cast<int>(std::min<double>(days, std::floor(DateToLinear(*until)) - first_day));
  if (days < 0) return std::nullopt;
  const Frequency* frequency = FindFrequency(event.Frequency);
  if (!frequency) return std::nullopt;
  if (frequency->rule == DateRule::kSameDate) {
    // Only its own day can match.
    const double own_day = std::floor(DateToLinear(DatePart(event.StartDate)));
    if (own_day < first_day) return std::nullopt;
    if (until && own_day > std::floor(DateToLinear(*until))) return std::nullopt;
    first_day = own_day;
    days = 0;
  }
  const int64_t start_second = StartSecond(event);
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

std::optional<DateValue> FirstMissedWindow(const EventType& event, DateValue since, DateValue now) {
  const double since_linear = DateToLinear(since);
  const double now_linear = DateToLinear(now);
  if (!(since_linear < now_linear)) return std::nullopt;
  const Frequency* frequency = FindFrequency(event.Frequency);
  if (!frequency) return std::nullopt;
  // The scheduler ran at `since`: only a second after it counts. Every rule
  // that repeats has a window within two months (a month's window, and the
  // one after it should the last run hold that one back); a one-time event
  // is looked up on its own day, however far.
  const double until =
      frequency->rule == DateRule::kSameDate ? now_linear : std::min(now_linear, since_linear + 64.0);
  const std::optional<DateValue> first =
      NextStart(event, LinearToDate(since_linear + 1.0 / 86400.0), LinearToDate(until));
  if (!first) return std::nullopt;
  // The window closes 2 seconds after the start time, within its day.
  const double day = std::floor(DateToLinear(*first));
  const int64_t start_second = StartSecond(event);
  const double closes = std::max(DateToLinear(*first), day + std::min<int64_t>(start_second + 2, 86399) / 86400.0);
  if (DateDiffSeconds(LinearToDate(closes), now) <= 0) return std::nullopt;  // the tick at now still starts it
  return LinearToDate(day + start_second / 86400.0);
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
