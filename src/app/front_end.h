// What qvsched's main needs of the system it runs on beyond the platform
// layer: whether a window can be shown, the window front-end itself, and the
// requests to stop a headless run. One implementation file per system.
#pragma once

#include <atomic>
#include <optional>
#include <ostream>
#include <string>

#include "platform/platform.h"

namespace qv::app {

// Whether a window could be shown: a display to draw on exists.
bool DisplayAvailable();

// Shows the main window on `schedule` (whose lock the caller holds) and runs
// it until it closes. Returns the program's exit status; where the front-end
// cannot be had, says why on standard error and returns 1.
int RunWindow(platform::Platform& platform, int* argc, char** argv,
              const std::string& command_line, const std::string& schedule);

// Makes the user's session start this program at login (on), with
// "--schedule `schedule`" when given, or stops that (off), in the way this
// system keeps such starts; says on `out` what it did and on `err` why it
// failed. Returns the exit status: 0 done (also when it was already off), 1
// failed.
int SetAutostart(platform::Platform& platform, bool on, const std::optional<std::string>& schedule,
                 std::ostream& out, std::ostream& err);

// From now on the user's requests to stop (Ctrl+C, and the system's own)
// set `stop` instead of ending the process, so a headless run ends cleanly.
void StopOnRequest(std::atomic<bool>& stop);

}  // namespace qv::app
