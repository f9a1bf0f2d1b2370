#include "stayrix/untrapped.h"

#include <cstdlib>

namespace qv::stayrix {

void UntrappedError(forms::Ui& ui, const std::string& program, const RuntimeError& error) {
  // The program ends whatever happens here: a message that cannot be shown
  // must not keep it alive.
  try {
    ui.SetMousePointer(forms::MousePointer::kDefault);
    ui.MsgBox("Run-time error '" + std::to_string(error.number()) + "':\r\n\r\n" + error.description(),
              forms::MsgButtons::kOK, forms::MsgIcon::kCritical, program);
  } catch (...) {
  }
  std::exit(EXIT_FAILURE);
}

}  // namespace qv::stayrix
