// modBrowseForFolder: picking a folder with the platform's folder-browse
// dialog, a given folder already selected.
#pragma once

#include <string>

#include "common/services.h"
#include "forms/form.h"

namespace qv {

// The chosen folder's full path (no separator added at its end), or "" when
// the user cancels or picks something that is no folder of the file system.
std::string BrowseForFolder(Services& services, const std::string& DefaultFolder,
                            forms::Form* Parent, const std::string& Caption);

}  // namespace qv
