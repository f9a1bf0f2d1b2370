// When an event is due: the four rules the tick applies to each record, and
// the next moment at which they would start an event.
//
// Each rule is a term that says whether it holds and what it saw (a small
// struct per term). The tick (IsDue) and qvschedctl why (which puts the
// terms into words) both judge from these terms, so the explanation cannot
// drift from the decision.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/date.h"
#include "schedule/ScheduleGlobal.h"

namespace qv {

struct Frequency;  // stored_event.h

// Which days of the calendar a frequency starts on, judged by the start date.
enum class DateRule {
  kEveryDay,        // the start date plays no part
  kSameWeekday,     // the start date's day of the week
  kSameDayOfMonth,  // its day of the month, or the month's last day when the month is shorter
  kSameDate,        // that one day only
};

// The stored frequency: the table knows it (exact case), or the event is never due.
struct FrequencyTerm {
  bool holds = false;
  const Frequency* frequency = nullptr;  // null when it does not hold
};
// The tick time lies within 2 seconds of the start time, within one day.
struct TimeTerm {
  bool holds = false;
  int64_t seconds_apart = 0;  // tick time minus start time: negative before it
};
// The last run lies more than one hour boundary away, or there was none.
struct RecentTerm {
  bool holds = false;
  bool never_ran = false;
  int64_t hour_boundaries = 0;  // between the last run and now, either way
};
// The day of `now` is one the frequency's date rule starts on.
struct DateTerm {
  bool holds = false;
  DateRule rule = DateRule::kEveryDay;
  // Monthly: the day holds only as the last day of a month shorter than the
  // start date's day of the month.
  bool as_months_last_day = false;
  int month_length = 0;  // monthly: the length of now's month in the rule's table
};

FrequencyTerm CheckFrequency(std::string_view stored);
TimeTerm CheckTime(DateValue tick_time, DateValue start_time);
RecentTerm CheckRecent(DateValue last_run, DateValue now);
DateTerm CheckDate(DateRule rule, DateValue start_date, DateValue now);

// Every term of one event at one tick. The date term is judged only for a
// frequency the table knows.
struct DueVerdict {
  FrequencyTerm frequency;
  TimeTerm time;
  RecentTerm recent;
  std::optional<DateTerm> date;
  bool Due() const { return frequency.holds && time.holds && recent.holds && date && date->holds; }
};
// Judges every term, where IsDue stops at the first that fails; Due() then
// answers as IsDue does.
DueVerdict JudgeDue(const EventType& event, DateValue tick_time, DateValue now);

// The tick time and a record's start time, two times of day, lie at most 2
// seconds apart (within one day: 23:59:59 and 00:00:01 are far apart).
bool TimeOK(DateValue tick_time, DateValue start_time);
// The record never ran, or its last run lies more than one hour boundary away.
bool NotRecent(DateValue last_run, DateValue now);

// Whether `event` is due at the tick whose time of day is `tick_time`, the
// current date and time being `now`. A frequency the table does not know
// (exact case) is never due. The monthly rule lets a day the month lacks run
// on the month's last day (February counts 28 days in every year).
bool IsDue(const EventType& event, DateValue tick_time, DateValue now);

// The first whole second at or after `from` at which IsDue would hold for
// `event` as it stands (its LastRun unchanged), searching up to eight years
// ahead, or up to the day of `until` when given; nothing for a one-time
// event whose moment has passed, or a frequency that is never due.
std::optional<DateValue> NextStart(const EventType& event, DateValue from,
                                   std::optional<DateValue> until = std::nullopt);

// A start the scheduler did not make because it was not running: the first
// window of `event` that opened after `since` and had closed by `now` (the
// tick at `now` can no longer start it). Answers that window's start time
// on its day; nothing when no window passed. The search looks at most two
// months past `since` (every rule that starts at all starts within that; a
// one-time event is looked up on its own day), so its cost stays small
// whatever the gap.
std::optional<DateValue> FirstMissedWindow(const EventType& event, DateValue since, DateValue now);

// Makes `event` one that never comes due again, whatever the clock says: a
// one-time event on day 0 (30 December 1899), long passed. It keeps a
// frequency the table knows, so it still reads as a plain one-time event.
void MakeNeverDue(EventType& event);

}  // namespace qv
