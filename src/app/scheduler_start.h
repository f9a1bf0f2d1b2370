// The scheduler's start, written once for every front-end: the headless
// loop in qvsched itself, and each window front-end's entry.
#pragma once

#include <functional>
#include <string>

#include "common/services.h"
#include "forms/ui.h"
#include "platform/platform.h"
#include "schedule/frmScheduleGrid.h"

namespace qv::app {

// What a front-end does with the main form: shows it and runs its loop until
// the program is done. Returns the program's exit status.
using MainLoop = std::function<int(frmScheduleGrid& grid, Services& services)>;

// Starts the scheduler on `schedule` (whose lock the caller holds): the
// services with `ui`, the schedule's global state on the file, the main form
// with the program's `command_line`, then `loop`. A run-time error that no
// procedure trapped and that `loop` lets through (the main form's Load runs
// before any loop does) ends the program with the runtime's message.
int RunScheduler(platform::Platform& platform, platform::Clock& clock, forms::Ui& ui,
                 const std::string& schedule, const std::string& command_line, const MainLoop& loop);

}  // namespace qv::app
