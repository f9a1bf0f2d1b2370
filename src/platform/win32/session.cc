// First: the platform's headers, with the macros that would rename members
// of the platform interface undone.
#include "platform/win32/win32_support.h"

#include "platform/win32/session.h"

#include <thread>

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

// The request to end that comes from outside the session's console (the
// installer's, before it replaces or removes the program's files): WM_CLOSE
// to a hidden window of kStopRequestClass whose title is the program's full
// path, so that only the schedulers of one installation are asked. A window
// run ends as its main window's close does, without the question; a
// headless run as on Ctrl+C.
enum class StopBy { kQuit, kFlag };
StopBy g_stop_by = StopBy::kQuit;

LRESULT CALLBACK StopRequestProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_CLOSE:
      // Every message loop of the window front-end, a modal form's and a
      // message box's too, ends on WM_QUIT and leaves it for the next.
      if (g_stop_by == StopBy::kQuit) PostQuitMessage(0);
      else if (g_stop) *g_stop = true;
      return 0;
    case WM_ENDSESSION:
      // A headless run started without a console hears of the session's end
      // only here; the process is ended once this returns.
      if (w && g_stop_by == StopBy::kFlag && g_stop) {
        *g_stop = true;
        Sleep(1500);
      }
      return 0;
    default:
      return DefWindowProcW(window, message, w, l);
  }
}

std::wstring ProgramFullPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return L"";
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// Made on the thread whose messages it is to receive; nothing when the
// system refuses it (the program runs on, only unreachable this way).
void CreateStopRequestWindow() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = StopRequestProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kStopRequestClass;
  RegisterClassExW(&wc);
  // A top-level window that is never shown: FindWindow finds it, the task
  // bar does not.
  CreateWindowExW(WS_EX_TOOLWINDOW, kStopRequestClass, ProgramFullPath().c_str(), WS_POPUP, 0, 0, 0, 0,
                  nullptr, nullptr, wc.hInstance, nullptr);
}

// Started from the desktop, a window program has no console. Started from a
// shell, it joined the shell's console for what it had to say: the window
// leaves it, so that closing that console or pressing Ctrl+C in it does not
// end the scheduler.
int LeaveConsoleAndShowWindow(int* argc, char** argv, const char* command_line,
                              const char* schedule_file) {
  FreeConsole();
  g_stop_by = StopBy::kQuit;
  CreateStopRequestWindow();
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
  g_stop_by = StopBy::kFlag;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  // The headless loop pumps no messages: the window gets a thread of its own.
  std::thread([] {
    CreateStopRequestWindow();
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  }).detach();
}

HelpPhrases DescribeForHelp() {
  return {"%APPDATA%\\quorvex", "Ctrl+C or Ctrl+Break", "the Run key of your registry"};
}

}  // namespace win32
}  // namespace qv::platform
