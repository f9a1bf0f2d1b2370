// What the program asks of the X server of its display ($DISPLAY): its
// vendor release for the system report, and the activation of another
// program's window. The X client library is loaded only when asked (soname
// libX11.so.6), so a run without a display maps none of it; where it or the
// display is missing, the answers are empty.
#pragma once

#include <cstdint>
#include <optional>

namespace qv::platform::posix {

// The X server's vendor release number (the version its vendor gives it);
// nothing without a display.
std::optional<int> XServerVendorRelease();

// Asks the window manager to activate the top-level window `window` (an X
// window id, as a terminal names its own in $WINDOWID) with the desktop's
// standard request (_NET_ACTIVE_WINDOW, sent as a pager sends it, so the
// manager does not take it for a program stealing the focus). False when no
// display could be opened.
bool ActivateXWindow(uint64_t window);

}  // namespace qv::platform::posix
