// The file search's name patterns, as the platform matches them.
#pragma once

#include <string_view>

namespace qv::platform {

// Whether `name` matches `pattern` without regard to letter case: "*" any
// run of characters, "?" any one. As on Windows, a pattern ending in ".*"
// ("*.*", "name.*") also matches names without an extension.
bool MatchFileName(std::string_view pattern, std::string_view name);

}  // namespace qv::platform
