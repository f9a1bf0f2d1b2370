// An in-memory platform for tests: files and folders in a map, profile files
// read and written through the same engine and rules as every backend, a
// clock the test moves, recorded program starts with answers the test
// chooses, the schedule lock, and a trace monitor inside the process.
//
// It keeps the platform's contract (the contract test suite runs against it
// as against every backend) without touching the disk, so a test sees at a
// glance what a procedure wrote, and a fault is one assignment away. Paths
// use the platform's separator below Root(); names match exactly, except
// that a profile file missing under the name asked for is found under a
// name differing only in letter case, as on the real platforms.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_monitor.h"
#include "platform/platform.h"

namespace qv::platform {

// A system report's facts that the test fills in; all empty at first.
struct FakeReportFacts : ReportFacts {
  std::optional<MemoryFacts> memory;
  std::optional<int> processor_type, processor_count;
  std::optional<OsVersion> version;
  std::optional<bool> previous_instance;
  std::string drives;
  std::vector<std::string> mounts;
  std::string display_driver_version;

  std::optional<MemoryFacts> Memory() override { return memory; }
  std::optional<int> ProcessorType() override { return processor_type; }
  std::optional<int> ProcessorCount() override { return processor_count; }
  std::optional<OsVersion> Version() override { return version; }
  bool MousePresent() override { return false; }
  bool DebugSystem() override { return false; }
  std::optional<bool> PreviousInstance() override { return previous_instance; }
  std::string LogicalDriveStrings() override { return drives; }
  int GetDriveType(std::string_view) override { return kDriveUnknown; }
  std::optional<int64_t> FreeBytes(std::string_view) override { return std::nullopt; }
  std::vector<std::string> MountedFileSystems() override { return mounts; }
  std::string DisplayDriverVersion() override { return display_driver_version; }
  int WaveOutDevices() override { return 0; }
  std::optional<WaveCaps> WaveOutCaps() override { return std::nullopt; }
  std::optional<std::array<int16_t, 4>> FileVersion(std::string_view) override { return std::nullopt; }
};

class FakePlatform : public Platform {
 public:
  // One program start as it was asked for.
  struct Start {
    std::string file, parameters, directory;
  };

  // An empty machine: Root(), its folders "windows" and "program", the
  // program "program/qvsched" (no file), and the current directory Root().
  FakePlatform();
  ~FakePlatform() override;
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  // Another process on the same machine: it sees the same files and
  // folders and competes for the same locks, but has a clock, starts and
  // settings of its own.
  std::unique_ptr<FakePlatform> AnotherProcess();

  // The folder everything lies below, and a path in it ("a", "b" gives
  // Root() + separator + "a" + separator + "b").
  static std::string Root();
  static std::string Path(std::initializer_list<std::string_view> parts);

  // ---- What a test sets up and looks at ------------------------------------

  // Files as they stand; a write replaces the content at once.
  void SetFile(const std::string& path, std::string content);
  std::optional<std::string> File(const std::string& path) const;
  // A read-only file (or folder: no files may be created in it).
  void SetReadOnly(const std::string& path, bool read_only = true);
  // A file or folder that belongs to the user `owner` ("" for ours): it is
  // open to that user (see FileCheck), and the log is not appended to it.
  void SetOwner(const std::string& path, std::string owner);
  bool HasFolder(const std::string& path) const;

  FakeClock clock;
  // This process's id, told to another that finds its schedule locked.
  long process_id = 0;
  std::vector<Start> starts;
  // The answer of each program start; by default kShellStarted for a file
  // that exists, else the shell's code for what is missing.
  std::function<uint32_t(const Start&)> start_result;
  // What the desktop's opener says at the next start (TakeOpenerMessages).
  std::string opener_says;

  std::string windows_directory = Path({"windows"});
  std::string program_path = Path({"program", "qvsched"});
  std::string config_directory = Path({"config"});
  std::string state_directory = Path({"state"});
  RegionalSettings regional = RegionalSettings::UnitedStates();
  FakeReportFacts report_facts;
  MemoryStatus memory;
  bool under_debugger = false;
  int debugger_breaks = 0;
  // The session: whether a display exists, the window front-end's entry
  // (none: LoadWindowFrontEnd says it cannot be had), the start at login
  // (the command it would run, nothing when off), and the flag the last
  // StopOnRequest named, which RequestStop sets.
  bool display = false;
  WindowEntry window_entry = nullptr;
  std::optional<std::string> autostart;
  void RequestStop() {
    if (stop_on_request_) *stop_on_request_ = true;
  }
  // A request to load the schedule again, as SIGHUP makes one; taken by
  // TakeReloadRequest.
  bool reload_requested = false;
  // Whether a writer of any process holds the edit lock of `schedule` now.
  bool EditLocked(std::string_view schedule) const;


  // The error sound and the monitor's window: the devices SoundDevices
  // counts, whether a player is at hand, the files PlaySoundFile was given,
  // this process's terminal window, and the windows ActivateWindow was asked
  // to bring to the front.
  int sound_devices = 0;
  bool sound_player = true;
  std::vector<std::string> played;
  uint64_t terminal_window = 0;
  std::vector<uint64_t> activated;

