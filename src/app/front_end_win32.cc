// qvsched's front-end on Windows. The native window front-end is not built
// yet: the scheduler runs headless, as a console program.
#include <windows.h>

#include <iostream>

#include "app/front_end.h"

namespace qv::app {
namespace {

std::atomic<bool>* g_stop = nullptr;

// Runs on a thread of its own. Returning TRUE keeps the process alive; the
// headless loop sees `stop` within its next second and returns from main.
// Closing the console or ending the session kills the process as soon as
// this returns, so those wait here a moment for the loop to finish.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (!g_stop) return FALSE;
  *g_stop = true;
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
    Sleep(1500);
  return TRUE;
}

}  // namespace

// A Windows session always has its desktop.
bool DisplayAvailable() { return true; }

int RunWindow(platform::Platform&, int*, char**, const std::string&, const std::string&) {
  std::cerr << "qvsched: the window is not available in this build yet; --headless runs "
               "the scheduler without it\n";
  return 1;
}

void StopOnRequest(std::atomic<bool>& stop) {
  g_stop = &stop;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace qv::app
