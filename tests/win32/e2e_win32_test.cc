// The real qvsched.exe, run headless on a schedule written by hand with an
// event due a few seconds ahead of the real clock: it starts a batch file
// once and records the start in the schedule. And it stops on Ctrl+Break.
// First: it includes the platform's headers and undoes their macros.
#include "platform/win32/win32_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "schedule/schedule_location.h"
#include "test_support.h"

namespace qv {
namespace {

using qv::testing::ReadFile;
using qv::testing::TempDir;
using qv::testing::WriteFile;
namespace fs = std::filesystem;
using platform::win32::Widen;

std::string Format(const char* pattern, int a, int b, int c) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, a, b, c);
  return text;
}

SYSTEMTIME LocalTimeIn(int seconds) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER t{{now.dwLowDateTime, now.dwHighDateTime}};
  t.QuadPart += static_cast<ULONGLONG>(seconds) * 10000000;
  const FILETIME later{t.LowPart, t.HighPart};
  SYSTEMTIME universal, local;
  FileTimeToSystemTime(&later, &universal);
  SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local);
  return local;
}

// Ctrl+Break reaches the processes that share a console: a test run
// without one (its output in a pipe) makes one, keeping its standard handles.
void EnsureConsole() {
  const HANDLE handles[] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                            GetStdHandle(STD_ERROR_HANDLE)};
  if (!AllocConsole()) return;  // there is one already
  SetStdHandle(STD_INPUT_HANDLE, handles[0]);
  SetStdHandle(STD_OUTPUT_HANDLE, handles[1]);
  SetStdHandle(STD_ERROR_HANDLE, handles[2]);
}

// qvsched.exe in `dir`, headless, its output in files there, in a process
// group of its own so that Ctrl+Break reaches it alone.
// `arguments` follow --headless; it starts in `dir` unless `cwd` is given.
PROCESS_INFORMATION StartScheduler(const TempDir& dir, const std::string& tag,
                                   const std::wstring& arguments = L"", const std::string& cwd = "") {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  auto create = [&](const std::string& path) {
    return CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  platform::win32::Handle out(create(dir / ("stdout" + tag + ".txt")));
  platform::win32::Handle err(create(dir / ("stderr" + tag + ".txt")));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out.get();
  startup.hStdError = err.get();
  std::wstring command = L"\"" + Widen(dir / "qvsched.exe") + L"\" --headless " + arguments;
  SetEnvironmentVariableW(L"WINDIR", Widen(dir / "windows").c_str());
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                      CREATE_NEW_PROCESS_GROUP, nullptr, Widen(cwd.empty() ? dir.path() : cwd).c_str(),
                                      &startup, &process);
  SetEnvironmentVariableW(L"WINDIR", nullptr);
  EXPECT_TRUE(started) << GetLastError();
  return process;
}

// The exit status once the process has ended within `limit`, else nothing.
std::optional<DWORD> WaitForExit(const PROCESS_INFORMATION& process, std::chrono::milliseconds limit) {
  if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0)
    return std::nullopt;
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  return status;
}

void Close(PROCESS_INFORMATION& process) {
  if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 99);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

