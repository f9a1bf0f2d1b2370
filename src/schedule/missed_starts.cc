/*
 * Finds, for each event, the first start window that passed between a count-from moment and now,
 * and turns each into a message or a missed history record. MissedStartsCountFrom picks that
 * moment from what the history knows of the scheduler. FindMissedStarts then uses it for every
 * event, or each event's own last run when it is absent.
 */
#include "schedule/missed_starts.h"

#include "schedule/due_rules.h"

namespace qv {

std::vector<MissedStart> FindMissedStarts(const std::vector<const EventType*>& records,
                                          std::optional<DateValue> since, DateValue now) {
  std::vector<MissedStart> missed;
  for (size_t i = 0; i < records.size(); ++i) {
    const EventType* e = records[i];
    const DateValue from = since ? *since : e->LastRun;
    if (from == 0) continue;  // never ran, and nothing says since when it waits
    // Only the first missed window is kept, and `i` ties the result back to the event's position
    // in `records`.
    if (const std::optional<DateValue> moment = FirstMissedWindow(*e, from, now)) missed.push_back({i, e, *moment});
  }
  return missed;
}

std::string MissedStartText(Services& s, const MissedStart& missed) {
  return EventSection(missed.event->EventID) + " did not start at " + s.DateText(missed.moment) +
         ": the scheduler was not running.";
}

HistoryRecord MissedStartRecord(const MissedStart& missed, std::string description) {
  HistoryRecord r;
  r.kind = HistoryKind::kMissed;
  r.when = missed.moment;
  r.event = missed.event->EventID;
  r.description = std::move(description);
  r.program = missed.event->Program;
  r.command_line = missed.event->CommandLine;
  r.text = "the scheduler was not running";
  return r;
}

bool MissedStartsCountFrom(const SchedulerLastSeen& seen, std::optional<DateValue>* since) {
  // A known scheduler that has not stopped yields false and leaves `*since` as the caller set it.
  if (seen.known && !seen.stopped) return false;
  *since = seen.known ? std::optional<DateValue>(seen.when) : std::nullopt;
  return true;
}

}  // namespace qv
