// A scheduler assembled for tests: the real platform in temporary folders, a
// fake clock, a scripted Ui and a launcher that records what it was asked.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/services.h"
#include "schedule/ScheduleGlobal.h"
#include "schedule/frmScheduleGrid.h"
#include "scripted_ui.h"
#include "test_support.h"

namespace qv::testing {

struct Launch {
  std::string file, parameters, directory;
};

class RecordingLauncher : public platform::ForwardingPlatform {
 public:
  using ForwardingPlatform::ForwardingPlatform;
  std::vector<Launch> launches;
  uint32_t result = 42;  // started
  int write_error = 0;   // every profile write fails with this when not 0 (a full disk: 61)
  std::string opener_said;  // what the opener of each launch says
  std::string said_now;
  std::string started_process;  // the process id each start gives ("" none)
  std::string started_now;
  std::vector<platform::ProgramEnd> ended;  // what the next TakeEndedPrograms reports
  std::function<void(const Launch&)> on_launch;  // the "program" of each start, when set
  bool real_launch = false;  // starts for real through the machine's platform, as recorded
  uint32_t ShellExecute(std::string_view f, std::string_view p, std::string_view d) override {
    if (real_launch) {
      launches.push_back({std::string(f), std::string(p), std::string(d)});
      return inner().ShellExecute(f, p, d);
    }
    launches.push_back({std::string(f), std::string(p), std::string(d)});
    said_now = opener_said;
    started_now = started_process;
    // As the platform does: the mark comes just before the program.
    if (result > 31 && !mark_now.empty()) inner().AppendToFile(mark_now, "");
    mark_now.clear();
    if (on_launch) on_launch(launches.back());
    return result;
  }
  std::string mark_now;
  void MarkNextStart(std::string_view path) override {
    if (real_launch) inner().MarkNextStart(path);
    mark_now = path;
  }
  std::string TakeOpenerMessages() override { return std::exchange(said_now, {}); }
  std::string TakeStartedProcess() override {
    return real_launch ? inner().TakeStartedProcess() : std::exchange(started_now, {});
  }
  std::vector<platform::ProgramEnd> TakeEndedPrograms() override {
    return real_launch ? inner().TakeEndedPrograms() : std::exchange(ended, {});
  }
  // A batch of writes fails with this at its end when not 0: its writes
  // are then never made, as after a save the disk refused.
  int save_error = 0;
  int saves = 0;  // writes outside a batch, and batches that ended with writes
  int WritePrivateProfileString(const Text& s, const Text& k, const Text& v, const Text& f) override {
    if (write_error) return write_error;
    if (batch_depth_ && failing_batch_) return ++batch_writes_, 0;
    const int error = inner().WritePrivateProfileString(s, k, v, f);
    if (!error) batch_depth_ ? ++batch_writes_ : ++saves;
    return error;
  }
  void BeginProfileBatch(const Text& f) override {
    if (++batch_depth_ == 1) failing_batch_ = save_error != 0;
    if (!failing_batch_) inner().BeginProfileBatch(f);
  }
  int EndProfileBatch(const Text& f) override {
    const int error = failing_batch_ ? 0 : inner().EndProfileBatch(f);
    if (--batch_depth_ > 0) return error;
    const bool wrote = std::exchange(batch_writes_, 0) > 0;
    if (failing_batch_) return wrote ? save_error : 0;
    if (wrote && !error) ++saves;
    return error;
  }

 private:
  int batch_depth_ = 0, batch_writes_ = 0;
  bool failing_batch_ = false;
};

inline DateValue At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return *MakeDate(y, mo, d, h, mi, s);
}

struct Scheduler {
  TestPlatform tp;
  RecordingLauncher platform{*tp.platform};
  FakeClock clock{At(1998, 12, 7, 22, 30, 0)};
  ScriptedUi ui;
  Services services{platform, clock, ui};
  ScheduleGlobal schedule{services};
  frmScheduleGrid grid;
  std::vector<stayrix::ErrorReport> errors;
  const std::string ini = tp.dir / "program/qvsched.ini";
  const std::string program_dir = tp.dir / "program";

  explicit Scheduler(std::string command_line = "") : grid(services, schedule, command_line) {
    services.kit.SetErrorSink([this](const stayrix::ErrorReport& e) {
      errors.push_back(e);
      return false;
    });
  }
  void Write(const std::string& content) { WriteFile(ini, content); }
  // The program's start: the load handler.
  void Start() { grid.RaiseLoad(); }
};

}  // namespace qv::testing
