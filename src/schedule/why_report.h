// qvschedctl's why verb: whether an event starts at a moment and why, term by
// term, in plain sentences, judged by the terms the tick itself applies
// (due_rules.h) to the record the scheduler's load would hold.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/services.h"
#include "schedule/schedule_report.h"

namespace qv {

// Explains event `row` of `report` (loaded at `at`) at the moment `at`: a
// headline, one line per term ("yes" or "no", what it saw), and, when the
// event does not start then, when it next does. Returns whether a tick at
// `at` starts it, the answer of ReportDue at that moment.
bool ExplainWhy(Services& services, const ScheduleReport& report, const StoredEvent& row, DateValue at,
                std::ostream& out);

// "why N [--at "mm/dd/yyyy hh:mm:ss"]" with its arguments `args` (after the
// verb); `at` is a --at given before the verb. Returns the exit status: 0
// the event starts at that moment, 1 it does not, 2 a usage error or no
// such event.
int RunWhyVerb(Services& services, const std::optional<std::string>& schedule, std::optional<std::string> at,
               const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qv
