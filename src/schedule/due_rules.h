// When an event is due: the four rules the tick applies to each record, and
// the next moment at which they would start an event.
#pragma once

#include <optional>

#include "runtime/date.h"
#include "schedule/ScheduleGlobal.h"

namespace qv {

// Which days of the calendar a frequency starts on, judged by the start date.
enum class DateRule {
  kEveryDay,        // the start date plays no part
  kSameWeekday,     // the start date's day of the week
  kSameDayOfMonth,  // its day of the month, or the month's last day when the month is shorter
  kSameDate,        // that one day only
};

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
// ahead; nothing for a one-time event whose moment has passed, or a
// frequency that is never due.
std::optional<DateValue> NextStart(const EventType& event, DateValue from);

// Makes `event` one that never comes due again, whatever the clock says: a
// one-time event on day 0 (30 December 1899), long passed. It keeps a
// frequency the table knows, so it still reads as a plain one-time event.
void MakeNeverDue(EventType& event);

}  // namespace qv
