// Facts about the machine and the running process that the error kit shows
// or acts on. Free functions: they need no state, and tests replace them
// through the kit's own hooks rather than through the platform object.
#pragma once

#include <cstdint>

namespace qv::platform {

struct MemoryStatus {
  int load = 0;                 // percentage of physical memory in use, 0..100
  uint64_t available_bytes = 0; // physical memory available to new work
};

// The memory status of the machine now. Zeros when it cannot be read.
MemoryStatus GetMemoryStatus();

// True while a debugger is attached to this process (the development
// environment of this platform). False when that cannot be told.
bool RunningUnderDebugger();

// Stops in the attached debugger, which can resume the program. Does nothing
// when no debugger is attached: outside it the stop would end the program.
void BreakIntoDebugger();

}  // namespace qv::platform
