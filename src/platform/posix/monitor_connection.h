// The trace monitor's socket on POSIX systems (see Platform::MonitorAddress,
// Platform::ConnectMonitor and Platform::ListenForMonitor).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/monitor_channel.h"

namespace qv::platform::posix {

// Opens the user's private runtime folder: $XDG_RUNTIME_DIR as it is, or
// else "qvsched-<uid>" in the temporary folder ($TMPDIR, else /tmp),
// created with mode 0700 and used only while it is a folder (not a link)
// that belongs to the user and that nobody else may enter. Where another
// user took that name first, "qvsched-<uid>-1" and so on up to "-7" are
// tried in turn. Returns the open folder and its path in `*folder`, or -1
// with `*reason` saying which folder failed and why.
int OpenRuntimeFolder(std::string* folder, std::string* reason);

// "SXIPC" in the user's private runtime folder (OpenRuntimeFolder). "" when
// no such folder can be had, with `*reason` (when given) saying why.
std::string MonitorSocketName(std::string* reason = nullptr);

// Connects to the socket `socket_name`; null when nobody listens there or
// the listener belongs to another user.
std::unique_ptr<MonitorConnection> ConnectMonitor(std::string_view socket_name);

// Listens on the socket `socket_name`, made open to this user alone; it is
// removed when the listener ends. An empty name (no private folder) is
// refused with the reason MonitorSocketName gives. A socket there that nobody listens on any
// more is replaced; anything else there is left alone and refused.
std::unique_ptr<MonitorListener> ListenForMonitor(std::string_view socket_name, std::string* error);

}  // namespace qv::platform::posix
