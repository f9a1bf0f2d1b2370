// The rules of the platform's profile functions above the file itself: what
// a read answers for a missing file, section or key, how names are listed,
// how the buffer cuts the answer, which writes are refused and what a write
// does to the file's content. Every backend reads and writes its files its
// own way and answers through these, so profile files behave alike on every
// platform (see Platform::GetPrivateProfileString and
// Platform::WritePrivateProfileString).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/profile_document.h"
#include "runtime/text.h"

namespace qv::platform {

// The largest profile file read, in bytes (64 MB). The largest schedule in
// use holds about 11 MB; a file beyond this is not a profile anyone keeps
// by hand or by the editors, and reading it whole would hold that much
// memory for every load. A larger file is refused from its size alone,
// before any of it is read.
inline constexpr int64_t kMaxProfileFileBytes = int64_t{64} << 20;

// Why a file of `bytes` bytes is refused, said after its name: "is
// 2147483648 bytes, larger than the 64 MB such a file may hold (make it
// smaller or choose another file)".
std::string TooLargeText(int64_t bytes);

// The default value as a read of a key returns it into a buffer of `size`:
// trailing blanks removed (never its first character), then copied as
// CopyQuoted copies it.
std::string ProfileDefault(const Text& default_value, size_t size);

// `text` copied into a buffer of `size` as the platform copies a default:
// cut to `size` - 1 characters, and one pair of enclosing quotes (" or ')
// removed. A cut that keeps the closing quote but not the character before
// it, as the platform's does, loses that character instead ("abc" in a
// buffer of 4 gives ab).
std::string CopyQuoted(std::string_view text, size_t size);

// What GetPrivateProfileString answers, given the file's parsed content
// (null when the file is missing or cannot be read): the value cut to
// `size` - 1 characters, or the default (see ProfileDefault). With an
// absent section, the section names; with an absent key, the key names of
// the first section of that name: each name followed by a NUL, every
// occurrence of a repeated name listed (sections without a name and keys
// beginning with ";" left out), cut to `size` - 2 unless the list and one
// more NUL leave a character of the buffer over. A key list that shows no
// first name (the section is missing or has no keys, its first key has no
// name, or the buffer holds 2 or fewer) answers the default untrimmed, as
// CopyQuoted copies it.
std::string ReadProfile(const ProfileDocument* document, const Text& section, const Text& key,
                        const Text& default_value, size_t size);

// 0 when a write of these arguments can be stored, else kErrInvalidCall: an
// empty file name or one holding a NUL, an absent section, a name or value
// holding a line break (it would turn into other lines on the next load) or
// a key holding "=" (it would read back as another key).
int CheckProfileWrite(const Text& section, const Text& key, const Text& value, std::string_view file);

// The file's content after the write: an absent `key` removes the section,
// an absent `value` the key, anything else sets the value. Nothing when the
// write changes nothing; the file is then left untouched (not even created).
std::optional<std::string> EditProfile(const ProfileDocument& document, const Text& section,
                                       const Text& key, const Text& value);

}  // namespace qv::platform