  // The trace monitor this process finds ("" = none); a FakeMonitor or
  // ListenForMonitor puts one at an address. Another process of the machine looks at the
  // address this one had when it was made.
  std::string monitor_address;
  // The lines typed at the keyboard of a monitor this process listens as
  // (ListenForMonitor, run with the keyboard); its run takes them in turn.
  std::deque<std::string> monitor_keyboard;

  // ---- Platform ---------------------------------------------------------------

  std::string ReadProfileFile(const Text& section, const Text& key, const Text& default_value,
                              size_t size, std::string_view path) override;
  int WritePrivateProfileString(const Text& section, const Text& key, const Text& value,
                                const Text& file) override;

  std::string WindowsDirectory() override { return windows_directory; }
  std::string ProgramPath() override { return program_path; }
  std::string CurrentDirectory() override { return current_directory_; }
  std::string ConfigDirectory() override { return config_directory; }
  std::string StateDirectory() override { return state_directory; }
  bool CanCreateFiles(std::string_view folder) override;
  int CreateFolder(std::string_view folder) override;
  int ChangeDirectory(std::string_view folder) override;

  std::vector<std::string> FindFiles(std::string_view path_pattern, int attributes) override;
  int AppendToFile(std::string_view path, std::string_view text) override;
  int ReadWholeFile(std::string_view path, std::string* text) override;
  int RenameFile(std::string_view from, std::string_view to) override;
  std::optional<FileStatus> StatFile(std::string_view path) override;
  FileStamp StampFile(std::string_view path) override;
  int ReplaceFile(std::string_view path, std::string_view text) override;
  int RemoveFile(std::string_view path) override;
  FileCheck CheckFile(std::string_view path) override;
  int RemoveStaleTemporaries(std::string_view) override { return 0; }

  uint32_t ShellExecute(std::string_view file, std::string_view parameters,
                        std::string_view directory) override;
  std::string TakeOpenerMessages() override;

  LockOutcome LockSchedule(std::string_view schedule) override;
  std::unique_ptr<EditLock> LockScheduleForEditWithin(std::string_view schedule, int wait_ms) override;

  bool DisplayAvailable() override { return display; }
  WindowFrontEnd LoadWindowFrontEnd() override;
  AutostartOutcome SetAutostart(bool on, const std::optional<std::string>& schedule) override;
  bool AutostartIsOn() override { return autostart.has_value(); }
  void StopOnRequest(std::atomic<bool>& stop) override { stop_on_request_ = &stop; }
  bool TakeReloadRequest() override { return std::exchange(reload_requested, false); }
  HelpPhrases DescribeForHelp() override;

  RegionalSettings UserRegionalSettings() override { return regional; }
  std::unique_ptr<ReportFacts> MakeReportFacts() override;
  MemoryStatus GetMemoryStatus() override { return memory; }
  bool RunningUnderDebugger() override { return under_debugger; }
  void BreakIntoDebugger() override {
    if (under_debugger) ++debugger_breaks;
  }

  int SoundDevices() override { return sound_devices; }
  bool PlaySoundFile(std::string_view file) override {
    if (!sound_player) return false;
    played.emplace_back(file);
    return true;
  }
  uint64_t TerminalWindow() override { return terminal_window; }
  bool ActivateWindow(uint64_t window) override {
    activated.push_back(window);
    return window != 0;
  }

  std::string MonitorAddress() override { return monitor_address; }
  std::unique_ptr<MonitorConnection> ConnectMonitor(std::string_view address) override;
  std::string_view MonitorAddressKind() override { return "ADDRESS"; }
  std::unique_ptr<MonitorListener> ListenForMonitor(std::string_view address, std::string* error) override;

 private:
  struct Entry {
    bool folder = false;
    bool read_only = false;
    std::string owner;  // another user's name; "" for ours
    std::string content;
    DateValue modified = 0;
    uint64_t version = 0;  // a new number at each write, unique on the machine
  };
  // What every process of one machine shares.
  struct Machine {
    std::map<std::string, Entry> entries;              // by full path
    std::map<std::string, const FakePlatform*> locks;  // schedule, case folded -> holder
    long next_process_id = 1000;
    uint64_t next_version = 1;
    std::set<std::string> edit_locks;  // schedules, case folded
    std::map<std::string, std::shared_ptr<FakeMonitorState>> monitors;  // by address
    std::map<std::string, std::shared_ptr<FakeListenerState>> listeners;  // by address
  };
  friend class FakeMonitor;

  explicit FakePlatform(std::shared_ptr<Machine> machine);

  // `path` made absolute against the current directory.
  std::string Absolute(std::string_view path) const;
  Entry* Find(const std::string& absolute);
  const Entry* Find(const std::string& absolute) const;
  // The profile file `path` names: itself, or a file in its folder whose
  // name differs only in letter case. Its absolute path.
  std::string ResolveNoCase(const std::string& path) const;
  // 0 when a file may be written at `absolute`, else the run-time error:
  // 76 when its folder is missing, 75 when it is a folder, 70 when read-only.
  int Writable(const std::string& absolute) const;
  void Store(const std::string& absolute, std::string content);

  std::shared_ptr<Machine> machine_;
  std::string current_directory_;
  std::atomic<bool>* stop_on_request_ = nullptr;
};

}  // namespace qv::platform
