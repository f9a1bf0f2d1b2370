#include "schedule/key_save.h"

#include "platform/profile_document.h"
#include "platform/profile_rules.h"

namespace qv {
namespace {

// What a read of a key that is not there gives; no stored value reads so.
constexpr const char* kMissing = "\x01";

}  // namespace

bool KeySave::Write(std::string_view section, std::string_view key, const Text& value) {
  // The whole value, not the most a ReadINI gives: it may have to go back.
  std::string was = s_.platform.GetPrivateProfileString(
      section, key, kMissing, static_cast<size_t>(platform::kMaxProfileFileBytes), file_);
  std::optional<std::string> before;
  if (was != kMissing) before = std::move(was);
  if (!s_.common.WriteINI(file_, section, key, value)) return false;
  written_.push_back({std::string(section), std::string(key), std::move(before)});
  return true;
}

void KeySave::PutBack() {
  std::string kept;
  for (auto it = written_.rbegin(); it != written_.rend(); ++it) {
    const std::string stored = it->value ? platform::ProfileValueToStore(*it->value) : "";
    const Text value = it->value ? Text(stored) : Text::Absent();
    if (s_.platform.WritePrivateProfileString(it->section, it->key, value, file_) != 0)
      kept += (kept.empty() ? "" : ", ") + it->section + " " + it->key;
  }
  written_.clear();
  if (!kept.empty())
    s_.Warning(file_ + " keeps part of a save that did not complete (" + kept +
               "), and would not take the old values back. Free space on its disk or make it "
               "writable, then save the event again.");
}

}  // namespace qv
