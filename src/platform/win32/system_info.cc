// Facts about the machine and the running process, from the platform's own queries.
#include "platform/win32/system_info.h"

#include "platform/win32/win32_support.h"

namespace qv::platform::win32 {

MemoryStatus GetMemoryStatus() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return {};
  return MemoryStatus{static_cast<int>(status.dwMemoryLoad), status.ullAvailPhys};
}

bool RunningUnderDebugger() { return IsDebuggerPresent() != 0; }

void BreakIntoDebugger() {
  if (IsDebuggerPresent()) DebugBreak();
}

}  // namespace qv::platform::win32
