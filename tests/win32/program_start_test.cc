// The built programs as the system sees them: the version their resources
// carry, read back as the system report reads it; and qvsched.exe, a window
// program, still saying its --version into a pipe and into the console of
// the program that started it, and what keeps it from starting in a message
// box where it has no console.
// First: it includes the platform's headers and undoes their macros.
#include "platform/win32/win32_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/services.h"
#include "scripted_ui.h"
#include "stayrix/frmSTAYRIX.h"
#include "test_support.h"

namespace qv {
namespace {

using platform::win32::Widen;

// A program's four-part version as the resources hold it: the project's
// version with a 0 for the build.
const std::string kFileVersion = std::string(QV_VERSION) + ".0";

TEST(ProgramResources, TheReportReadsTheVersionOfEachProgram) {
  testing::TempDir dir;
  struct Case {
    const char* path;
  } cases[] = {{QVSCHED_PATH}, {QVSCHEDCTL_PATH}, {QVMONITOR_PATH}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The system report of a run of that program, as the error dialog
    // composes it, with the Win32 backend's own facts.
    auto machine = platform::MakeSystemPlatform(platform::PlatformOptions{dir.path(), c.path});
    testing::FakeClock clock;
    testing::ScriptedUi ui;
    Services s{*machine, clock, ui};
    stayrix::frmSTAYRIX dialog{s.kit};
    dialog.RaiseLoad();
    dialog.BuildSystemReport();
    const std::string row = stayrix::PadLabel("EXE version") + kFileVersion + "\r\n";
    EXPECT_NE(dialog.nsCtrlArgs.Text().find(row), std::string::npos) << dialog.nsCtrlArgs.Text();
  }
}

// Runs `command` with `startup` and the handles it names inherited, and
// waits for it to end. False when it could not be started or did not end.
bool RunToEnd(std::wstring command, STARTUPINFOW startup, bool inherit) {
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, inherit, 0, nullptr, nullptr, &startup,
                      &process)) {
    ADD_FAILURE() << "cannot start " << platform::win32::Narrow(command) << ": " << GetLastError();
    return false;
  }
  const bool ended = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(process.hProcess, 99);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return ended;
}

TEST(QvschedExe, SaysItsVersionIntoAPipe) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  ASSERT_TRUE(CreatePipe(&read, &write, &inherit, 0));
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = write;
  startup.hStdError = write;
  const bool ended = RunToEnd(L"\"" + Widen(QVSCHED_PATH) + L"\" --version", startup, true);
  CloseHandle(write);
  std::string said;
  char buffer[256];
  DWORD n = 0;
  while (ReadFile(read, buffer, sizeof buffer, &n, nullptr) && n > 0) said.append(buffer, n);
  CloseHandle(read);
  EXPECT_TRUE(ended);
  EXPECT_EQ(said, "qvsched " QV_VERSION "\r\n");
}

// The text of the console's screen buffer, row after row.
std::string ConsoleText(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console, &info)) return "";
  const DWORD cells = DWORD(info.dwSize.X) * DWORD(info.dwSize.Y);
  std::wstring text(cells, L' ');
  DWORD read = 0;
  if (!ReadConsoleOutputCharacterW(console, text.data(), cells, COORD{0, 0}, &read)) return "";
  text.resize(read);
  return platform::win32::Narrow(text);
}

TEST(QvschedExe, SaysItsVersionIntoTheConsoleOfItsStarter) {
  // As cmd.exe starts a program: the starter has a console, passes its
  // handles on and names none for the program. (Wine gives a window program
  // its starter's console by itself; Windows gives it none, and the program
  // joins the console on its own.)
  const bool made = AllocConsole();
  HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE || ConsoleText(console).empty()) {
    if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
    if (made) FreeConsole();
    // Wine started without a terminal may give the test no console to read.
    GTEST_SKIP() << "no console screen to read";
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  EXPECT_TRUE(RunToEnd(L"\"" + Widen(QVSCHED_PATH) + L"\" --version", startup, true));
  const std::string text = ConsoleText(console);
  CloseHandle(console);
  if (made) FreeConsole();
  EXPECT_NE(text.find("qvsched " QV_VERSION), std::string::npos) << text;
}

// The message box `process` shows, once it shows one within `limit`.
HWND MessageBoxOf(DWORD process, std::chrono::milliseconds limit) {
  struct Search {
    DWORD process;
    HWND found = nullptr;
  } search{process};
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!search.found && std::chrono::steady_clock::now() < end) {
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          auto* s = reinterpret_cast<Search*>(data);
          DWORD owner = 0;
          GetWindowThreadProcessId(window, &owner);
          wchar_t name[16] = {};
          GetClassNameW(window, name, 16);
          if (owner != s->process || std::wstring(name) != L"#32770" || !IsWindowVisible(window)) return TRUE;
          s->found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (!search.found) Sleep(100);
  }
  return search.found;
}

TEST(QvschedExe, ARefusalStartedFromTheDesktopIsShownInABox) {
  // Wine without a display makes no windows; scripts/windows-programs-test.sh
  // runs this case on one.
  HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (!probe) GTEST_SKIP() << "no windows can be made here";
  DestroyWindow(probe);
  // As the Start menu starts it: no console and no standard handles.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + Widen(QVSCHED_PATH) + L"\" --schedule";
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                             nullptr, &startup, &process))
      << GetLastError();
  const HWND box = MessageBoxOf(process.dwProcessId, std::chrono::seconds(30));
  std::string text;
  if (box) {
    wchar_t said[1024] = {};
    GetDlgItemTextW(box, 0xFFFF, said, 1024);  // the message box's text
    text = platform::win32::Narrow(said);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  }
  DWORD status = 99;
  if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 99);
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  ASSERT_TRUE(box) << "qvsched.exe ended without showing why";
  EXPECT_NE(text.find("qvsched: --schedule needs a file"), std::string::npos) << text;
  EXPECT_EQ(status, 2u);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The scheduler follows what it starts: the process's handle is kept, its
// end is seen by a look that never waits, with its exit code and run time.
TEST(ShellStart, AStartedProgramsEndIsSeenWithItsExitCode) {
  testing::TempDir dir;
  auto machine = platform::MakeSystemPlatform(platform::PlatformOptions{dir.path(), QVSCHED_PATH});
  ASSERT_GT(machine->ShellExecute("cmd.exe", "/c exit 3", dir.path()), 31u);
  const std::string id = machine->TakeStartedProcess();
  ASSERT_FALSE(id.empty());
  std::vector<platform::ProgramEnd> ends;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ends.empty() && std::chrono::steady_clock::now() < deadline) {
    ends = machine->TakeEndedPrograms();
    if (ends.empty()) Sleep(20);
  }
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].process_id, id);
  EXPECT_FALSE(ends[0].signaled);
  EXPECT_EQ(ends[0].code, 3);
  EXPECT_GE(ends[0].run_seconds, 0.0);
  EXPECT_TRUE(machine->TakeEndedPrograms().empty());  // reported once
}

}  // namespace
}  // namespace qv
