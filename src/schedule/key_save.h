// KeySave: the writes of one save of several keys (an editor's OK or
// Finished), made so that a save the file refuses part way leaves the event
// as it stood rather than half new and half old.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/services.h"
#include "runtime/text.h"

namespace qv {

class KeySave {
 public:
  KeySave(Services& services, std::string file) : s_(services), file_(std::move(file)) {}

  // Notes what `key` of `section` holds and writes `value` through WriteINI.
  // False when the file refused it: WriteINI has reported it, and the save
  // stops there.
  bool Write(std::string_view section, std::string_view key, const Text& value);

  // Puts every key this save wrote back as it was, the last written first,
  // and forgets them. The file has just refused a write and the user has
  // been told: a put-back it refuses too is not reported as an error again,
  // but the keys that keep their new values are named once, with the file.
  void PutBack();

 private:
  struct Before {
    std::string section, key;
    std::optional<std::string> value;  // none: the key was not there
  };

  Services& s_;
  std::string file_;
  std::vector<Before> written_;
};

}  // namespace qv
