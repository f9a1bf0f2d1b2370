// A wall clock that stands still until the test moves it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/platform.h"

namespace qv::platform {

class FakeClock : public Clock {
 public:
  explicit FakeClock(DateValue now = 0) : now_(now) {}

  DateValue Now() override { return now_; }
  void Set(DateValue now) { now_ = now; }
  // Moves the clock by whole seconds (backwards for a negative count).
  void Advance(int64_t seconds);

  // Runs `on_wait` (a test counts the ticks there, or sets `stop`), then
  // moves the clock one second on instead of sleeping. False,
  // with the clock unmoved, when `stop` is true.
  bool WaitForNextSecond(const std::atomic<bool>& stop) override;
  std::function<void()> on_wait;

 private:
  DateValue now_;
};

}  // namespace qv::platform
