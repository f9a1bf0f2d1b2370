// The print dialog, the printer and the clipboard of the Qt front-end.
#include "qt/qt_ui.h"

namespace qv::qt {

bool QtUi::ShowPrinter(forms::CommonDialog& dialog, forms::Form* owner) {
  return forms::Ui::ShowPrinter(dialog, owner);
}

forms::Printer& QtUi::GetPrinter() { return forms::Ui::GetPrinter(); }

void QtUi::ClipboardClear() {}

void QtUi::ClipboardSetText(const std::string&) {}

}  // namespace qv::qt
