// qvsched's front-end on Windows: the native window front-end, linked in
// (the system's own controls cost a headless run nothing), and the console's
// requests to stop a headless run.
// First: the platform's headers, with the macros that would rename members
// of the platform interface undone.
#include "platform/win32/win32_support.h"

#include <iostream>

#include "app/front_end.h"
#include "common/services.h"
#include "schedule/ScheduleGlobal.h"
#include "schedule/frmScheduleGrid.h"
#include "stayrix/untrapped.h"
#include "win32ui/win32_ui.h"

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

int RunWindow(platform::Platform& platform, int*, char**, const std::string& command_line,
              const std::string& schedule) {
  std::cerr << "qvsched: running with its window on " << schedule << "\n";
  // Started from the desktop, the program got a console of its own that
  // nobody reads: it goes. A console the program shares (a command prompt's)
  // stays with its owner.
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) == 1) FreeConsole();
  auto clock = platform::MakeSystemClock();
  win32ui::Win32Ui ui;
  Services services(platform, *clock, ui);
  ScheduleGlobal global(services);
  global.ScheduleFile = schedule;
  frmScheduleGrid grid(services, global, command_line);
  // The main window's Load runs before the message loop does: what it lets
  // through ends here.
  int status = 0;
  stayrix::CatchUntrapped([&] { status = win32ui::RunMainWindow(grid); },
                          [&](const RuntimeError& e) { stayrix::UntrappedError(services, e); });
  return status;
}

// Windows starts programs at login from its own places (the Startup folder,
// the Run key), which this build does not write yet: saying so beats
// writing an entry nothing reads.
bool AutostartAvailable() { return false; }

void StopOnRequest(std::atomic<bool>& stop) {
  g_stop = &stop;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace qv::app
