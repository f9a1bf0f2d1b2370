/*
 * Finds the sample format and the sample data of a RIFF "WAVE" file by walking its chunks from
 * byte 12 on. The first "data" chunk after a usable "fmt " chunk ends the walk, and a later "fmt "
 * chunk replaces an earlier one. A "data" chunk before any "fmt " chunk, an unknown sample form or
 * no data at all gives nothing.
 */
#include "platform/wave_file.h"

#include <algorithm>

namespace qv::platform {
namespace {

// Little-endian read; the caller keeps `at + 3` inside `b`.
uint32_t Le32(std::string_view b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

uint16_t Le16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

constexpr uint16_t kPcm = 1, kFloat = 3, kALaw = 6, kULaw = 7, kExtensible = 0xFFFE;

}  // namespace

std::optional<WaveFormat> ParseWaveFile(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") return std::nullopt;
  WaveFormat format;
  bool have_format = false;
  size_t frame_bytes = 0;
  // Chunks: a four-letter id, a 32-bit length, the body, a pad byte after
  // an odd length.
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string_view id = bytes.substr(at, 4);
    // The chunk's own claim, checked against the file only before the next step.
    const size_t length = Le32(bytes, at + 4);
    const size_t body = at + 8;
    if (id == "fmt " && length >= 16 && body + 16 <= bytes.size()) {
      uint16_t tag = Le16(bytes, body);
      const uint16_t channels = Le16(bytes, body + 2);
      const uint32_t rate = Le32(bytes, body + 4);
      const uint16_t bits = Le16(bytes, body + 14);
      // The extensible form names its real format in the first two bytes of
      // its sub-format.
      if (tag == kExtensible && length >= 40 && body + 26 <= bytes.size()) tag = Le16(bytes, body + 24);
      using S = WaveFormat::Sample;
      if (tag == kPcm && bits == 8) format.sample = S::kU8;
      else if (tag == kPcm && bits == 16) format.sample = S::kS16LE;
      else if (tag == kPcm && bits == 24) format.sample = S::kS24LE;
      else if (tag == kPcm && bits == 32) format.sample = S::kS32LE;
      else if (tag == kFloat && bits == 32) format.sample = S::kFloat32LE;
      else if (tag == kALaw && bits == 8) format.sample = S::kALaw;
      else if (tag == kULaw && bits == 8) format.sample = S::kULaw;
      else return std::nullopt;
      if (channels == 0 || channels > 32 || rate == 0) return std::nullopt;
      format.channels = static_cast<uint8_t>(channels);
      format.rate = rate;
      // Bytes per frame: 2 channels of 24 bits give 2 * 3 = 6. The accepted forms have at least 8
      // bits and 1 channel, so this is at least 1.
      frame_bytes = static_cast<size_t>(channels) * (bits / 8);
      have_format = true;
    } else if (id == "data") {
      if (!have_format) return std::nullopt;
      format.data_offset = body;
      // Cut to the file's end, then to whole frames: a length of 1000 with 999 bytes left and
      // 6-byte frames gives 996.
      format.data_size = std::min(length, bytes.size() - body);
      format.data_size -= format.data_size % frame_bytes;
      if (format.data_size == 0) return std::nullopt;
      return format;
    }
    // A chunk running past the file's end ends the walk, which also keeps `body + length` from
    // overflowing.
    if (length > bytes.size() - body) break;
    // Odd lengths are padded: a length of 5 puts the next chunk at body + 6.
    at = body + length + (length & 1);
  }
  return std::nullopt;
}

}  // namespace qv::platform
