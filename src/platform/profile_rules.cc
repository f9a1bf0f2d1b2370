#include "platform/profile_rules.h"

#include <string>

#include "runtime/errors.h"

namespace qv::platform {
namespace {

bool HasLineBreak(const Text& t) { return t.view().find_first_of("\r\n") != std::string_view::npos; }

// The names a listing gives, each followed by a NUL: the section names, or
// the key names of `section`, every occurrence of a repeated name included.
// The platform's lists leave out sections without a name and keys that begin
// with ";" (comment lines that hold an "="), though a read by name still
// finds them; a key without a name is listed, as an empty name.
std::string ListedNames(const ProfileDocument& document, const Text& section) {
  std::string out;
  if (section.absent()) {
    for (std::string_view name : document.SectionNames())
      if (!name.empty()) out.append(name).push_back('\0');
  } else {
    for (std::string_view name : document.KeyNames(section.view()))
      if (!name.starts_with(';')) out.append(name).push_back('\0');
  }
  return out;
}

// Cuts a list to the buffer: the whole list when it and one more NUL leave
// a character of the buffer over; else `size` - 2 characters, and the
// platform ends the last, cut name with two NULs.
void CutList(std::string& names, size_t size) {
  if (names.size() + 1 >= size) names.resize(size >= 2 ? size - 2 : 0);
}

}  // namespace

std::string ProfileDefault(const Text& default_value, size_t size) {
  std::string_view v = default_value.view();
  while (v.size() > 1 && v.back() == ' ') v.remove_suffix(1);
  return CopyQuoted(v, size);
}

std::string CopyQuoted(std::string_view text, size_t size) {
  if (size == 0) return "";
  if (text.size() < 2 || (text.front() != '"' && text.front() != '\'') || text.back() != text.front())
    return std::string(text.substr(0, size - 1));
  // The platform copies the text after the opening quote, cut to the buffer,
  // and drops the closing quote only when the buffer held the whole of it:
  // there the cut copy loses its last character in its place.
  const std::string_view after = text.substr(1);
  std::string copy(after.substr(0, size - 1));
  if (size >= after.size() && !copy.empty()) copy.pop_back();
  return copy;
}

std::string ReadProfile(const ProfileDocument* document, const Text& section, const Text& key,
                        const Text& default_value, size_t size) {
  if (size == 0) return "";
  if (section.absent()) {
    std::string names = document ? ListedNames(*document, section) : "";
    CutList(names, size);
    return names;
  }
  if (key.absent()) {
    std::string names = document ? ListedNames(*document, section) : "";
    CutList(names, size);
    // A list that shows no first name (none at all, a first key without a
    // name, or a buffer too small for a character of it) answers the
    // default, taken as it is given: only enclosing quotes go.
    if (names.empty() || names.front() == '\0') return CopyQuoted(default_value.view(), size);
    return names;
  }
  if (auto value = document ? document->Get(section.view(), key.view()) : std::nullopt)
    return std::string(value->substr(0, size - 1));
  return ProfileDefault(default_value, size);
}

int CheckProfileWrite(const Text& section, const Text& key, const Text& value, std::string_view file) {
  if (file.empty() || file.find('\0') != std::string_view::npos || section.absent() ||
      HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
      key.view().find('=') != std::string_view::npos)
    return kErrInvalidCall;
  return 0;
}

std::optional<std::string> EditProfile(const ProfileDocument& document, const Text& section,
                                       const Text& key, const Text& value) {
  if (key.absent()) return document.DeleteSection(section.view());
  if (value.absent()) return document.DeleteKey(section.view(), key.view());
  return document.Set(section.view(), key.view(), value.view());
}

std::string TooLargeText(int64_t bytes) {
  return "is " + std::to_string(bytes) + " bytes, larger than the " +
         std::to_string(kMaxProfileFileBytes >> 20) +
         " MB such a file may hold (make it smaller or choose another file)";
}

}  // namespace qv::platform
