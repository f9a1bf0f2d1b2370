// What qvschedctl reports about a schedule file: when each event starts next,
// which events a tick at a given moment would start, and which stored values
// keep an event from loading or launching. Everything here only reads the
// schedule file; nothing is written and nothing is started.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/services.h"
#include "schedule/ScheduleGlobal.h"

namespace qv {

// One listed event as stored, read with the scheduler's defaults.
struct ScheduleRow {
  int number = 0;
  std::string description;
  std::string program;
  std::string command_line;
  std::string frequency;
  std::string start_time;
  std::string start_date;
  std::string last_run;
  bool never_ran = false;  // LastRun converts to 0
  // The record the scheduler would build; nothing when a value does not
  // convert (the scheduler's load stops at such an event).
  std::optional<EventType> event;
  // The record as far as the scheduler's load gets: the value that fails and
  // every value it would convert after it stay 0. The load sizes its table
  // before it reads an event, so the event that stops the load stays in the
  // table with this record and the tick applies the due rules to it.
  EventType partial;
  // One line per value that would make loading or a launch fail, each
  // naming the section and the key.
  std::vector<std::string> problems;
};

struct ScheduleReport {
  std::string file;
  bool exists = false;
  // A file that is present but cannot be used as the schedule (a folder, no
  // read permission): the scheduler would see an empty schedule.
  std::string unreadable;
  std::vector<std::string> global_problems;  // Globals and EventList
  std::vector<ScheduleRow> rows;             // ascending event number
  // The first event that does not load, 0 when every event loads. The
  // scheduler abandons its load there, so neither it nor any event listed
  // after it is ever started.
  int load_stops_at = 0;

  const ScheduleRow* Find(int number) const;
  // The record the scheduler's tick sees for this event: the full record of
  // an event before the load stopped, the partial one of the event that
  // stopped it, nothing for the events after it.
  const EventType* TickRecord(const ScheduleRow& row) const;
  bool PartlyLoaded(const ScheduleRow& row) const { return row.number == load_stops_at; }
  bool HasProblems() const;
};

// Reads every listed event of `file` tolerantly, converting each value as
// the scheduler's load does and recording each value that fails instead of
// stopping there.
ScheduleReport LoadScheduleReport(Services& services, const std::string& file);

// The commands. Each writes its result to `out`, errors and notes to `err`,
// and returns the exit status: 0 success, 1 problems found (check), 2 a
// usage error (unknown event, bad moment).

// An aligned table of every event: number, frequency, start time and date,
// last run, next start, description.
int ReportList(Services& services, const ScheduleReport& report, std::ostream& out,
               std::ostream& err);
// "Event N: <next start>" for event `number`, or for every event.
int ReportNext(Services& services, const ScheduleReport& report, std::optional<int> number,
               std::ostream& out, std::ostream& err);
// The events a tick at `moment` ("mm/dd/yyyy hh:mm:ss", month first whatever
// the regional settings) would start, given their stored last runs.
int ReportDue(Services& services, const ScheduleReport& report, std::string_view moment,
              std::ostream& out, std::ostream& err);
// Every problem, one line each; "No problems found." and 0 when there is none.
int ReportCheck(const ScheduleReport& report, std::ostream& out);

// The schedule file qvschedctl reads by default: qvsched.ini beside the
// running executable, since both programs are installed in one folder.
std::string DefaultScheduleFile(platform::Platform& platform);

// The whole command line (without the program name): parses the options and
// the command, loads the schedule and runs the command.
int RunScheduleCtl(Services& services, const std::vector<std::string>& args,
                   std::string_view version, std::ostream& out, std::ostream& err);

}  // namespace qv
