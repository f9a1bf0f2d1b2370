// Facts about the machine and the running process on POSIX systems, from
// the proc file system (see the matching Platform functions).
#pragma once

#include <memory>

#include "platform/platform.h"

namespace qv::platform::posix {

MemoryStatus GetMemoryStatus();
bool RunningUnderDebugger();
void BreakIntoDebugger();

// The system report's facts of this machine; `platform` must outlive them.
std::unique_ptr<ReportFacts> MakeReportFacts(Platform& platform);

}  // namespace qv::platform::posix
