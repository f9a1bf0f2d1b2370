// The platform layer on Windows, through the wide-character API.
#include "platform/win32/win32_support.h"

#include <objbase.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>

#include "platform/platform.h"
#include "platform/profile_cache.h"
#include "platform/profile_rules.h"
#include "platform/wildcard.h"
#include "platform/win32/autostart.h"
#include "platform/win32/monitor_pipe.h"
#include "platform/win32/profile_files.h"
#include "platform/win32/regional_locale.h"
#include "platform/win32/session.h"
#include "platform/win32/sound.h"
#include "platform/win32/system_info.h"
#include "platform/win32/user_files.h"
#include "runtime/ascii.h"
#include "runtime/errors.h"

namespace qv::platform {
namespace {

using win32::Narrow;
using win32::WidePath;

// Drops trailing backslashes and slashes but keeps a root: a lone "\" (size 1) and a drive root
// such as "C:\" (size 3 with ':' second) stop the loop. "C:\Windows\\" becomes "C:\Windows", and
// "C:\\" becomes "C:\".
std::string WithoutTrailingSeparators(std::string dir) {
  while (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/') &&
         !(dir.size() == 3 && dir[1] == ':'))
    dir.pop_back();
  return dir;
}

// The text of an environment variable, nothing when it is not set or empty.
std::optional<std::string> Environment(const wchar_t* name) {
  // 32768 wide characters holds any environment value. GetEnvironmentVariableW returns 0 for a
  // variable that is unset or empty, and the needed size when the buffer is too small, so both
  // cases give nothing.
  wchar_t buffer[32768];
  const DWORD n = GetEnvironmentVariableW(name, buffer, static_cast<DWORD>(std::size(buffer)));
  if (n == 0 || n >= std::size(buffer)) return std::nullopt;
  return Narrow(std::wstring_view(buffer, n));
}

// Clock on the machine's local time, read through GetLocalTime.
class SystemClock : public Clock {
 public:
  // Whole seconds, as the platform's clock reports them.
  DateValue Now() override {
    SYSTEMTIME now;
    GetLocalTime(&now);
    // Cleared so that two calls within the same second give equal values.
    now.wMilliseconds = 0;
    return win32::DateValueOf(now);
  }

  bool WaitForNextSecond(const std::atomic<bool>& stop) override {
    // To just past the next whole second, in steps short enough that a stop
    // request (Ctrl+C arrives on a thread of its own) ends the wait at once.
    SYSTEMTIME now;
    GetLocalTime(&now);
    // Measured on the steady clock, so a change of the wall clock cannot stretch the wait. At
    // 12:00:00.930 the target is 1000 - 930 + 20 = 90 ms ahead, about 12:00:01.020, just past the
    // turn of the second.
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(1000 - now.wMilliseconds + 20);
    while (!stop) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            until - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) return true;
      // At most 50 ms per sleep, so a stop is seen within about that time. The method returns true
      // when the target is reached and false when stopped.
      Sleep(static_cast<DWORD>(std::min<long long>(left, 50)));
    }
    return false;
  }
};

