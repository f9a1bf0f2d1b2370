// The trace monitor's channel on Windows: a named pipe of the user's own,
// "\\.\pipe\qvsched-<the user's SID>-SXIPC", carrying the same one-line
// protocol as everywhere (platform/monitor_channel.h). The kit's end
// connects and asks with overlapped I/O, so that no request waits longer
// than the answer time; the monitor's end (qvmonitor) creates the pipe.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/win32/win32_support.h"

namespace qv::platform::win32 {

using Deadline = std::chrono::steady_clock::time_point;

// The pipe's name for the user running this process; "" when the user's
// identity cannot be read.
std::string MonitorPipeName();

// Connects to the pipe `name`, waiting up to the deadline while every
// instance is busy. An invalid handle when nobody listens there, or when the
// listener runs as another user: trace lines carry paths and command lines.
Handle ConnectMonitorPipe(const std::string& name, Deadline deadline);

// Sends all of `data` on the overlapped pipe `pipe` before the deadline.
bool SendAll(HANDLE pipe, std::string_view data, Deadline deadline);
// Appends the bytes that arrive on `pipe` before the deadline (at least
// one); false when none came, the pipe closed or failed.
bool ReceiveSome(HANDLE pipe, std::string* into, Deadline deadline);

// Whether the process `process_id` runs as the same user as this one.
bool SameUser(DWORD process_id);

}  // namespace qv::platform::win32
