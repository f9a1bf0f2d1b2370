/*
 * Moves the fake clock by whole seconds; a wait runs the test's hook, then advances one second.
 */
#include "platform/fake/fake_clock.h"

namespace qv::platform {

void FakeClock::Advance(int64_t seconds) { now_ = DateAddSeconds(now_, seconds); }

bool FakeClock::WaitForNextSecond(const std::atomic<bool>& stop) {
  if (on_wait) on_wait();
  if (stop) return false;
  Advance(1);
  return true;
}

}  // namespace qv::platform
