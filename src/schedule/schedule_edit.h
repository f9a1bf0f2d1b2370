// qvschedctl's verbs that change the schedule or start an event: add,
// modify, remove and run. None of them has rules of its own: each drives the
// main window and its editors (frmScheduleGrid, frmScheduleEvent,
// frmScheduleTime) without a screen, as a user's clicks and typing would, so
// an event made here is the event the editors make, byte for byte.
//
// The editors write as they go (the time editor's OK, New's number). Here
// every write of one verb is held back in memory, where the editors' own
// reads see it, and reaches the file only once the editor has accepted the
// whole event: a refused command leaves the file exactly as it was.
#pragma once

#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/services.h"

namespace qv {

// What an add or modify command asks for; every value not given stays as
// the editor shows it (a new event's defaults, or the stored value).
struct EventEdit {
  std::optional<std::string> program;
  // When given, the Missions to run become exactly these, in this order.
  std::optional<std::vector<std::string>> missions;
  std::optional<bool> close, hangup, minimized;
  // On: the retry override with these times and wait; off: no override.
  std::optional<bool> retry;
  std::string retry_times, retry_wait;
  // The stored name of a frequency of the table ("DAILY", "ONETIME", ...).
  std::optional<std::string> frequency;
  std::optional<std::string> time;
  // The month, day and year boxes, as the date's parts were given.
  std::optional<std::array<std::string, 3>> date;

  bool TimeGiven() const { return frequency || time || date; }
};

// Whether `word` is one of the verbs handled here.
bool IsEditVerb(const std::string& word);

// Runs `verb` with its arguments `args` (after the verb; "--schedule FILE"
// may be among them and replaces `schedule`) on the schedule file named
// `schedule` (the default one when none is). Like the scheduler, it works in
// the schedule's folder, so relative program and Mission paths mean what
// they mean there. Returns the exit status: 0 done, 1 refused (the editor's
// message, or why not, on `err`) or a start that failed, 2 a usage error.
int RunScheduleEdit(Services& services, std::optional<std::string> schedule, const std::string& verb,
                    const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qv