bool WaitFor(const std::string& path, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    std::error_code ec;
    if (fs::exists(path, ec) && fs::file_size(path, ec) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(EndToEndWin32, HeadlessSchedulerStartsABatchFileOnceAndRecordsIt) {
  const SYSTEMTIME due = LocalTimeIn(6);
  if (due.wHour == 0 && due.wMinute == 0) GTEST_SKIP() << "too close to midnight for a daily event";
  TempDir dir;
  fs::create_directories(dir / "windows");
  fs::copy_file(QVSCHED_PATH, dir / "qvsched.exe");
  const std::string marker = dir / "marker.txt";
  WriteFile(dir / "job.cmd", "@echo %*>>\"" + marker + "\"\r\n@cd>>\"" + marker + "\"\r\n");
  const std::string start_time = Format("%02d:%02d:%02d", due.wHour, due.wMinute, due.wSecond);
  WriteFile(dir / "qvsched.ini",
            "[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=Daily run job\r\n"
            "[Event1]\r\nProgram=" + (dir / "job.cmd") + "\r\nCommandLine=START(A.MIS) CLOSE\r\n"
            "Frequency=DAILY\r\nStartTime=" + start_time + "\r\nStartDate=" +
            Format("%d/%d/%d", due.wMonth, due.wDay, due.wYear) + "\r\nLastRun=0\r\n");

  PROCESS_INFORMATION scheduler = StartScheduler(dir, "");
  ASSERT_TRUE(WaitFor(marker, std::chrono::seconds(30))) << ReadFile(dir / "stderr.txt");

  // A second scheduler on the same file refuses to run.
  PROCESS_INFORMATION second = StartScheduler(dir, "2");
  EXPECT_EQ(WaitForExit(second, std::chrono::seconds(30)), std::optional<DWORD>(1));
  Close(second);
  EXPECT_NE(ReadFile(dir / "stderr2.txt").find("already running"), std::string::npos);

  // Long enough for a second start within the event's two-second window.
  std::this_thread::sleep_for(std::chrono::seconds(4));
  Close(scheduler);

  EXPECT_EQ(ReadFile(marker), "START(A.MIS) CLOSE\r\n" + dir.path() + "\r\n");
  const std::string ini = ReadFile(dir / "qvsched.ini");
  EXPECT_NE(ini.find("LastRun=" + Format("%02d/%02d/%04d", due.wMonth, due.wDay, due.wYear)), std::string::npos) << ini;
  EXPECT_NE(ini.find("Event1=Daily at "), std::string::npos) << ini;
  EXPECT_NE(ini.find("START(A.MIS) CLOSE. Last run on "), std::string::npos) << ini;
  EXPECT_NE(ReadFile(dir / "stdout.txt").find("Event1 started: " + (dir / "job.cmd")), std::string::npos)
      << ReadFile(dir / "stdout.txt");
  EXPECT_NE(ReadFile(dir / "stderr.txt").find("running headless"), std::string::npos);
}

// A daily event starting `program` at `due`, the only one of the schedule.
std::string DailySchedule(const std::string& program, const SYSTEMTIME& due) {
  return "[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=Daily run job\r\n"
         "[Event1]\r\nProgram=" + program + "\r\nCommandLine=X\r\nFrequency=DAILY\r\nStartTime=" +
         Format("%02d:%02d:%02d", due.wHour, due.wMinute, due.wSecond) + "\r\nStartDate=" +
         Format("%d/%d/%d", due.wMonth, due.wDay, due.wYear) + "\r\nLastRun=0\r\n";
}

TEST(ScheduleLocationWin32, EitherSeparatorSplitsTheFolderOff) {
  const struct {
    const char* file;
    const char* folder;
  } rows[] = {{"C:/x/s.ini", "C:/x"},   {"C:\\x\\s.ini", "C:\\x"}, {"C:/x\\s.ini", "C:/x"},
              {"C:/s.ini", "C:/"},      {"C:\\s.ini", "C:\\"},     {"\\\\srv\\share/s.ini", "\\\\srv\\share"},
              {"s.ini", "."}};
  for (const auto& row : rows) EXPECT_EQ(ScheduleFolderOf(row.file), row.folder) << row.file;
}

// --schedule with "/" or "\\" between the folders names the same folder: the
// relative program is found there and runs there, wherever the scheduler
// was started from.
TEST(EndToEndWin32, EitherSeparatorInTheScheduleNamesItsFolder) {
  const SYSTEMTIME due = LocalTimeIn(5);
  if (due.wHour == 0 && due.wMinute == 0) GTEST_SKIP() << "too close to midnight for a daily event";
  TempDir dir;
  fs::create_directories(dir / "windows");
  fs::copy_file(QVSCHED_PATH, dir / "qvsched.exe");
  struct Case {
    const char* name;
    char separator;
  } cases[] = {{"slash", '/'}, {"backslash", '\\'}};
  std::vector<PROCESS_INFORMATION> started;
  for (const Case& c : cases) {
    const std::string folder = dir / c.name;
    fs::create_directories(folder);
    WriteFile(folder + "\\job.cmd", "@cd>\"" + folder + "\\marker.txt\"\r\n");
    WriteFile(folder + "\\s.ini", DailySchedule("job.cmd", due));
    std::string named = folder + "\\s.ini";
    std::replace(named.begin(), named.end(), '\\', c.separator);
    // Started in the program's folder, where no job.cmd is.
    started.push_back(StartScheduler(dir, c.name, L"--schedule \"" + Widen(named) + L"\"", dir.path()));
  }
  for (size_t i = 0; i < started.size(); ++i) {
    const std::string folder = dir / cases[i].name;
    EXPECT_TRUE(WaitFor(folder + "\\marker.txt", std::chrono::seconds(30)))
        << cases[i].name << ": " << ReadFile(dir / ("stderr" + std::string(cases[i].name) + ".txt"));
    EXPECT_EQ(ReadFile(folder + "\\marker.txt"), folder + "\r\n") << cases[i].name;
    EXPECT_NE(ReadFile(dir / ("stderr" + std::string(cases[i].name) + ".txt"))
                  .find("running headless on " + folder + "\\s.ini"),
              std::string::npos)
        << cases[i].name << ": the file is named one way";
    Close(started[i]);
  }
}

TEST(EndToEndWin32, CtrlBreakStopsTheHeadlessSchedulerCleanly) {
  TempDir dir;
  fs::create_directories(dir / "windows");
  fs::copy_file(QVSCHED_PATH, dir / "qvsched.exe");
  WriteFile(dir / "qvsched.ini", "[Globals]\r\nMaxEventID=0\r\n");
  EnsureConsole();
  PROCESS_INFORMATION scheduler = StartScheduler(dir, "");
  ASSERT_TRUE(WaitFor(dir / "stderr.txt", std::chrono::seconds(30)));
  if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, scheduler.dwProcessId)) {
    const DWORD error = GetLastError();
    Close(scheduler);
    // Wine without a terminal has no console to carry the event.
    GTEST_SKIP() << "no console to send Ctrl+Break through (error " << error << ")";
  }
  EXPECT_EQ(WaitForExit(scheduler, std::chrono::seconds(10)), std::optional<DWORD>(0))
      << "Ctrl+Break did not stop the scheduler";
  Close(scheduler);
}

}  // namespace
}  // namespace qv
