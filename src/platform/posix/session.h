// The program's session on POSIX systems: the display, the window module,
// the signals that ask a run to stop, and the words the help uses. See the
// matching Platform functions.
#pragma once

#include <atomic>

#include "platform/platform.h"

namespace qv::platform::posix {

bool DisplayAvailable();

// The window front-end is the module qvsched-window.so, loaded here and
// only here: a run without a window never maps Qt.
WindowFrontEnd LoadWindowFrontEnd(Platform& platform);

// SIGINT and SIGTERM set `stop`.
void StopOnRequest(std::atomic<bool>& stop);

// SIGHUP asks for the schedule to be loaded again instead of ending the
// process; TakeReloadRequest answers whether it came since last asked.
void ReloadOnRequest();
bool TakeReloadRequest();

HelpPhrases DescribeForHelp();

}  // namespace qv::platform::posix
