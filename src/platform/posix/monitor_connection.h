// The trace monitor's socket on POSIX systems (see Platform::MonitorAddress,
// Platform::ConnectMonitor and Platform::ListenForMonitor).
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

// Listens on the socket `socket_name`, made open to this user alone; it is
// removed when the listener ends. A socket there that nobody listens on any
// more is replaced; anything else there is left alone and refused.
std::unique_ptr<MonitorListener> ListenForMonitor(std::string_view socket_name, std::string* error);

}  // namespace qv::platform::posix
