#include "platform/profile_rules.h"

#include <string>

#include "runtime/errors.h"

namespace qv::platform {
namespace {

bool HasLineBreak(const Text& t) { return t.view().find_first_of("\r\n") != std::string_view::npos; }

// The names a listing gives, each followed by a NUL: the section names, or
// the key names of `section`. The platform's lists leave out sections
// without a name and keys that begin with ";" (comment lines that hold an
// "="), though a read by name still finds them.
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

}  // namespace

std::string ProfileDefault(const Text& default_value) {
  std::string_view v = default_value.view();
  while (v.size() > 1 && v.back() == ' ') v.remove_suffix(1);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return std::string(v);
}

std::string ReadProfile(const ProfileDocument* document, const Text& section, const Text& key,
                        const Text& default_value, size_t size) {
  if (size == 0) return "";
  if (section.absent() || key.absent()) {
    std::string names = document ? ListedNames(*document, section) : "";
    // A list ends with one more NUL, and takes the whole buffer only when
    // it leaves a character over; one that does not is cut two short, and
    // the platform ends its last name with two NULs.
    if (!names.empty() || section.absent()) {
      if (names.size() + 1 >= size) names.resize(size >= 2 ? size - 2 : 0);
      return names;
    }
    // A section without keys, or none at all, answers the default.
  }
  std::string result;
  if (auto value = document && !key.absent() ? document->Get(section.view(), key.view()) : std::nullopt)
    result.assign(*value);
  else
    result = ProfileDefault(default_value);
  if (result.size() > size - 1) result.resize(size - 1);
  return result;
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
