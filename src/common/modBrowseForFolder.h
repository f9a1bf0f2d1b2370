// modBrowseForFolder: picking a folder with the platform's folder-browse
// dialog, a given folder already selected.
#pragma once

#include <cstdint>
#include <string>

#include "forms/form.h"

namespace qv {

class Services;

// The folder the next browse opens with. It carries DefaultFolder to the
// dialog and keeps its last value between calls; only one browse can be in
// progress at a time, as the dialog is modal.
extern std::string BrowseDefaultFolder;

// The chosen folder's full path (no separator added at its end), or "" when
// the user cancels or picks something that is no folder of the file system.
// An empty Caption shows the dialog without a prompt.
std::string BrowseForFolder(Services& services, const std::string& DefaultFolder,
                            forms::Form* Parent, const std::string& Caption);

// The number the trace shows for the owner window: 0 for none, otherwise a
// number derived from the form's name, the same for that form in every run.
int32_t BrowseOwnerHandle(const forms::Form* Parent);

}  // namespace qv
