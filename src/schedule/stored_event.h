// What a stored event means. The one table of frequencies and the one reader
// of an event's section: the scheduler's load, every qvschedctl command and
// the editors go through here, so they cannot disagree about an event.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/services.h"
#include "runtime/date.h"
#include "schedule/ScheduleGlobal.h"
#include "schedule/due_rules.h"
#include "schedule/event_keys.h"

namespace qv {

struct Frequency {
  std::string_view stored;  // the value of "Frequency", exact case
  DateRule rule;            // the days it starts on
  // The words of the event's description before its start time ("Daily at
  // "), from the stored start date. May raise a run-time error.
  std::string (*describe)(Services& s, const std::string& start_date);
};

// Every frequency. Adding one takes a row in this table, a DateRule of the
// due rules (a new one there when none fits) and an option in the time
// editor's layout; everything else goes by the table.
std::span<const Frequency> Frequencies();
// The frequency stored as `stored` (exact case); null for any other text,
// the empty one included: such an event is never due.
const Frequency* FindFrequency(std::string_view stored);

// One value that keeps a listed event from loading or from starting.
struct EventProblem {
  std::string key;    // "Program", "StartTime", ...
  std::string value;  // as stored
  std::string what;   // "is not a time"
  // The run-time error with which the scheduler's load stops at this value;
  // 0 when the event loads but cannot start as stored.
  int error = 0;
  // The event starts all the same, with a value other than the stored one:
  // the scheduler says so at each start.
  bool at_start = false;
};

// A listed event as the scheduler reads it: the stored texts with their
// defaults, the record its load builds, and what is wrong with it.
struct StoredEvent {
  int number = 0;
  std::string description;  // its value under "EventList"
  std::string program, command_line, frequency, start_time, start_date, last_run;
  // The record, when every value converts; the load takes nothing less.
  std::optional<EventType> record;
  std::vector<EventProblem> problems;

  // The problem that stops the load (the first one with an error); null when the event loads.
  const EventProblem* LoadFailure() const;
  bool NeverRan() const { return record ? record->LastRun == 0 : last_run == kNeverRan; }
};

// The moment a load stands at, worked out once for all its events: it stands
// in for a missing "StartDate" and gives the year of dates written without one.
struct LoadMoment {
  LoadMoment(Services& s, DateValue moment) : now(moment), year(Year(moment)), text(s.DateText(moment)) {}
  DateValue now;
  int year;
  std::string text;  // the default text form of `now`
};

// Whether `value`, as ReadINI gave it for `key` in `section` of `file`, was
// cut to CommonModule::kLongestValue characters because the file holds more.
// Only a value of exactly that length is looked at again.
bool CutByRead(Services& s, const std::string& file, std::string_view section,
               std::string_view key, const std::string& value);

// Reads event `n` of `file` with the scheduler's defaults and conversions.
// Conversion failures, an unknown frequency, a start time that is no time of
// day and a program or command line cut by the read are recorded, never raised;
// reading the file goes through ReadINI, whose own errors take the error
// convention.
// The scheduler's load, which keeps only the record, passes `keep_texts`
// false: the program, command line and frequency then move into the record
// instead of being copied, and the texts are left empty.
StoredEvent LoadEvent(Services& s, const std::string& file, int n, std::string description,
                      const LoadMoment& at, bool keep_texts = true);

// Adds, at the front, the problems only a start would meet: a program file
// that does not exist. Looks at the file system, so the scheduler's load
// leaves it to the start itself. `known` remembers the answers of one look at
// many events, which mostly start the same program.
void AddLaunchProblems(Services& s, StoredEvent& event,
                       std::unordered_map<std::string, bool>& known);

}  // namespace qv
