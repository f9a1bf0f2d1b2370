// The parts of a wave (RIFF "WAVE") sound file a player needs: the sample
// format and where the samples are. Pure, so that any bytes can be tried.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qv::platform {

struct WaveFormat {
  enum class Sample {
    kU8,         // unsigned 8-bit
    kS16LE,      // signed 16-bit, little-endian
    kS24LE,      // signed 24-bit packed, little-endian
    kS32LE,      // signed 32-bit, little-endian
    kFloat32LE,  // 32-bit float, little-endian
    kALaw,
    kULaw,
  };
  Sample sample = Sample::kS16LE;
  uint32_t rate = 0;      // frames per second
  uint8_t channels = 0;
  size_t data_offset = 0;  // where the samples begin in the file
  size_t data_size = 0;    // their length in bytes, cut to the file's end and to whole frames
};

// The format of the wave file `bytes`; nothing when it is no wave file or
// holds samples in a form other than those above (compressed ones), or has
// no sample data.
std::optional<WaveFormat> ParseWaveFile(std::string_view bytes);

}  // namespace qv::platform
