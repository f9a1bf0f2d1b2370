/*
 * Converts a profile file's bytes between UTF-16 and the UTF-8 text the INI engine reads.
 * DecodeProfileBytes picks the byte order from the mark, pairs surrogate units into one character
 * and writes each character with AppendUtf8. EncodeProfileText walks the text with NextCharacter
 * and writes the units behind the same mark. A kBytes file passes through both ways unchanged.
 */
#include "platform/profile_encoding.h"

#include <cstdint>

namespace qv::platform {
namespace {

constexpr std::string_view kLittleEndianMark = "\xFF\xFE";
constexpr std::string_view kBigEndianMark = "\xFE\xFF";
constexpr uint32_t kReplacement = 0xFFFD;

// Writes one character in one to four bytes. For example, U+00E9 gives 0xC0 | 0x03 = 0xC3, then
// 0x80 | 0x29 = 0xA9.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {  // an unpaired surrogate too: see DecodeProfileBytes
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The character that begins at `text[*at]`, moving `*at` past it: a UTF-8
// sequence of the shortest form (the three bytes of a surrogate number
// included), else U+FFFD for the one byte.
uint32_t NextCharacter(std::string_view text, size_t* at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(*at);
  size_t length = 0;
  // Narrowing the second byte's range refuses overlong forms and characters above U+10FFFF. A lead
  // of E0 needs A0 or more, F0 needs 90 or more, and F4 allows at most 8F. ED is not narrowed, so
  // a surrogate's three bytes are read as its number.
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  uint32_t c = 0;
  if (lead < 0x80) {
    ++*at;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    ++*at;
    return kReplacement;
  }
  // A sequence cut off by the end of the text, or one with a bad second byte, replaces only its
  // lead byte. The byte after it is then read as the start of a new character.
  if (*at + length > text.size() || byte(*at + 1) < low || byte(*at + 1) > high) {
    ++*at;
    return kReplacement;
  }
  for (size_t i = 1; i < length; ++i) {
    if ((byte(*at + i) & 0xC0) != 0x80) {
      ++*at;
      return kReplacement;
    }
    c = (c << 6) | (byte(*at + i) & 0x3F);
  }
  *at += length;
  return c;
}

}  // namespace

std::string DecodeProfileBytes(std::string bytes, ProfileEncoding* encoding) {
  const std::string_view b(bytes);
  if (b.starts_with(kLittleEndianMark)) {
    *encoding = ProfileEncoding::kUtf16LE;
  } else if (b.starts_with(kBigEndianMark)) {
    *encoding = ProfileEncoding::kUtf16BE;
  } else {
    *encoding = ProfileEncoding::kBytes;
    return bytes;
  }
  const bool little = *encoding == ProfileEncoding::kUtf16LE;
  const auto unit = [&](size_t i) -> uint32_t {
    const uint32_t first = static_cast<unsigned char>(b[i]), second = static_cast<unsigned char>(b[i + 1]);
    return little ? first | second << 8 : first << 8 | second;
  };
  std::string text;
  text.reserve(b.size() / 2);  // mostly ASCII
  // Starts at 2 to skip the mark. The condition `i + 1 < size` leaves out a last odd byte.
  for (size_t i = 2; i + 1 < b.size(); i += 2) {
    uint32_t c = unit(i);
    // A high surrogate joins only a following low one. Otherwise it is written alone as its own
    // number.
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < b.size()) {
      const uint32_t next = unit(i + 2);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
        i += 2;
      }
    }
    AppendUtf8(text, c);
  }
  return text;
}

std::string EncodeProfileText(std::string_view text, ProfileEncoding encoding) {
  if (encoding == ProfileEncoding::kBytes) return std::string(text);
  const bool little = encoding == ProfileEncoding::kUtf16LE;
  std::string bytes(little ? kLittleEndianMark : kBigEndianMark);
  bytes.reserve(2 + 2 * text.size());
  const auto put = [&](uint32_t unit) {
    const char first = static_cast<char>(unit & 0xFF), second = static_cast<char>(unit >> 8);
    bytes.push_back(little ? first : second);
    bytes.push_back(little ? second : first);
  };
  for (size_t at = 0; at < text.size();) {
    const uint32_t c = NextCharacter(text, &at);
    if (c < 0x10000) {
      put(c);
    } else {
      // Splits the reverse way. 0x1F600 gives 0xD800 + 0x3D and 0xDC00 + 0x200.
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return bytes;
}

}  // namespace qv::platform
