// The message loop of the native front-end, shared by the main window, the
// modal forms and DoEvents.
#pragma once

#include "win32ui/win32_units.h"

namespace qv::win32ui {

// Hands `message` to the dialog manager of the form it belongs to (Tab,
// arrows, accelerators, Enter, Esc), or translates and dispatches it.
void Dispatch(MSG& message);

// Waits for the next message and dispatches it. False once the program is
// asked to quit (WM_QUIT, which stays queued for the loops outside).
bool PumpOne();

}  // namespace qv::win32ui
