// Starting qvsched with the user's Windows session: the value "qvsched" of
// the user's Run key, Software\Microsoft\Windows\CurrentVersion\Run in
// HKEY_CURRENT_USER, which the session reads at login. The installer gives
// its value the same name, so either can turn the other's off.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace qv::platform::win32 {

// Writes the value for the running program (on) or removes it (off): see
// Platform::SetAutostart.
AutostartOutcome SetAutostart(Platform& platform, bool on, const std::optional<std::string>& schedule);

// Whether the value is there.
bool AutostartIsOn(Platform& platform);

}  // namespace qv::platform::win32
