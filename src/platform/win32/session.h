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
// it is found in the program itself. Other programs have none. The window
// run ends on WM_CLOSE to the stop-request window as well.
WindowFrontEnd LoadWindowFrontEnd(Platform& platform);

// The class of the hidden window through which a scheduler is asked to end
// (WM_CLOSE); its title is the program's full path. The installer finds it
// by both.
inline constexpr wchar_t kStopRequestClass[] = L"qvsched.StopRequest";

// The console's Ctrl+C, Ctrl+Break, close, logoff and shutdown, the session's
// end, and WM_CLOSE to the stop-request window set `stop`.
void StopOnRequest(std::atomic<bool>& stop);

HelpPhrases DescribeForHelp();

}  // namespace qv::platform::win32
