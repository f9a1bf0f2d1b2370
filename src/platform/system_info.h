// The memory status the error kit adds to every trace-monitor line (see
// Platform::GetMemoryStatus).
#pragma once

#include <cstdint>

namespace qv::platform {

struct MemoryStatus {
  int load = 0;                 // percentage of physical memory in use, 0..100
  uint64_t available_bytes = 0; // physical memory available to new work
};

}  // namespace qv::platform
