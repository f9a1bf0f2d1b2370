#include "platform/profile_rules.h"

#include <vector>

#include "runtime/errors.h"

namespace qv::platform {
namespace {

bool HasLineBreak(const Text& t) { return t.view().find_first_of("\r\n") != std::string_view::npos; }

std::string JoinWithNuls(const std::vector<std::string_view>& names) {
  std::string out;
  for (std::string_view n : names) out.append(n).push_back('\0');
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
  std::string result;
  if (section.absent()) {
    if (document) result = JoinWithNuls(document->SectionNames());
  } else if (key.absent()) {
    if (document) result = JoinWithNuls(document->KeyNames(section.view()));
    if (result.empty()) result = ProfileDefault(default_value);
  } else if (auto value = document ? document->Get(section.view(), key.view()) : std::nullopt) {
    result.assign(*value);
  } else {
    result = ProfileDefault(default_value);
  }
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

}  // namespace qv::platform
