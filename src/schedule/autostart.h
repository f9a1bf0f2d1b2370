// Starting qvsched with the user's desktop session: an XDG autostart entry,
// qvsched.desktop in the autostart folder of the user's configuration folder
// ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart). The session reads
// it at login; without it nothing starts, so removing it turns autostart off.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace qv {

// The autostart entry's path.
std::string AutostartFile(platform::Platform& platform);

// `arg` as one argument of a desktop entry's Exec key, escaped for the
// key's value: quoted where it holds a character the key reserves, with
// "%" doubled.
std::string DesktopExecArgument(std::string_view arg);

// The entry that starts `program` at login, with "--schedule `schedule`"
// when a schedule is given.
std::string AutostartEntry(std::string_view program, const std::optional<std::string>& schedule);

// Writes the entry for the running program (on) or removes it (off) and
// says on `out` what it did; a failure goes to `err`. Returns the exit
// status: 0 done (also when it was already off), 1 failed.
int SetAutostart(platform::Platform& platform, bool on, const std::optional<std::string>& schedule,
                 std::ostream& out, std::ostream& err);

}  // namespace qv
