/*
 * Finds the first file that matches a name or pattern inside its own trace frame and turns every
 * failure into an empty result. The catch keeps exceptions inside, so the frame is always popped.
 */
#include "stayrix/my_dir.h"

#include <vector>

#include "runtime/ascii.h"
#include "stayrix/traced.h"

namespace qv::stayrix {

std::string MyDir(Kit& kit, platform::Platform& platform, const Text& Filename,
                  std::optional<int32_t> FileAttributes) {
  constexpr const char* kModule = "COMMON";
  std::string args = ArgText(
      {{"Filename", Filename.absent() ? "<Missing>" : Filename.view()},
       {"FileAttributes", FileAttributes ? std::to_string(*FileAttributes) : "<Missing>"}});
  // Its own handler, whether or not the kit traps errors: any failure is "not found".
  kit.sxPUSH(kModule, "FUNCTION MYDIR", args);
  std::string result;
  try {
    // A blank or all-space name skips the search, leaving the result empty.
    if (!TrimBlanks(Filename.view()).empty()) {
      std::vector<std::string> names = platform.FindFiles(Filename.view(), FileAttributes.value_or(0));
      if (!names.empty()) result = names.front();
    }
  } catch (...) {
    // A failure discards any partial result, so callers see "not found".
    result.clear();
  }
  kit.sxPOP(kModule, "FUNCTION MYDIR", "");
  return result;
}

}  // namespace qv::stayrix
