// The program's session on Windows: the desktop, the window front-end linked
// into the program, the console's requests to stop, and the words the help
// uses. See the matching Platform functions.
#pragma once

#include <atomic>

#include "platform/platform.h"

namespace qv::platform::win32 {

// A Windows session always has its desktop.
bool DisplayAvailable();

// The native front-end is linked into qvsched.exe, which exports its entry:
// it is found in the program itself. Other programs have none.
WindowFrontEnd LoadWindowFrontEnd(Platform& platform);

// The console's Ctrl+C, Ctrl+Break, close, logoff and shutdown set `stop`.
void StopOnRequest(std::atomic<bool>& stop);

HelpPhrases DescribeForHelp();

}  // namespace qv::platform::win32
