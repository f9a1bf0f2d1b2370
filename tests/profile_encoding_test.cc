// A profile file's bytes as text and back: UTF-16 in either order by its
// byte-order mark, everything else as it is.
#include "platform/profile_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::platform {
namespace {
using namespace std::string_literals;

const char* Name(ProfileEncoding e) {
  switch (e) {
    case ProfileEncoding::kBytes: return "bytes";
    case ProfileEncoding::kUtf16LE: return "UTF-16 LE";
    case ProfileEncoding::kUtf16BE: return "UTF-16 BE";
  }
  return "?";
}

TEST(ProfileEncoding, BytesBecomeTextAndTheSameBytesAgain) {
  const struct {
    const char* name;
    std::string bytes;
    ProfileEncoding encoding;
    std::string text;
  } cases[] = {
      {"8-bit text as it is", "[S]\r\nk=\xE9\r\n", ProfileEncoding::kBytes, "[S]\r\nk=\xE9\r\n"},
      {"UTF-8 keeps its mark (the parser skips it)", "\xEF\xBB\xBF[S]", ProfileEncoding::kBytes,
       "\xEF\xBB\xBF[S]"},
      {"empty", "", ProfileEncoding::kBytes, ""},
      {"little endian", "\xFF\xFE[\0S\0]\0\xE9\0\xAC\x20"s, ProfileEncoding::kUtf16LE, "[S]\xC3\xA9\xE2\x82\xAC"},
      {"big endian", "\xFE\xFF\0[\0S\0]\0\xE9\x20\xAC"s, ProfileEncoding::kUtf16BE, "[S]\xC3\xA9\xE2\x82\xAC"},
      {"the mark alone", "\xFF\xFE", ProfileEncoding::kUtf16LE, ""},
      {"a surrogate pair is one character", "\xFF\xFE\x3D\xD8\x00\xDE"s, ProfileEncoding::kUtf16LE,
       "\xF0\x9F\x98\x80"},
      {"NUL units stay", "\xFF\xFEk\0\0\0v\0"s, ProfileEncoding::kUtf16LE, "k\0v"s},
      // Not text, but kept: a write elsewhere in the file gives them back.
      {"an unpaired high surrogate", "\xFF\xFE\x3D\xD8" "a\0"s, ProfileEncoding::kUtf16LE, "\xED\xA0\xBD" "a"},
      {"an unpaired low surrogate", "\xFE\xFF\xDE\x00"s, ProfileEncoding::kUtf16BE, "\xED\xB8\x80"},
      {"a high surrogate last", "\xFF\xFE" "a\0\x3D\xD8"s, ProfileEncoding::kUtf16LE, "a\xED\xA0\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileEncoding encoding;
    EXPECT_EQ(DecodeProfileBytes(c.bytes, &encoding), c.text);
    EXPECT_EQ(Name(encoding), Name(c.encoding));
    EXPECT_EQ(EncodeProfileText(c.text, c.encoding), c.bytes);
  }
  // Half a character at the end is no character.
  ProfileEncoding encoding;
  EXPECT_EQ(DecodeProfileBytes("\xFF\xFE" "a\0b"s, &encoding), "a");
}

// What a write may hold that is not UTF-8 (bytes of another code page, a
// cut or overlong sequence) is stored as U+FFFD, one for each byte, as the
// platform converts what is no UTF-8.
TEST(ProfileEncoding, BytesThatAreNoUtf8AreStoredAsReplacementCharacters) {
  const struct {
    std::string text;
    std::string bytes;  // little endian, after the mark
  } cases[] = {
      {"\xE9", "\xFD\xFF"},
      {"a\xC3", "a\0\xFD\xFF"s},
      {"\xC0\xAF", "\xFD\xFF\xFD\xFF"},          // overlong "/"
      {"\xF4\x90\x80\x80", "\xFD\xFF\xFD\xFF\xFD\xFF\xFD\xFF"},  // beyond U+10FFFF
      {"\xE2\x82", "\xFD\xFF\xFD\xFF"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EncodeProfileText(c.text, ProfileEncoding::kUtf16LE), "\xFF\xFE" + c.bytes) << c.text;
}

}  // namespace
}  // namespace qv::platform
