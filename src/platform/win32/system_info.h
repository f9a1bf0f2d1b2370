// Facts about the machine and the running process on Windows, from the
// platform's own queries (see the matching Platform functions).
#pragma once

#include <memory>

#include "platform/platform.h"

namespace qv::platform::win32 {

MemoryStatus GetMemoryStatus();
bool RunningUnderDebugger();
void BreakIntoDebugger();

// The system report's facts of this machine; `platform` must outlive them.
std::unique_ptr<ReportFacts> MakeReportFacts(Platform& platform);

}  // namespace qv::platform::win32
