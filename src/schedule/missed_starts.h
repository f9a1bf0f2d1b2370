// The starts a schedule's events missed while the scheduler was not running.
// The scheduler does not catch up on them (a start belongs to its window),
// but it names them: at its start, and qvschedctl in list and history.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/services.h"
#include "schedule/ScheduleGlobal.h"
#include "schedule/start_history.h"

namespace qv {

struct MissedStart {
  size_t index;  // into the records searched
  const EventType* event;
  DateValue moment;  // the start time it missed, on its day
};

// The events of `records` (in their order) whose window passed after
// `since` and before `now`: the first such window of each (see FirstMissedWindow
// in due_rules.h). Without `since` (no history of the scheduler) each event
// counts from its own last run, and one that never ran is not named.
std::vector<MissedStart> FindMissedStarts(const std::vector<const EventType*>& records,
                                          std::optional<DateValue> since, DateValue now);

// "Event3 did not start at 12/8/1998 10:30:00 PM: the scheduler was not running."
std::string MissedStartText(Services& services, const MissedStart& missed);

// The history record of a missed start: its moment, the event and the words
// of MissedStartText's reason.
HistoryRecord MissedStartRecord(const MissedStart& missed, std::string description);

// The moment qvschedctl counts missed starts from: the scheduler's stop as
// the history has it, nothing to count from each event's last run when the
// history knows no run of it; and nothing at all (false) while the history
// says the scheduler runs, since it then starts or names them itself.
bool MissedStartsCountFrom(const SchedulerLastSeen& seen, std::optional<DateValue>* since);

}  // namespace qv
