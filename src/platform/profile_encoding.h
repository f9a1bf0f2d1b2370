// How a profile file's bytes become the text the INI engine reads, and back.
// Every backend reads and writes through these, so a file saved as UTF-16
// (as the platform's own editor saves "Unicode" text) reads alike on every
// system, and a write keeps the encoding the file has.
#pragma once

#include <string>
#include <string_view>

namespace qv::platform {

enum class ProfileEncoding {
  kBytes,    // taken byte for byte (8-bit text, UTF-8 with or without its mark)
  kUtf16LE,  // starts with the byte-order mark FF FE
  kUtf16BE,  // starts with the byte-order mark FE FF
};

// The text of a profile file's bytes, and in `*encoding` how they were
// read: a file that starts with a UTF-16 byte-order mark (either order) is
// converted to UTF-8 without the mark; anything else is taken as it is.
// Nothing of a UTF-16 file is lost: an unpaired surrogate becomes the
// three bytes that encode its number, which EncodeProfileText turns back
// into it. Only a last odd byte, half a character, is left out.
std::string DecodeProfileBytes(std::string bytes, ProfileEncoding* encoding);

// The bytes to store for `text` in a file of `encoding`: the text itself
// for kBytes; for UTF-16, the byte-order mark and the UTF-16 form in that
// order, where a byte that begins no UTF-8 character becomes U+FFFD.
// EncodeProfileText(DecodeProfileBytes(b, &e), e) gives b back (less a last
// odd byte).
std::string EncodeProfileText(std::string_view text, ProfileEncoding encoding);

}  // namespace qv::platform
