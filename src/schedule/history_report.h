// qvschedctl's history verb: the start history of a schedule as a table.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/services.h"
#include "schedule/start_history.h"

namespace qv {

// Which records the table shows.
struct HistoryFilter {
  std::optional<int> event;       // only this event's records
  std::optional<DateValue> since;  // only records at or after this moment
  std::optional<size_t> limit;    // only the newest this many (after the others)
};

// The records of `read` that `filter` lets through, oldest first.
std::vector<const HistoryRecord*> FilterHistory(const HistoryRead& read, const HistoryFilter& filter);

// The table of `records` (when, event, outcome in words, command, details),
// newest last, the moment in the regional date format the other tables use;
// "No records match." when there is none.
std::string HistoryTable(Services& services, const std::vector<const HistoryRecord*>& records);

// "history [--event N] [--since DATE] [--limit N]" with its arguments
// `args` (after the verb) on the history of `schedule` (the default schedule
// when none is named). Returns the exit status: 0, or 2 for a usage error.
int RunHistoryVerb(Services& services, const std::optional<std::string>& schedule,
                   const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qv
