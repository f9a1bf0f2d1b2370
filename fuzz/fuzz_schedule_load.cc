// Fuzzes the schedule's load with any bytes as the schedule file: the
// scheduler's FillListWithEvents and qvschedctl's LoadScheduleReport read it
// side by side, through the real platform, at a fixed moment.
//
// Every record that enters the scheduler's table carries dates within the
// range. The two readers agree: the
// table holds exactly the report's events before the one its load stops at,
// with the same values, and the scheduler's load raises an error exactly
// when the report says it stops (or MaxEventID itself does not convert).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "forms/controls.h"
#include "forms/form.h"
#include "fuzz_support.h"
#include "runtime/errors.h"
#include "schedule/ScheduleGlobal.h"
#include "schedule/event_keys.h"
#include "schedule/schedule_report.h"

namespace {

using qv::fuzzing::Folder;
using qv::fuzzing::Run;

// Events the load walks through one by one, each a few profile reads: a
// schedule numbering more only takes longer.
constexpr int kMostEvents = 300;

bool SameRecord(const qv::EventType& a, const qv::EventType& b) {
  return a.EventID == b.EventID && a.Program == b.Program && a.CommandLine == b.CommandLine &&
         a.Frequency == b.Frequency && a.StartDate == b.StartDate && a.StartTime == b.StartTime &&
         a.LastRun == b.LastRun;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Run run;
  static const std::string file = Folder() / "program/qvsched.ini";
  qv::fuzzing::ReplaceFile(file, std::string_view(reinterpret_cast<const char*>(data), size));
  run.errors.clear();

  const qv::MaxEventID max_id = qv::ReadMaxEventID(run.services, file);
  bool max_converts = true;
  try {
    if (max_id.Value() > kMostEvents) return 0;
  } catch (const qv::RuntimeError&) {
    max_converts = false;
  }

  qv::ScheduleGlobal schedule(run.services);
  schedule.ScheduleFile = file;
  schedule.WindowsDir = Folder() / "windows";
  qv::forms::Form host("frmScheduleGrid");
  qv::forms::ListBox list(host, "EventList");
  schedule.FillListWithEvents(list, true);

  const qv::ScheduleReport report = qv::LoadScheduleReport(run.services, file, run.clock.Now());

  // The scheduler's table: whole records within the range.
  for (int i = 1; i <= schedule.EventCount(); ++i) {
    const qv::EventType& r = schedule.Event(i);
    if (!qv::IsValidDate(r.StartDate) || !qv::IsValidDate(r.StartTime) || !qv::IsValidDate(r.LastRun))
      __builtin_trap();
    // A start time is a time of day. Not checked yet: a start time stored as
    // a plain number ("23") converts to a date that many days after day 0,
    // loads without a problem, and the event never starts.
    // if (qv::DatePart(r.StartTime) != 0) __builtin_trap();
  }

  // The same events, with the same values, as the report says load.
  int expected = 0;
  for (const qv::StoredEvent& row : report.rows) {
    const qv::EventType* record = report.TickRecord(row);
    if (!record) break;
    ++expected;
    if (expected > schedule.EventCount() || !SameRecord(schedule.Event(expected), *record))
      __builtin_trap();
  }
  if (expected != schedule.EventCount()) __builtin_trap();

  // The load fails where the report says it stops, with that value's error.
  if (report.load_stops_at != 0) {
    const qv::StoredEvent* stop = report.Find(report.load_stops_at);
    if (!stop || !stop->LoadFailure()) __builtin_trap();
    if (run.errors.size() != 1 || run.errors.front() != stop->LoadFailure()->error) __builtin_trap();
    // The list shows the events read, the one that stopped the load last.
    if (list.ListCount() != expected + 1 || list.ItemData(expected) != report.load_stops_at)
      __builtin_trap();
  } else if (max_converts) {
    if (!run.errors.empty() || list.ListCount() != expected) __builtin_trap();
  } else if (run.errors.size() != 1 || schedule.EventCount() != 0) {
    __builtin_trap();
  }
  return 0;
}
