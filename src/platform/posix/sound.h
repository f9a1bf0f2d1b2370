// Sound on Linux: the desktop's sound server, through its client library
// (libpulse, which PulseAudio and PipeWire's pulse service both answer),
// loaded only when a sound is asked for. Loaded at run time rather than
// linked, so the program and its package need nothing new: where the
// library or the server is missing there are no devices, and the error
// sound is the plain beep. One source answers both the devices and the
// player, so the report's device rows and what the error sound does agree.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::platform::posix {

// What the sound server says of itself, asked once per call with a bound
// of kSoundServerWaitMs: nothing when there is no library or no server
// (none is started for the question).
struct SoundServer {
  int outputs = 0;        // its playback devices ("sinks")
  std::string name;       // "pulseaudio", "PulseAudio (on PipeWire 0.3.65)"
  std::string version;    // "16.1.0"
};
inline constexpr int kSoundServerWaitMs = 500;
std::optional<SoundServer> AskSoundServer();

// Starts playing the wave file `file` on the server's default output from a
// thread of its own and returns at once. False when the client library
// cannot be loaded; a file that is no wave file, or a server that is not
// there, then plays nothing.
bool PlayWaveFile(std::string_view file);

}  // namespace qv::platform::posix
