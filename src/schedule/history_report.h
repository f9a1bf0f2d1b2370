// qvschedctl's history verb: the start history of a schedule as a table.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/services.h"
#include "schedule/report_output.h"
#include "schedule/start_history.h"

namespace qv {

struct ScheduleReport;  // schedule_report.h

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
// "No records match." when there is none. `header` false leaves out the
// heading line, and the words when there is no record.
std::string HistoryTable(Services& services, const std::vector<const HistoryRecord*>& records,
                         bool header = true);

// `r` as one object of the history's JSON form (the manual page's JSON
// OUTPUT lists the members). `recorded` false marks a missed start the
// history does not hold yet.
void WriteHistoryRecordJson(JsonWriter& json, const HistoryRecord& r, bool recorded = true);

// The missed starts no record holds yet, as records: the windows of the
// events `report` loads that passed since the scheduler's stop in `history`
// (or, the history knowing no run of the scheduler, since each event's last
// run). None while the history says the scheduler runs: it names its own.
std::vector<HistoryRecord> UnrecordedMissedStarts(const ScheduleReport& report,
                                                  const std::vector<HistoryRecord>& history, DateValue now);

struct LastOutcome {
  HistoryRecord record;
  bool recorded = true;  // false: a missed start the history does not hold yet
};
// Each event's last outcome, by event number: the newest of its start,
// failure, end and missed records in the history of `report`'s schedule and
// the missed starts no record holds yet. An event with none is absent.
std::unordered_map<int, LastOutcome> LastOutcomes(Services& services, const ScheduleReport& report,
                                                    DateValue now);
// A last outcome in the list's words: "started", "failed: " and the launch
// error's first sentence, "ended, exit status N", "missed " and the start time.
std::string LastOutcomeText(Services& services, const HistoryRecord& r);

// "history [--event N] [--since DATE] [--limit N] [--json] [--no-header]"
// with its arguments
// `args` (after the verb) on the history of `schedule` (the default schedule
// when none is named). Returns the exit status: 0, or 2 for a usage error.
int RunHistoryVerb(Services& services, const std::optional<std::string>& schedule,
                   const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qv
