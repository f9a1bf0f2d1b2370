// The wave file's format as the sound player reads it.
#include "platform/wave_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace qv::platform {
namespace {

// Answers the low `bytes` bytes of value, least significant first; for example Le(0x0102, 2) is
// "\x02\x01".
std::string Le(uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// The length field counts the body alone. An odd body gets one pad byte after it, so "abc" makes a
// chunk of 4+4+3+1 = 12 bytes.
std::string Chunk(const std::string& id, const std::string& body) {
  std::string chunk = id + Le(static_cast<uint32_t>(body.size()), 4) + body;
  if (body.size() % 2) chunk += '\0';
  return chunk;
}

// A 16-byte PCM format body whose frame size is channels*bits/8. For example, 2 channels of 16
// bits give 4 bytes a frame and a byte rate of 44100*4 = 176400.
std::string Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  return Chunk("fmt ", Le(tag, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * align, 4) + Le(align, 2) + Le(bits, 2));
}

// The size field counts "WAVE" and the chunks, which is the whole length minus the 8 bytes of
// "RIFF" and the size itself.
std::string Riff(const std::string& chunks) { return "RIFF" + Le(static_cast<uint32_t>(chunks.size() + 4), 4) + "WAVE" + chunks; }

TEST(WaveFile, FormatAndSamplesOrNothing) {
  using S = WaveFormat::Sample;
  // Tag 0xFFFE, 2 channels, 48000 Hz, 8-byte frames of 32 bits, then 22 extension bytes. Those
  // bytes are the valid bits, the channel mask 3 and a sub-format that begins with code 3; the
  // expected kFloat32LE comes from that code, not the tag.
  const std::string extensible_float = Chunk(
      "fmt ", Le(0xFFFE, 2) + Le(2, 2) + Le(48000, 4) + Le(384000, 4) + Le(8, 2) + Le(32, 2) + Le(22, 2) +
                  Le(32, 2) + Le(3, 4) + Le(3, 2) + std::string(14, 'g'));
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<S> sample;  // nothing: no format
    uint32_t rate;
    int channels;
    // Worked offsets: the RIFF header takes 12 bytes, a plain fmt chunk 24 and the data header 8,
    // giving 44. The padded LIST chunk adds 12, giving 56. The 48-byte extensible fmt chunk gives
    // 68. The overlong data length leaves 10 bytes, which is cut to two 4-byte frames, 8.
    size_t offset, size;
  } cases[] = {
      {"16-bit stereo", Riff(Fmt(1, 2, 44100, 16) + Chunk("data", std::string(8, 'x'))), S::kS16LE, 44100, 2, 44, 8},
      {"8-bit mono after a list chunk of odd length",
       Riff(Chunk("LIST", "abc") + Fmt(1, 1, 8000, 8) + Chunk("data", "xyz")), S::kU8, 8000, 1, 56, 3},
      {"extensible names float", Riff(extensible_float + Chunk("data", std::string(16, 'x'))), S::kFloat32LE, 48000,
       2, 68, 16},
      {"mu-law", Riff(Fmt(7, 1, 8000, 8) + Chunk("data", "xy")), S::kULaw, 8000, 1, 44, 2},
      {"a data length past the end is cut to whole frames",
       Riff(Fmt(1, 2, 44100, 16) + "data" + Le(1000, 4) + std::string(10, 'x')), S::kS16LE, 44100, 2, 44, 8},
      {"compressed (ADPCM)", Riff(Fmt(2, 1, 8000, 4) + Chunk("data", "xy")), std::nullopt, 0, 0, 0, 0},
      {"data before its format", Riff(Chunk("data", "xy") + Fmt(1, 1, 8000, 8)), std::nullopt, 0, 0, 0, 0},
      {"no samples", Riff(Fmt(1, 1, 8000, 8) + Chunk("data", "")), std::nullopt, 0, 0, 0, 0},
      {"no wave file", "RIFF\4\0\0\0AVI ", std::nullopt, 0, 0, 0, 0},
      {"too short", "RIFF", std::nullopt, 0, 0, 0, 0},
      {"a chunk longer than the file", Riff("LIST" + Le(0xFFFFFFF0u, 4) + "ab"), std::nullopt, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<WaveFormat> format = ParseWaveFile(c.bytes);
    // A wrong yes or no on the format stops that case before its fields are read.
    ASSERT_EQ(format.has_value(), c.sample.has_value());
    if (!format) continue;
    EXPECT_EQ(format->sample, *c.sample);
    EXPECT_EQ(format->rate, c.rate);
    EXPECT_EQ(format->channels, c.channels);
    EXPECT_EQ(format->data_offset, c.offset);
    EXPECT_EQ(format->data_size, c.size);
  }
}

}  // namespace
}  // namespace qv::platform
