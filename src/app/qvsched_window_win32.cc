// The native window front-end of qvsched on Windows, linked into the
// program (the system's own controls cost a headless run nothing) and
// exported from it, so the platform finds it as it finds the POSIX module.
// qvsched has already chosen the schedule and holds its lock when it calls
// in here.
#include <type_traits>

#include "app/scheduler_start.h"
#include "platform/platform.h"
#include "win32ui/win32_ui.h"

// After our headers: the platform's macros would rename their members.
#include <windows.h>
#include <commctrl.h>

extern "C" __declspec(dllexport) int qvsched_window_main(int*, char**, const char* command_line,
                                                         const char* schedule_file) {
  // The manifest asks for the common controls of version 6 (visual styles):
  // loaded and registered before the first form is made.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  auto platform = qv::platform::MakeSystemPlatform();
  auto clock = qv::platform::MakeSystemClock();
  qv::win32ui::Win32Ui ui;
  return qv::app::RunScheduler(*platform, *clock, ui, schedule_file, command_line,
                               [](qv::frmScheduleGrid& grid, qv::Services&) { return qv::win32ui::RunMainWindow(grid); });
}

// The platform calls it through a WindowEntry, found by kWindowEntryName.
static_assert(std::is_same_v<decltype(&qvsched_window_main), qv::platform::WindowEntry>);
