/*
 * Builds one run's services, the schedule's global state on the given file and the main form, then
 * runs the front-end's loop; a run-time error the loop lets through ends the program with the
 * runtime's message.
 */
#include "app/scheduler_start.h"

#include "schedule/ScheduleGlobal.h"
#include "stayrix/untrapped.h"

namespace qv::app {

int RunScheduler(platform::Platform& platform, platform::Clock& clock, forms::Ui& ui,
                 const std::string& schedule, const std::string& command_line, const MainLoop& loop) {
  Services services(platform, clock, ui);
  ScheduleGlobal global(services);
  global.ScheduleFile = schedule;
  frmScheduleGrid grid(services, global, command_line);
  int status = 0;
  stayrix::CatchUntrapped([&] { status = loop(grid, services); },
                          [&](const RuntimeError& e) { stayrix::UntrappedError(services, e); });
  return status;
}

}  // namespace qv::app
