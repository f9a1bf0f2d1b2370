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

// The default value as a read returns it: trailing blanks removed (never its
// first character), then one pair of enclosing quotes.
std::string ProfileDefault(const Text& default_value);

// What GetPrivateProfileString answers, given the file's parsed content
// (null when the file is missing or cannot be read): the value or the
// default, cut to `size` - 1 characters; or the section or key names, each
// followed by a NUL (sections without a name and keys beginning with ";"
// left out), cut to `size` - 2 unless the list and one more NUL leave a
// character of the buffer over.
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
