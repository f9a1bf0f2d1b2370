// The error sound and the trace monitor's window on Windows: the
// platform's own asynchronous sound player and wave devices, the console's
// window and its activation (see the matching Platform functions).
#pragma once

#include <cstdint>
#include <string_view>

namespace qv::platform::win32 {

int SoundDevices();
bool PlaySoundFile(std::string_view file);
uint64_t TerminalWindow();
bool ActivateWindow(uint64_t window);

}  // namespace qv::platform::win32
