// The kit's message table: every fixed text the error kit shows, logs or
// sends to the trace monitor, by number.
#pragma once

#include <string>

#include "platform/platform.h"
#include "runtime/date.h"

namespace qv::stayrix {

// The kit's version as it appears in the Start and Stop lines of the log and
// of the trace monitor, with the name of the system it was built for.
inline const std::string kKitVersion = std::string("1.30.07 (") + platform::kBuildName + ")";

// The text of message `number` (1 to 60); "" for any other number. Messages
// 20 and 31 (the Start and Stop lines) carry `now` as mm-dd-yyyy hh:mm:ss.
// Enters no trace frame and keeps no state.
std::string pfMsg(int number, DateValue now = 0);

}  // namespace qv::stayrix