// False when the attributes cannot be read, as for a missing or malformed path.
bool IsFolder(std::string_view path) {
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Whether the attributes of a found name pass the search's attribute mask.
bool PassesMask(DWORD attributes, int mask) {
  // A directory, hidden or system name is dropped unless the mask has the matching bit; a hidden
  // directory needs both bits. A plain file always passes.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(mask & kAttrDirectory)) return false;
  if ((attributes & FILE_ATTRIBUTE_HIDDEN) && !(mask & kAttrHidden)) return false;
  if ((attributes & FILE_ATTRIBUTE_SYSTEM) && !(mask & kAttrSystem)) return false;
  return true;
}

// Most methods forward to the win32 functions. The state kept here is the profile cache, the
// schedule-lock mutexes, the id of the last started process and the started processes not yet seen
// to end.
class Win32Platform : public Platform {
 public:
  explicit Win32Platform(PlatformOptions options) : options_(std::move(options)) {}
  // Closing the mutex handles ends the schedule locks. Closing the child handles only stops
  // following those processes; it does not end them.
  ~Win32Platform() override {
    for (HANDLE lock : locks_) CloseHandle(lock);
    for (const Child& c : children_) CloseHandle(c.process);
  }
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  // Profile reads and writes go through the cache, so held files and batches are served from it.
  std::string ReadProfileFile(const Text& section, const Text& key, const Text& default_value,
                              size_t size, std::string_view path) override {
    return profiles_.Get(section, key, default_value, size, path);
  }
  int WritePrivateProfileString(const Text& section, const Text& key, const Text& value,
                                const Text& file) override {
    return profiles_.Write(section, key, value, file.view());
  }
  void HoldProfile(const Text& file, bool hold) override { profiles_.Hold(file.view(), hold); }
  void BeginProfileBatch(const Text& file) override { profiles_.BeginBatch(file.view()); }
  int EndProfileBatch(const Text& file) override { return profiles_.EndBatch(file.view()); }

  std::string WindowsDirectory() override {
    // Order of sources: the option, then %WINDIR%, then GetWindowsDirectoryW, then a fixed
    // fallback.
    if (options_.windows_dir) return WithoutTrailingSeparators(*options_.windows_dir);
    if (auto dir = Environment(L"WINDIR")) return WithoutTrailingSeparators(*dir);
    wchar_t buffer[MAX_PATH];
    const UINT n = GetWindowsDirectoryW(buffer, MAX_PATH);
    // GetWindowsDirectoryW returns 0 on failure and the needed size when MAX_PATH is too short;
    // both give the fallback.
    return n && n < MAX_PATH ? WithoutTrailingSeparators(Narrow(std::wstring_view(buffer, n)))
                             : std::string("C:\\Windows");
  }

  std::string ProgramPath() override {
    if (options_.program_path) return *options_.program_path;
    // GetModuleFileNameW truncates and returns the buffer size when the path does not fit, so n
    // equal to the size means double and retry (260, 520, ...). A return of 0 gives the fixed
    // name.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (n == 0) return "qvsched.exe";
      if (n < buffer.size()) return Narrow(std::wstring_view(buffer.data(), n));
      buffer.resize(buffer.size() * 2);
    }
  }

  std::string CurrentDirectory() override {
    // With no buffer, the call returns the size needed including the terminator. The second call
    // returns the length without it, so success means got < n. If the directory grew between the
    // two calls, got >= n and "." is returned.
    const DWORD n = GetCurrentDirectoryW(0, nullptr);
    std::wstring buffer(n, L'\0');
    const DWORD got = GetCurrentDirectoryW(n, buffer.data());
    return got && got < n ? Narrow(std::wstring_view(buffer.data(), got)) : std::string(".");
  }

  std::string ConfigDirectory() override { return win32::ConfigDirectory(); }
  std::string StateDirectory() override { return win32::StateDirectory(); }
  int ReadWholeFile(std::string_view path, std::string* text) override {
    return win32::ReadWholeFile(path, text);
  }
  int RenameFile(std::string_view from, std::string_view to) override { return win32::RenameFile(from, to); }
  bool CanCreateFiles(std::string_view folder) override { return win32::CanCreateFiles(folder); }
  int CreateFolder(std::string_view folder) override { return win32::CreateFolder(folder); }
  int ChangeDirectory(std::string_view folder) override { return win32::ChangeDirectory(folder); }
  int ReplaceFile(std::string_view path, std::string_view text) override {
    return win32::ReplaceWholeFile(path, text);
  }
  int RemoveFile(std::string_view path) override { return win32::RemoveFile(path); }
  int AppendToFile(std::string_view path, std::string_view text) override {
    return win32::AppendToFile(path, text);
  }
  int AppendToFileDurably(std::string_view path, std::string_view text) override {
    return win32::AppendToFile(path, text, true);
  }
  FileCheck CheckFile(std::string_view path) override { return win32::CheckFile(path); }
  std::optional<FileStatus> StatFile(std::string_view path) override { return win32::StatFile(path); }
  FileStamp StampFile(std::string_view path) override { return win32::StampFile(path); }

  int RemoveStaleTemporaries(std::string_view file) override {
    return win32::RemoveStaleTemporaries(std::string(file));
  }

  std::vector<std::string> FindFiles(std::string_view path_pattern, int attributes) override {
    // The wide path would end at the NUL, searching a different name, so the pattern is refused.
    if (path_pattern.find('\0') != std::string_view::npos) Raise(kErrBadFileName);
    // Splits after the last '\', '/' or ':'. "C:\logs\*.txt" gives folder "C:\logs\" and pattern
    // "*.txt". "C:*.txt" gives "C:" and "*.txt". "logs\" gives pattern "*". With no separator, the
    // current folder is searched.
    const size_t cut = path_pattern.find_last_of("\\/:");
    const std::string folder(cut == std::string_view::npos ? std::string_view() : path_pattern.substr(0, cut + 1));
    const std::string_view last = cut == std::string_view::npos ? path_pattern : path_pattern.substr(cut + 1);
    const std::string pattern = last.empty() ? std::string("*") : std::string(last);

    // Every name is matched by our own rules: the platform's own matching
    // also matches the short 8.3 names, which no user sees.
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    // Lists every name in the folder and filters afterwards. FindExInfoBasic leaves the short name
    // unfilled.
    HANDLE search = FindFirstFileExW(WidePath(folder + "*").c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
    // A missing folder, a non-folder or an invalid name gives an empty list rather than an error;
    // any other failure raises.
    if (search == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
          error == ERROR_NO_MORE_FILES || error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME)
        return names;
      Raise(win32::ErrorFromWin32(error));
    }
    do {
      const std::string name = Narrow(found.cFileName);
      if (name == "." || name == "..") continue;
      if (PassesMask(found.dwFileAttributes, attributes) && MatchFileName(pattern, name))
        names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // Sorted without regard to case, so the result does not follow the volume's enumeration order.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return LessNoCase(a, b); });
    return names;
  }

  uint32_t ShellExecute(std::string_view file, std::string_view parameters,
                        std::string_view directory) override {
    // An empty file name, or a NUL in any argument, is answered as a missing file before the shell
    // is called.
    if (file.empty() || file.find('\0') != std::string_view::npos ||
        parameters.find('\0') != std::string_view::npos || directory.find('\0') != std::string_view::npos)
      return kShellFileNotFound;
    // The shell's answers for a missing folder vary (Wine says "file not
    // found"); the contract's is "path not found", for the file's folder and
    // for the working folder alike.
    const bool file_folder_missing = win32::FolderOf(file) != "." && !IsFolder(win32::FolderOf(file));
    if (file_folder_missing || (!directory.empty() && !IsFolder(directory))) return kShellPathNotFound;
    // The shell may hand a document to a handler that needs COM on this thread.
    static thread_local const HRESULT com =
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    (void)com;
    const std::wstring wide_file = WidePath(file);
    const std::wstring wide_parameters = win32::Widen(parameters);
    const std::wstring wide_directory = WidePath(directory);
    // The extended call keeps a handle of the started process, so its end
    // can be seen (TakeEndedPrograms); a document handed to an application
    // that was already running gives none, and is not followed.
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    // NOCLOSEPROCESS makes the shell return the process handle; FLAG_NO_UI keeps it from showing
    // error dialogs.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = wide_file.c_str();
    info.lpParameters = wide_parameters.empty() ? nullptr : wide_parameters.c_str();
    info.lpDirectory = wide_directory.empty() ? nullptr : wide_directory.c_str();
    info.nShow = SW_SHOWNORMAL;
    // Cleared first, so a failed or followed-less start leaves no id to take.
    started_.clear();
    if (!::ShellExecuteExW(&info)) {
      // The shell's own code where it gives one (32 and below), else the
      // system's error in its terms.
      const INT_PTR code = reinterpret_cast<INT_PTR>(info.hInstApp);
      // Shell codes from 1 to 32 pass through unchanged. Other failures are mapped from the system
      // error, and any unlisted error becomes "out of resources".
      if (code > 0 && code <= 32) return static_cast<uint32_t>(code);
      switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND: return kShellFileNotFound;
        case ERROR_PATH_NOT_FOUND: return kShellPathNotFound;
        case ERROR_ACCESS_DENIED: return kShellAccessDenied;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return kShellOutOfMemory;
        case ERROR_BAD_FORMAT:
        case ERROR_BAD_EXE_FORMAT: return kShellBadFormat;
        case ERROR_NO_ASSOCIATION: return kShellNoAssociation;
        default: return kShellOutOfResources;
      }
    }
    if (info.hProcess) {
      // The id is kept as text, with the tick count at start; the handle stays open in children_
      // until the end is seen.
      started_ = std::to_string(GetProcessId(info.hProcess));
      children_.push_back({info.hProcess, started_, GetTickCount64()});
    }
    return kShellStarted;
  }
  // Hands over the id and empties it, so a second call gives an empty string.
  std::string TakeStartedProcess() override { return std::exchange(started_, {}); }
  std::vector<ProgramEnd> TakeEndedPrograms() override {
    std::vector<ProgramEnd> ended;
    // Polls each child with a zero wait. Ended ones are reported, their handles are closed and
    // they are removed; running ones stay. A failed exit-code read reports -1, and 2500 ms of
    // ticks gives run_seconds 2.5.
    std::erase_if(children_, [&](const Child& c) {
      if (WaitForSingleObject(c.process, 0) != WAIT_OBJECT_0) return false;
      DWORD code = 0;
      ProgramEnd end;
      end.process_id = c.id;
      end.code = GetExitCodeProcess(c.process, &code) ? static_cast<int>(code) : -1;
      end.run_seconds = static_cast<double>(GetTickCount64() - c.started_ms) / 1000.0;
      ended.push_back(std::move(end));
      CloseHandle(c.process);
      return true;
    });
    return ended;
  }

  std::unique_ptr<EditLock> LockScheduleForEditWithin(std::string_view schedule, int wait_ms) override {
    return win32::LockScheduleForEdit(schedule, wait_ms);
  }

  LockOutcome LockSchedule(std::string_view schedule) override {
    HANDLE lock = nullptr;
    LockOutcome outcome = win32::LockSchedule(schedule, &lock);
    // Any handle returned is kept whatever the outcome, so the lock lasts until the platform is
    // destroyed.
    if (lock) locks_.push_back(lock);
    return outcome;
  }

  bool DisplayAvailable() override { return win32::DisplayAvailable(); }
  WindowFrontEnd LoadWindowFrontEnd() override { return win32::LoadWindowFrontEnd(*this); }
  AutostartOutcome SetAutostart(bool on, const std::optional<std::string>& schedule) override {
    return win32::SetAutostart(*this, on, schedule);
  }
  bool AutostartIsOn() override { return win32::AutostartIsOn(*this); }
  void StopOnRequest(std::atomic<bool>& stop) override { win32::StopOnRequest(stop); }
  HelpPhrases DescribeForHelp() override { return win32::DescribeForHelp(); }

  RegionalSettings UserRegionalSettings() override { return win32::UserLocaleSettings(); }

  std::unique_ptr<ReportFacts> MakeReportFacts() override { return win32::MakeReportFacts(*this); }
  MemoryStatus GetMemoryStatus() override { return win32::GetMemoryStatus(); }
  bool RunningUnderDebugger() override { return win32::RunningUnderDebugger(); }
  void BreakIntoDebugger() override { win32::BreakIntoDebugger(); }

  int SoundDevices() override { return win32::SoundDevices(); }
  bool PlaySoundFile(std::string_view file) override { return win32::PlaySoundFile(file); }
  uint64_t TerminalWindow() override { return win32::TerminalWindow(); }
  bool ActivateWindow(uint64_t window) override { return win32::ActivateWindow(window); }

  std::string MonitorAddress() override { return win32::MonitorPipeName(); }
  std::unique_ptr<MonitorConnection> ConnectMonitor(std::string_view address) override {
    return win32::ConnectMonitor(address);
  }
  std::string_view MonitorAddressKind() override { return "PIPE"; }
  std::unique_ptr<MonitorListener> ListenForMonitor(std::string_view address, std::string* error) override {
    return win32::ListenForMonitor(address, error);
  }

 private:
  PlatformOptions options_;
  // The cache owns the Windows store it reads and writes through.
  ProfileCache profiles_{std::make_unique<win32::Win32ProfileStore>()};
  std::vector<HANDLE> locks_;  // a lock lasts as long as its mutex handle
  std::string started_;  // the process id the last start gave, until taken
  // Processes we started and have not seen end, with their handles.
  struct Child {
    HANDLE process;
    std::string id;
    ULONGLONG started_ms;
  };
  std::vector<Child> children_;
};

}  // namespace

// A leading '\' or '/' counts, as in "\\server\share" or "\dir". So does a drive letter and colon,
// with or without a separator after them, so "c:x" is full.
bool IsFullPath(std::string_view path) {
  if (!path.empty() && (path.front() == '\\' || path.front() == '/')) return true;
  return path.size() >= 2 && path[1] == ':' && AsciiUpper(path[0]) >= 'A' && AsciiUpper(path[0]) <= 'Z';
}

// The platform object owns the lock and process handles it gathers, so it should live as long as
// they are needed.
std::unique_ptr<Platform> MakeSystemPlatform(PlatformOptions options) {
  return std::make_unique<Win32Platform>(std::move(options));
}

std::unique_ptr<Clock> MakeSystemClock() { return std::make_unique<SystemClock>(); }

}  // namespace qv::platform
