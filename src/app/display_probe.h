// Whether the X server that DISPLAY names answers, asked before the window
// front-end is loaded: the toolkit, finding no server, prints its advice and
// aborts the program, which leaves the user nothing to act on.
#pragma once

#include <optional>
#include <string>

namespace qv::app {

// Nothing when the display can be used (or is not an X display this probe
// knows how to reach: Wayland, another toolkit platform); otherwise the
// display's name as DISPLAY gives it, for the message.
std::optional<std::string> UnreachableXDisplay();

}  // namespace qv::app
