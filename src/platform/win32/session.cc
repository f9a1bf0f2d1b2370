// First: the platform's headers, with the macros that would rename members
// of the platform interface undone.
#include "platform/win32/win32_support.h"

#include "platform/win32/session.h"

namespace qv::platform {

const char kBuildName[] = "Windows build";

namespace win32 {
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

// The front-end linked into the program, found by its exported name.
WindowEntry g_window_entry = nullptr;

// Started from the desktop, the program got a console of its own that nobody
// reads: it goes as the window comes. A console the program shares (a
// command prompt's) stays with its owner.
int LeaveConsoleAndShowWindow(int* argc, char** argv, const char* command_line,
                              const char* schedule_file) {
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) == 1) FreeConsole();
  return g_window_entry(argc, argv, command_line, schedule_file);
}

}  // namespace

bool DisplayAvailable() { return true; }

WindowFrontEnd LoadWindowFrontEnd(Platform& platform) {
  auto entry = reinterpret_cast<WindowEntry>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(nullptr), kWindowEntryName)));
  if (!entry)
    return {nullptr, "the window front-end " + platform.ProgramPath() + " cannot be loaded: " +
                         SystemText(GetLastError())};
  g_window_entry = entry;
  return {LeaveConsoleAndShowWindow, ""};
}

void StopOnRequest(std::atomic<bool>& stop) {
  g_stop = &stop;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

HelpPhrases DescribeForHelp() {
  return {"%APPDATA%\\quorvex", "Ctrl+C or Ctrl+Break", "the Run key of your registry"};
}

}  // namespace win32
}  // namespace qv::platform
