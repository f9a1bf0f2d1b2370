// The platform layer on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/platform.h"
#include "platform/profile_cache.h"
#include "platform/profile_rules.h"
#include "platform/posix/autostart.h"
#include "platform/posix/file_check.h"
#include "platform/posix/monitor_connection.h"
#include "platform/posix/profile_files.h"
#include "platform/posix/schedule_lock.h"
#include "platform/posix/session.h"
#include "platform/posix/shell_launch.h"
#include "platform/posix/sound.h"
#include "platform/posix/system_info.h"
#include "platform/posix/user_files.h"
#include "platform/posix/x_display.h"
#include "platform/wildcard.h"
#include "runtime/ascii.h"
#include "runtime/errors.h"

namespace qv::platform {
namespace {

// Builds a date serial from local time: the day from DateSerial plus the time of day as a fraction
// of 86400 seconds. For example, 12:00:00 gives 43200 / 86400 = 0.5, so day 45000 becomes 45000.5.
// The fraction is always added away from zero, so noon on day -2 gives -2.5.
DateValue LocalDateValue(time_t seconds) {
  struct tm tm;
  localtime_r(&seconds, &tm);
  DateValue day = DateSerial(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  DateValue time = (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) / 86400.0;
  return day >= 0 ? day + time : day - time;
}

class SystemClock : public Clock {
 public:
  // Whole seconds, as the platform's clock reports them.
  DateValue Now() override { return LocalDateValue(time(nullptr)); }

  // Returns false when `stop` is set before the wait starts or when the wait ends.
  bool WaitForNextSecond(const std::atomic<bool>& stop) override {
    if (stop) return false;
    // To just past the next whole second: a tick that wakes a little late
    // still sees the new second, never the old one. A relative sleep on the
    // real-time clock's reading follows the wall clock where that is shifted.
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // For example, a reading of 300,000,000 ns into the second gives a wait of 700,000,000 +
    // 20,000,000 = 720,000,000 ns, which ends 20 ms into the next second.
    struct timespec wait = {0, 1000000000L - now.tv_nsec + 20 * 1000 * 1000};
    // A reading under 20 ms into the second overflows the nanosecond field. For example, 5,000,000
    // gives 1,015,000,000, which is carried to 1 s and 15,000,000 ns.
    if (wait.tv_nsec >= 1000000000L) wait.tv_sec = 1, wait.tv_nsec -= 1000000000L;
    // A signal ends the sleep early; one that asked us to stop ends the wait.
    while (nanosleep(&wait, &wait) != 0 && !stop) {
    }
    return !stop;
  }
};

// Most calls are handed on to posix:: helpers. This object keeps the state that must outlive a
// single call: the options, the profile cache, the schedule locks it took, and the programs it
// started that it has not yet seen end.
class PosixPlatform : public Platform {
 public:
  explicit PosixPlatform(PlatformOptions options) : options_(std::move(options)) {}
  // Each handle in `locks_` was pushed by LockSchedule only when the lock was taken, so each is
  // released exactly once here.
  ~PosixPlatform() override {
    for (int lock : locks_) posix::ReleaseSchedule(lock);
  }
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  std::string ReadProfileFile(const Text& section, const Text& key, const Text& default_value,
                              size_t size, std::string_view path) override {
    return profiles_.Get(section, key, default_value, size, path);
  }

  int WritePrivateProfileString(const Text& section, const Text& key, const Text& value,
                                const Text& file) override {
    const int error = profiles_.Write(section, key, value, file.view());
    // A save may have put a new file in the schedule's place.
    posix::FollowLockedSchedules();
    // The write's own result is returned; following the locked schedules does not change it.
    return error;
  }
  void HoldProfile(const Text& file, bool hold) override { profiles_.Hold(file.view(), hold); }
  void BeginProfileBatch(const Text& file) override { profiles_.BeginBatch(file.view()); }
  int EndProfileBatch(const Text& file) override { return profiles_.EndBatch(file.view()); }

  // The folder is chosen from the option when it is set, then from a non-empty $WINDIR, then from
  // the configuration folder plus "/quorvex".
  std::string WindowsDirectory() override {
    std::string dir;
    if (options_.windows_dir) {
      dir = *options_.windows_dir;
    } else if (const char* w = getenv("WINDIR"); w && *w) {
      dir = w;
    } else {
      dir = posix::ConfigDirectory() + "/quorvex";
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
  }

  std::string ProgramPath() override {
    if (options_.program_path) return *options_.program_path;
    char buf[PATH_MAX];
    // readlink does not end the name with a NUL, so its length n builds the string. A failed
    // lookup falls back to the bare program name.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "qvsched";
    return std::string(buf, static_cast<size_t>(n));
  }

  std::string CurrentDirectory() override {
    char buf[PATH_MAX];
    // When getcwd fails, for example because the current folder was removed, "." is returned.
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
  }

  std::string ConfigDirectory() override { return posix::ConfigDirectory(); }
  std::string StateDirectory() override { return posix::StateDirectory(); }
  int ReadWholeFile(std::string_view path, std::string* text) override {
    return posix::ReadWholeFile(path, text);
  }
  int RenameFile(std::string_view from, std::string_view to) override { return posix::RenameFile(from, to); }
  bool CanCreateFiles(std::string_view folder) override { return posix::CanCreateFiles(folder); }
  int CreateFolder(std::string_view folder) override { return posix::CreateFolder(folder); }
  int ChangeDirectory(std::string_view folder) override { return posix::ChangeDirectory(folder); }
  int ReplaceFile(std::string_view path, std::string_view text) override {
    return posix::ReplaceFile(path, text);
  }
  int RemoveFile(std::string_view path) override { return posix::RemoveFile(path); }

  std::vector<std::string> FindFiles(std::string_view path_pattern, int attributes) override {
    if (path_pattern.find('\0') != std::string_view::npos) Raise(kErrBadFileName);
    size_t slash = path_pattern.find_last_of('/');
    std::string folder = slash == std::string_view::npos ? "."
                         : slash == 0                     ? "/"
                                                          : std::string(path_pattern.substr(0, slash));
    std::string_view last = slash == std::string_view::npos ? path_pattern : path_pattern.substr(slash + 1);
    const std::string pattern = last.empty() ? std::string("*") : std::string(last);

    std::vector<std::string> names;
    // stat follows links, so a link to a folder counts as a folder. A name whose stat fails counts
    // as a plain file. Names starting with a dot are kept only when kAttrHidden is asked for.
    auto consider = [&](const std::string& name) {
      if (name == "." || name == "..") return;
      if (!MatchFileName(pattern, name)) return;
      struct stat st;
      std::string full = posix::JoinPath(folder, name);
      bool directory = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      if (directory && !(attributes & kAttrDirectory)) return;
      if (name[0] == '.' && !(attributes & kAttrHidden)) return;
      names.push_back(name);
    };

    if (pattern.find_first_of("*?") == std::string::npos) {
      // A plain name: look it up directly before reading the whole folder.
      struct stat st;
      // lstat also finds a link whose target is missing. When the lookup fails, the folder is
      // still read in full, so MatchFileName still gets to judge every name in it.
      if (lstat(posix::JoinPath(folder, pattern).c_str(), &st) == 0) {
        consider(pattern);
        return names;
      }
    }
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
      // A missing folder, or a path part that is not a folder, yields an empty list; any other
      // failure is raised as the mapped error.
      if (errno == ENOENT || errno == ENOTDIR) return names;
      Raise(posix::ErrorFromErrno(errno));
    }
    while (struct dirent* e = readdir(dir)) consider(e->d_name);
    closedir(dir);
    // Sorting ignores letter case. The plain-name path above returns before this point, holding at
    // most one name.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return LessNoCase(a, b); });
    return names;
  }

  int AppendToFile(std::string_view path, std::string_view text) override {
    return posix::AppendToFile(path, text);
  }
  int AppendToFileDurably(std::string_view path, std::string_view text) override {
    return posix::AppendToFile(path, text, true);
  }

  FileCheck CheckFile(std::string_view path) override {
    // An empty name, or one holding NUL, is answered without touching the disk.
    if (path.empty() || path.find('\0') != std::string_view::npos)
      return UnusableFile("is not a valid file name", kErrBadFileName);
    return posix::CheckFile(std::string(path));
  }

  int RemoveStaleTemporaries(std::string_view file) override {
    // A name that cannot be a path removes nothing and reports 0.
    if (file.empty() || file.find('\0') != std::string_view::npos) return 0;
    return posix::RemoveStaleTemporaries(std::string(file));
  }

  std::unique_ptr<EditLock> LockScheduleForEditWithin(std::string_view schedule, int wait_ms) override {
    return posix::LockScheduleForEdit(schedule, wait_ms);
  }

  LockOutcome LockSchedule(std::string_view schedule) override {
    int handle = 0;
    LockOutcome outcome = posix::LockSchedule(schedule, &handle);
    // Only a lock that was actually taken is kept for the destructor to release.
    if (outcome.result == LockResult::kLocked) locks_.push_back(handle);
    return outcome;
  }

  bool DisplayAvailable() override { return posix::DisplayAvailable(); }
  WindowFrontEnd LoadWindowFrontEnd() override { return posix::LoadWindowFrontEnd(*this); }
  AutostartOutcome SetAutostart(bool on, const std::optional<std::string>& schedule) override {
    return posix::SetAutostart(*this, on, schedule);
  }
  bool AutostartIsOn() override { return posix::AutostartIsOn(*this); }
  void StopOnRequest(std::atomic<bool>& stop) override { posix::StopOnRequest(stop); }
  void ReloadOnRequest() override { posix::ReloadOnRequest(); }
  bool TakeReloadRequest() override { return posix::TakeReloadRequest(); }
  HelpPhrases DescribeForHelp() override { return posix::DescribeForHelp(); }

  std::optional<FileStatus> StatFile(std::string_view path) override {
    struct stat st;
    if (path.find('\0') != std::string_view::npos || stat(std::string(path).c_str(), &st) != 0)
      return std::nullopt;
    // Only whole seconds of the modification time are used; the nanoseconds are dropped. stat
    // follows links, so a link reports its target.
    return FileStatus{S_ISDIR(st.st_mode), static_cast<int64_t>(st.st_size),
                      LocalDateValue(st.st_mtim.tv_sec)};
  }

  FileStamp StampFile(std::string_view path) override {
    struct stat st;
    // The name is matched regardless of letter case. A folder, a failed stat, or a name holding
    // NUL gives an empty stamp.
    if (path.find('\0') != std::string_view::npos ||
        stat(posix::ResolveNoCase(std::string(path)).c_str(), &st) != 0 || S_ISDIR(st.st_mode))
      return {};
    // For example, 2 s and 500 ns gives 2,000,000,500.
    auto ns = [](const struct timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; };
    return FileStamp{true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                     static_cast<int64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
  }

  uint32_t ShellExecute(std::string_view file, std::string_view parameters,
                        std::string_view directory) override {
    pid_t pid = -1;
    // The mark is taken and cleared before the launch, so MarkNextStart applies to one start only,
    // whether or not that start succeeds.
    const std::string mark = std::exchange(start_mark_, {});
    const uint32_t result =
        posix::ShellOpen(file, parameters, directory, &opener_messages_, &pid, mark.empty() ? nullptr : mark.c_str());
    // Cleared first, so a launch that gives no process leaves nothing to take.
    started_.clear();
    if (pid > 0) {
      // Recorded with its launch time so that TakeEndedPrograms can reap it later and report its
      // end.
      children_.push_back({pid, posix::LaunchClockMs()});
      started_ = std::to_string(pid);
    }
    return result;
  }
  std::string TakeOpenerMessages() override { return std::exchange(opener_messages_, {}); }
  void MarkNextStart(std::string_view path) override { start_mark_ = path; }
  std::string TakeStartedProcess() override { return std::exchange(started_, {}); }
  std::vector<ProgramEnd> TakeEndedPrograms() override {
    std::vector<ProgramEnd> ended;
    // Each child that ReapProgram reports as ended is moved into the result and dropped from the
    // list. The others wait for a later call.
    std::erase_if(children_, [&](const Child& c) {
      std::optional<ProgramEnd> end = posix::ReapProgram(c.pid, c.started_ms);
      if (end) ended.push_back(std::move(*end));
      return end.has_value();
    });
    return ended;
  }

  // This machine keeps no regional settings of its own that the system
  // would follow: its locales describe other conventions.
  RegionalSettings UserRegionalSettings() override { return RegionalSettings::UnitedStates(); }

  std::unique_ptr<ReportFacts> MakeReportFacts() override { return posix::MakeReportFacts(*this); }
  MemoryStatus GetMemoryStatus() override { return posix::GetMemoryStatus(); }
  bool RunningUnderDebugger() override { return posix::RunningUnderDebugger(); }
  void BreakIntoDebugger() override { posix::BreakIntoDebugger(); }

  int SoundDevices() override {
    const std::optional<posix::SoundServer> server = posix::AskSoundServer();
    return server ? server->outputs : 0;
  }
  bool PlaySoundFile(std::string_view file) override { return posix::PlayWaveFile(file); }
  // Terminals on X name their own window in $WINDOWID (xterm, Konsole,
  // rxvt, kitty, Alacritty...); others leave it unset.
  uint64_t TerminalWindow() override {
    const char* id = getenv("WINDOWID");
    if (!id || !*id) return 0;
    char* end = nullptr;
    // Base 0 accepts decimal, "0x" hex and leading-zero octal: "0x3a00007" gives 60817415. Any
    // trailing characters, as in "123abc", give 0.
    const unsigned long long window = std::strtoull(id, &end, 0);
    return *end == '\0' ? window : 0;
  }
  bool ActivateWindow(uint64_t window) override { return posix::ActivateXWindow(window); }

  // An empty string means no private folder could be had; ListenForMonitor then reports the
  // reason.
  std::string MonitorAddress() override { return posix::MonitorSocketName(); }
  std::unique_ptr<MonitorConnection> ConnectMonitor(std::string_view address) override {
    return posix::ConnectMonitor(address);
  }
  std::string_view MonitorAddressKind() override { return "SOCKET"; }
  std::unique_ptr<MonitorListener> ListenForMonitor(std::string_view address, std::string* error) override {
    return posix::ListenForMonitor(address, error);
  }

 private:
  PlatformOptions options_;
  // The cache owns its store, which is created together with this platform.
  ProfileCache profiles_{std::make_unique<posix::PosixProfileStore>()};
  std::vector<int> locks_;  // the schedule locks this platform took (posix::LockSchedule's handles)
  std::string opener_messages_;  // what the last document's opener said
  std::string started_;          // the process id the last start gave, until taken
  std::string start_mark_;       // see MarkNextStart
  // Programs we started and have not seen end: ours to reap.
  struct Child {
    pid_t pid;
    int64_t started_ms;
  };
  // Filled by ShellExecute and drained by TakeEndedPrograms.
  std::vector<Child> children_;
};

}  // namespace

// Only a leading slash counts, so "" and "a/b" are not full paths.
bool IsFullPath(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::unique_ptr<Platform> MakeSystemPlatform(PlatformOptions options) {
  return std::make_unique<PosixPlatform>(std::move(options));
}

std::unique_ptr<Clock> MakeSystemClock() { return std::make_unique<SystemClock>(); }

}  // namespace qv::platform
