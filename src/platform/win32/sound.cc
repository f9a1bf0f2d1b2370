#include "platform/win32/sound.h"

#include "platform/win32/win32_support.h"

#include <mmsystem.h>

namespace qv::platform::win32 {

int SoundDevices() { return static_cast<int>(waveOutGetNumDevs()); }

// Without SND_NODEFAULT a file that cannot be played would sound as the
// system's default sound instead of nothing.
bool PlaySoundFile(std::string_view file) {
  return PlaySoundW(WidePath(file).c_str(), nullptr, SND_ASYNC | SND_FILENAME | SND_NODEFAULT) != FALSE;
}

uint64_t TerminalWindow() { return reinterpret_cast<uintptr_t>(GetConsoleWindow()); }

bool ActivateWindow(uint64_t window) {
  HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(window));
  if (!hwnd || !IsWindow(hwnd)) return false;
  if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
  return SetForegroundWindow(hwnd) != FALSE;
}

}  // namespace qv::platform::win32
