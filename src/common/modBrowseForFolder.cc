#include "common/modBrowseForFolder.h"

#include "common/services.h"
#include "stayrix/traced.h"

namespace qv {

std::string BrowseDefaultFolder;

int32_t BrowseOwnerHandle(const forms::Form* Parent) {
  if (!Parent) return 0;
  // Forms have no window handle of their own here. A hash of the form's name
  // (32-bit FNV-1a, kept positive and non-zero) lets traces of different runs
  // be compared.
  uint32_t hash = 2166136261u;
  for (unsigned char c : Parent->Name()) {
    hash ^= c;
    hash *= 16777619u;
  }
  hash &= 0x7FFFFFFFu;
  return static_cast<int32_t>(hash == 0 ? 1 : hash);
}

std::string BrowseForFolder(Services& services, const std::string& DefaultFolder,
                            forms::Form* Parent, const std::string& Caption) {
  std::string result;
  // The hyphen after DefaultFolder is how this frame has always been written.
  const std::string args = "(DefaultFolder-" + DefaultFolder +
                           ", Parent=" + std::to_string(BrowseOwnerHandle(Parent)) +
                           ", Caption=" + Caption + ")";
  stayrix::Traced(services.kit, "BrowseForFolder", "Function BrowseForFolder", args, [&] {
    BrowseDefaultFolder = DefaultFolder;
    // The dialog opens with BrowseDefaultFolder selected when it exists and
    // answers "" for a cancel or a choice outside the file system.
    result = services.ui.BrowseForFolder(BrowseDefaultFolder, Caption, Parent);
  });
  return result;
}

}  // namespace qv
