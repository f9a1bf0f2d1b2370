// The trace monitor's socket on POSIX systems (see Platform::MonitorAddress
// and Platform::ConnectMonitor).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/monitor_channel.h"

namespace qv::platform::posix {

// "SXIPC" in the user's private runtime folder: "$XDG_RUNTIME_DIR", or
// where none is set the folder "qvsched-<uid>" of the temporary folder that
// the schedule locks use (made 0700 and checked to be ours). "" when that
// folder cannot be had.
std::string MonitorSocketName();

// Connects to the socket `socket_name`; null when nobody listens there or
// the listener belongs to another user.
std::unique_ptr<MonitorConnection> ConnectMonitor(std::string_view socket_name);

}  // namespace qv::platform::posix
