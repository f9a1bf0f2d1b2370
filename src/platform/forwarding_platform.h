// A platform that hands every call to another one. Tests derive from it and
// override the one call they watch or make fail (a full disk, a start that
// is refused), so the rest behaves as the inner platform does.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace qv::platform {

// Each call is passed to the inner platform with its arguments as given, and the only state kept
// is the reference to it. A derived class overrides one method and, to fall back to the usual
// answer, calls ForwardingPlatform's version, as KitAnswersPlatform does when a test leaves an
// answer unset.
class ForwardingPlatform : public Platform {
 public:
  // `inner` must outlive this object.
  explicit ForwardingPlatform(Platform& inner) : inner_(inner) {}

  // Gives a derived class the wrapped platform itself, so an override can call it directly instead
  // of going through this class's forwarders.
  Platform& inner() const { return inner_; }

  // Writes go to the inner platform, and reads (ReadProfileFile below) do too, so a value written
  // through this wrapper is read back from the same store.
  int WritePrivateProfileString(const Text& section, const Text& key, const Text& value,
                                const Text& file) override {
    return inner_.WritePrivateProfileString(section, key, value, file);
  }
  // Holding and batching are forwarded, so the batch state lives in the inner platform: a
  // BeginProfileBatch here and an EndProfileBatch here reach the same object, and a batch begun on
  // the inner platform directly is the same batch.
  void HoldProfile(const Text& file, bool hold) override { inner_.HoldProfile(file, hold); }
  void BeginProfileBatch(const Text& file) override { inner_.BeginProfileBatch(file); }
  int EndProfileBatch(const Text& file) override { return inner_.EndProfileBatch(file); }

  std::string WindowsDirectory() override { return inner_.WindowsDirectory(); }
  std::string ProgramPath() override { return inner_.ProgramPath(); }
  std::string CurrentDirectory() override { return inner_.CurrentDirectory(); }
  std::string ConfigDirectory() override { return inner_.ConfigDirectory(); }
  std::string StateDirectory() override { return inner_.StateDirectory(); }
  bool CanCreateFiles(std::string_view folder) override { return inner_.CanCreateFiles(folder); }
  int CreateFolder(std::string_view folder) override { return inner_.CreateFolder(folder); }
  int ChangeDirectory(std::string_view folder) override { return inner_.ChangeDirectory(folder); }

  std::vector<std::string> FindFiles(std::string_view path_pattern, int attributes) override {
    return inner_.FindFiles(path_pattern, attributes);
  }
  int AppendToFile(std::string_view path, std::string_view text) override {
    return inner_.AppendToFile(path, text);
  }
  // The durable append has its own forwarder, so a test that makes AppendToFile fail (a full disk,
  // say) leaves this path working unless it overrides this one too.
  int AppendToFileDurably(std::string_view path, std::string_view text) override {
    return inner_.AppendToFileDurably(path, text);
  }
  int ReadWholeFile(std::string_view path, std::string* text) override {
    return inner_.ReadWholeFile(path, text);
  }
  int RenameFile(std::string_view from, std::string_view to) override { return inner_.RenameFile(from, to); }
  std::optional<FileStatus> StatFile(std::string_view path) override { return inner_.StatFile(path); }
  FileStamp StampFile(std::string_view path) override { return inner_.StampFile(path); }
  int ReplaceFile(std::string_view path, std::string_view text) override {
    return inner_.ReplaceFile(path, text);
  }
  int RemoveFile(std::string_view path) override { return inner_.RemoveFile(path); }
  FileCheck CheckFile(std::string_view path) override { return inner_.CheckFile(path); }
  int RemoveStaleTemporaries(std::string_view file) override {
    return inner_.RemoveStaleTemporaries(file);
  }

