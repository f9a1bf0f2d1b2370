// What qvschedctl reports about a schedule file: when each event starts next,
// which events a tick at a given moment would start, and which stored values
// keep an event from loading or launching. Everything here only reads the
// schedule file; the verbs that change it or start an event are in
// schedule_edit.h, and RunScheduleCtl hands them their command line.
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/services.h"
#include "schedule/ScheduleGlobal.h"
#include "schedule/report_output.h"  // ReportForm
#include "schedule/schedule_location.h"  // DefaultScheduleFile: the file read when none is named
#include "schedule/stored_event.h"

namespace qv {

struct ScheduleReport {
  std::string file;
  bool exists = false;
  // A file that is present but cannot be used as the schedule (a folder, no
  // read permission, a FIFO, a loop of symbolic links): the scheduler would
  // see an empty schedule.
  std::string unreadable;
  // A readable file without a [Globals] or [EventList] section: empty,
  // binary, or some other file.
  bool no_schedule = false;
  // Another user can change the file (the scheduler refuses to run on it):
  // what is at fault and the fix ("" when nobody else can).
  std::string open_to_others;
  // The file cannot be written by its user: what and the fix ("" when it can).
  std::string unwritable;
  std::vector<std::string> global_problems;  // Globals and EventList
  std::vector<StoredEvent> rows;             // ascending event number
  // The first event that does not load, 0 when every event loads. The
  // scheduler abandons its load there, so neither it nor any event listed
  // after it is ever started.
  int load_stops_at = 0;

  const StoredEvent* Find(int number) const;
  // The record the scheduler's tick sees for this event: nothing for the
  // event that stops the load and the events after it.
  const EventType* TickRecord(const StoredEvent& row) const;
  bool HasProblems() const;
};

// Reads every listed event of `file` as the scheduler's load does, recording
// each value that fails instead of stopping there. `now` is the moment the
// report stands at: a missing start date means that moment.
ScheduleReport LoadScheduleReport(Services& services, const std::string& file, DateValue now);

// An event's next start as list and next show it: the date and time,
// "never", or "not loaded" for an event the scheduler's load does not reach.
// `now` is the moment the answer stands at.
std::string NextStartText(Services& services, const ScheduleReport& report, const StoredEvent& row,
                          DateValue now);

// The commands. Each writes its result to `out`, errors and notes to `err`,
// and returns the exit status: 0 success, 1 problems found (check), 2 a
// usage error (unknown event, bad moment). With `form.json` the result is
// one JSON document and nothing else (the manual page's JSON OUTPUT gives
// its members); the status is the same.

// The rows of `cells` (row after row, `columns` cells each; the first row
// the headings) as qvschedctl's tables show them: each column but the last
// padded to its widest cell and two blanks, each line without trailing blanks.
std::string AlignedTable(std::span<const std::string_view> cells, size_t columns);

// An aligned table of every event: number, frequency, start time and date,
// last run, next start, last outcome, description.
int ReportList(Services& services, const ScheduleReport& report, std::ostream& out,
               std::ostream& err, ReportForm form = {});
// "Event N: <next start>" for event `number`, or for every event.
int ReportNext(Services& services, const ScheduleReport& report, std::optional<int> number,
               std::ostream& out, std::ostream& err, ReportForm form = {});
// The moment of a due command: "mm/dd/yyyy hh:mm:ss" (month first whatever
// the regional settings, seconds optional); nothing for a text that names no
// date, since a time alone would silently mean 30 December 1899.
std::optional<DateValue> ParseMoment(Services& services, std::string_view text);
// The events a tick at `moment` would start, given their stored last runs;
// `report` is loaded at that moment.
int ReportDue(Services& services, const ScheduleReport& report, DateValue moment,
              std::ostream& out, std::ostream& err, ReportForm form = {});
// Every problem, one line each; "No problems found." and 0 when there is none.
int ReportCheck(const ScheduleReport& report, std::ostream& out, ReportForm form = {});

// "qvschedctl: <message>" and the usage text on `err`; returns 2, the
// status of a usage error.
int UsageError(std::ostream& err, const std::string& message);

// The whole command line (without the program name): parses the options and
// the command, loads the schedule and runs the command; a verb that changes
// the schedule or starts an event goes to RunScheduleEdit with the rest of
// the line.
int RunScheduleCtl(Services& services, const std::vector<std::string>& args,
                   std::string_view version, std::ostream& out, std::ostream& err);

}  // namespace qv
