// The trace monitor's channel on Windows: a named pipe of the user's own,
// "\\.\pipe\qvsched-<the user's SID>-SXIPC", carrying the same one-line
// protocol as everywhere (platform/monitor_channel.h). The kit's end
// connects and asks with overlapped I/O, so that no request waits longer
// than the answer time; the monitor's end (ListenForMonitor) creates the
// pipe and serves each client on a thread of its own.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/monitor_channel.h"
#include "platform/win32/win32_support.h"

namespace qv::platform::win32 {

using Deadline = std::chrono::steady_clock::time_point;

// The pipe's name for the user running this process; "" when the user's
// identity cannot be read.
std::string MonitorPipeName();

// Connects to the pipe `name`, waiting up to the answer time while every
// instance is busy. Null when nobody listens there, or when the listener
// runs as another user: trace lines carry paths and command lines.
std::unique_ptr<MonitorConnection> ConnectMonitor(std::string_view name);

// Creates the pipe `name` and serves the clients of this user that connect
// to it. Null, with `*error` saying why, when another monitor has the name
// already or the pipe cannot be made.
std::unique_ptr<MonitorListener> ListenForMonitor(std::string_view name, std::string* error);

// Whether the process `process_id` runs as the same user as this one.
bool SameUser(DWORD process_id);

}  // namespace qv::platform::win32
