// What qvsched's main needs of the system it runs on beyond the platform
// layer: whether a window can be shown, the window front-end itself, and the
// requests to stop a headless run. One implementation file per system.
#pragma once

#include <atomic>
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

// Whether --autostart can start qvsched with the user's session here: the
// entry it writes is a freedesktop one, which only those desktops read.
bool AutostartAvailable();

// From now on the user's requests to stop (Ctrl+C, and the system's own)
// set `stop` instead of ending the process, so a headless run ends cleanly.
void StopOnRequest(std::atomic<bool>& stop);

}  // namespace qv::app
