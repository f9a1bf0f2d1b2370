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

// The user's Run key starts the programs it names at login. The value has
// the name the installer gives it, so either can turn the other's off.
int SetAutostart(platform::Platform& platform, bool on, const std::optional<std::string>& schedule,
                 std::ostream& out, std::ostream& err) {
  constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  constexpr wchar_t kValueName[] = L"qvsched";
  auto failed = [&](const char* what, LSTATUS status) {
    err << "qvsched: cannot " << what << " HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\"
        << "CurrentVersion\\Run: " << platform::win32::SystemText(static_cast<DWORD>(status)) << "\n";
    return 1;
  };
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE,
                                   nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return failed("open", status);
  // Paths hold no double quotes on this system, so quoting each is enough.
  std::string command = "\"" + platform.ProgramPath() + "\"";
  if (schedule) command += " --schedule \"" + *schedule + "\"";
  if (on) {
    const std::wstring value = platform::win32::Widen(command);
    status = RegSetValueExW(key, kValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  } else {
    status = RegDeleteValueW(key, kValueName);
  }
  RegCloseKey(key);
  if (!on && status == ERROR_FILE_NOT_FOUND) {
    out << "Autostart was already off.\n";
    return 0;
  }
  if (status != ERROR_SUCCESS) return failed(on ? "write to" : "remove qvsched from", status);
  if (on) out << "Autostart is on: the Run key starts " << command << " at login.\n";
  else out << "Autostart is off.\n";
  return 0;
}

void StopOnRequest(std::atomic<bool>& stop) {
  g_stop = &stop;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace qv::app
