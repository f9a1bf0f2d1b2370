// The file-open and folder-browse dialogs of the Qt front-end.
#include "qt/qt_ui.h"

namespace qv::qt {

void QtUi::ShowOpen(forms::CommonDialog& dialog, forms::Form* owner) {
  forms::Ui::ShowOpen(dialog, owner);
}

std::string QtUi::BrowseForFolder(const std::string& default_folder, const std::string& prompt,
                                  forms::Form* owner) {
  return forms::Ui::BrowseForFolder(default_folder, prompt, owner);
}

}  // namespace qv::qt