  uint32_t ShellExecute(std::string_view file, std::string_view parameters,
                        std::string_view directory) override {
    return inner_.ShellExecute(file, parameters, directory);
  }
  std::string TakeOpenerMessages() override { return inner_.TakeOpenerMessages(); }
  // The start marks and the records of started and ended programs are kept by the inner platform,
  // so these return what the inner platform's own starts left there.
  void MarkNextStart(std::string_view path) override { inner_.MarkNextStart(path); }
  std::string TakeStartedProcess() override { return inner_.TakeStartedProcess(); }
  std::vector<ProgramEnd> TakeEndedPrograms() override { return inner_.TakeEndedPrograms(); }

  // The lock is taken by the inner platform, so it is held as that platform's. The EditLock it
  // returns is handed back unchanged, and the lock lasts as long as the inner platform's rules
  // say.
  LockOutcome LockSchedule(std::string_view schedule) override { return inner_.LockSchedule(schedule); }
  std::unique_ptr<EditLock> LockScheduleForEditWithin(std::string_view schedule, int wait_ms) override {
    return inner_.LockScheduleForEditWithin(schedule, wait_ms);
  }

  bool DisplayAvailable() override { return inner_.DisplayAvailable(); }
  WindowFrontEnd LoadWindowFrontEnd() override { return inner_.LoadWindowFrontEnd(); }
  AutostartOutcome SetAutostart(bool on, const std::optional<std::string>& schedule) override {
    return inner_.SetAutostart(on, schedule);
  }
  bool AutostartIsOn() override { return inner_.AutostartIsOn(); }
  // The stop flag is passed on to the inner platform, which sets it when a stop is requested; this
  // wrapper keeps no copy of it.
  void StopOnRequest(std::atomic<bool>& stop) override { inner_.StopOnRequest(stop); }
  void ReloadOnRequest() override { inner_.ReloadOnRequest(); }
  bool TakeReloadRequest() override { return inner_.TakeReloadRequest(); }
  HelpPhrases DescribeForHelp() override { return inner_.DescribeForHelp(); }

  RegionalSettings UserRegionalSettings() override { return inner_.UserRegionalSettings(); }

  std::unique_ptr<ReportFacts> MakeReportFacts() override { return inner_.MakeReportFacts(); }
  MemoryStatus GetMemoryStatus() override { return inner_.GetMemoryStatus(); }
  bool RunningUnderDebugger() override { return inner_.RunningUnderDebugger(); }
  // This reaches the inner platform's debugger break. KitAnswersPlatform overrides it so that a
  // break is counted and never stops a real process.
  void BreakIntoDebugger() override { inner_.BreakIntoDebugger(); }

  int SoundDevices() override { return inner_.SoundDevices(); }
  bool PlaySoundFile(std::string_view file) override { return inner_.PlaySoundFile(file); }
  uint64_t TerminalWindow() override { return inner_.TerminalWindow(); }
  bool ActivateWindow(uint64_t window) override { return inner_.ActivateWindow(window); }

  std::string MonitorAddress() override { return inner_.MonitorAddress(); }
  std::unique_ptr<MonitorConnection> ConnectMonitor(std::string_view address) override {
    return inner_.ConnectMonitor(address);
  }
  std::string_view MonitorAddressKind() override { return inner_.MonitorAddressKind(); }
  std::unique_ptr<MonitorListener> ListenForMonitor(std::string_view address, std::string* error) override {
    return inner_.ListenForMonitor(address, error);
  }

 protected:
  // A derived test that overrides this hook sees each profile read. It passes the read on through
  // the inner platform's public GetPrivateProfileString, the same entry any other caller of the
  // inner platform uses.
  std::string ReadProfileFile(const Text& section, const Text& key, const Text& default_value,
                              size_t size, std::string_view path) override {
    return inner_.GetPrivateProfileString(section, key, default_value, size, path);
  }

 private:
  // Held by reference and not owned, so the inner platform must stay alive for as long as this
  // object does. Because the member is a reference, this class cannot be copy-assigned.
  Platform& inner_;
};

}  // namespace qv::platform
