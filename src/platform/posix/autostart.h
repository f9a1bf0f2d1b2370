// Starting qvsched with the user's desktop session: an XDG autostart entry,
// qvsched.desktop in the autostart folder of the user's configuration folder
// ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart). The session reads
// it at login; without it nothing starts, so removing it turns autostart off.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace qv::platform::posix {

// The autostart entry's path.
std::string AutostartFile(Platform& platform);

// `arg` as one argument of a desktop entry's Exec key, escaped for the
// key's value: quoted where it holds a character the key reserves, with
// "%" doubled.
std::string DesktopExecArgument(std::string_view arg);

// The entry that starts `program` at login, with "--schedule `schedule`"
// when a schedule is given.
std::string AutostartEntry(std::string_view program, const std::optional<std::string>& schedule);

// Writes the entry for the running program (on) or removes it (off): see
// Platform::SetAutostart. The files go through `platform`.
AutostartOutcome SetAutostart(Platform& platform, bool on, const std::optional<std::string>& schedule);

// Whether the entry is there.
bool AutostartIsOn(Platform& platform);

}  // namespace qv::platform::posix
