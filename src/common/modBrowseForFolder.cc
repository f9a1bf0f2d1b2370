#include "common/modBrowseForFolder.h"

namespace qv {

// Provisional: the traced dialog comes with the editors.
std::string BrowseForFolder(Services& services, const std::string& DefaultFolder,
                            forms::Form* Parent, const std::string& Caption) {
  return services.ui.BrowseForFolder(DefaultFolder, Caption, Parent);
}

}  // namespace qv
