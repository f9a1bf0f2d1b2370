// The common-dialog control: the file-open and print dialogs, keeping their
// settings between uses within the form that owns the control.
#pragma once

#include <cstdint>
#include <string>

namespace qv::forms {

struct CommonDialog {
  // "Description|pattern;pattern|Description|pattern"; entries are 1-based.
  std::string Filter;
  int FilterIndex = 1;
  // The platform's flag bits (0x1000 the file must exist, 0x4 hide read-only, 0x200000 long names).
  int32_t Flags = 0;
  // Raise 32755 ("Cancel was selected.") when the user cancels.
  bool CancelError = false;
  // The file chosen last; kept when the user cancels.
  std::string FileName;
  std::string DialogTitle;
};

inline constexpr int32_t kOFNFileMustExist = 0x1000;
inline constexpr int kErrCancelSelected = 32755;

}  // namespace qv::forms
