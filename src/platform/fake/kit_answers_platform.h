// A platform whose answers to the error kit's questions the test sets: where
// the trace monitor listens, whether a debugger is attached, and the memory
// figures of the monitor lines. Everything else, and every answer left
// unset, comes from the platform it wraps, so a test over real folders (or
// a benchmark, a fuzz target) neither finds the user's own monitor nor
// depends on the debugger it happens to run under.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/forwarding_platform.h"

namespace qv::platform {

class KitAnswersPlatform : public ForwardingPlatform {
 public:
  using ForwardingPlatform::ForwardingPlatform;

  // The monitor's address; "" = no monitor is looked for.
  std::optional<std::string> monitor_address;
  std::optional<bool> under_debugger;
  std::optional<MemoryStatus> memory;
  // Breaks into the debugger are counted, as the fake platform counts them,
  // and never reach a real one; `on_break` runs at each.
  int debugger_breaks = 0;
  std::function<void()> on_break;

  std::string MonitorAddress() override {
    return monitor_address ? *monitor_address : ForwardingPlatform::MonitorAddress();
  }
  bool RunningUnderDebugger() override {
    return under_debugger ? *under_debugger : ForwardingPlatform::RunningUnderDebugger();
  }
  // The error sound and the monitor's window never reach the machine's
  // own: SoundDevices answers `sound_devices`, and the files played and the
  // windows activated are recorded.
  int sound_devices = 0;
  std::vector<std::string> played;
  std::vector<uint64_t> activated;
  int SoundDevices() override { return sound_devices; }
  bool PlaySoundFile(std::string_view file) override {
    played.emplace_back(file);
    return true;
  }
  bool ActivateWindow(uint64_t window) override {
    activated.push_back(window);
    return true;
  }

  MemoryStatus GetMemoryStatus() override { return memory ? *memory : ForwardingPlatform::GetMemoryStatus(); }
  // Outside a debugger the real stop does nothing; so does this one.
  void BreakIntoDebugger() override {
    if (!RunningUnderDebugger()) return;
    ++debugger_breaks;
    if (on_break) on_break();
  }
};

}  // namespace qv::platform
