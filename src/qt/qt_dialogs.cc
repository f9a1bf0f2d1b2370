// The file-open and folder-browse dialogs of the Qt front-end. Both use Qt's
// own dialog rather than the desktop's, so they look and behave the same
// everywhere (and can be driven by tests without a desktop).
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include "qt/qt_focus.h"
#include "qt/qt_form.h"
#include "qt/qt_ui.h"
#include "qt/qt_units.h"
#include "runtime/errors.h"

namespace qv::qt {
namespace {

QWidget* OwnerWindow(forms::Form* owner) {
  if (owner) {
    if (QtForm* rendered = QtForm::Find(*owner)) return rendered->Window();
  }
  return ActiveWindow();
}

// "Description|pattern;pattern|Description|pattern" as Qt's name filters,
// "Description (pattern pattern)", one per pair. A description without a
// pattern matches everything.
QStringList NameFilters(const std::string& filter) {
  QStringList filters;
  if (filter.empty()) return filters;
  const QStringList parts = ToQ(filter).split(u'|');
  for (qsizetype i = 0; i < parts.size(); i += 2) {
    QString patterns = i + 1 < parts.size() ? parts[i + 1] : QString();
    patterns.replace(u';', u' ');
    patterns = patterns.simplified();
    if (patterns.isEmpty()) patterns = QStringLiteral("*");
    filters << parts[i] + QStringLiteral(" (") + patterns + u')';
  }
  return filters;
}

}  // namespace

void QtUi::ShowOpen(forms::CommonDialog& dialog, forms::Form* owner) {
  FocusReturn focus_back;
  QFileDialog box(OwnerWindow(owner));
  box.setObjectName(QStringLiteral("OpenDialog"));
  box.setOption(QFileDialog::DontUseNativeDialog);
  box.setAcceptMode(QFileDialog::AcceptOpen);
  box.setFileMode((dialog.Flags & forms::kOFNFileMustExist) ? QFileDialog::ExistingFile
                                                            : QFileDialog::AnyFile);
  if (!dialog.DialogTitle.empty()) box.setWindowTitle(ToQ(dialog.DialogTitle));
  const QStringList filters = NameFilters(dialog.Filter);
  if (!filters.isEmpty()) {
    box.setNameFilters(filters);
    if (dialog.FilterIndex >= 1 && dialog.FilterIndex <= filters.size())
      box.selectNameFilter(filters[dialog.FilterIndex - 1]);
  }
  // The file chosen last is offered again.
  if (!dialog.FileName.empty()) {
    const QFileInfo last(ToQ(dialog.FileName));
    if (last.dir().exists()) box.setDirectory(last.dir());
    box.selectFile(last.fileName());
  }
  if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) {
    forms::Ui::ShowOpen(dialog, owner);  // a cancel: the name stays, 32755 with CancelError
    return;
  }
  dialog.FileName = FromQ(QDir::toNativeSeparators(box.selectedFiles().first()));
  if (const qsizetype chosen = filters.indexOf(box.selectedNameFilter()); chosen >= 0)
    dialog.FilterIndex = static_cast<int>(chosen) + 1;
}

std::string QtUi::BrowseForFolder(const std::string& default_folder, const std::string& prompt,
                                  forms::Form* owner) {
  FocusReturn focus_back;
  QFileDialog box(OwnerWindow(owner));
  box.setObjectName(QStringLiteral("BrowseForFolderDialog"));
  box.setOption(QFileDialog::DontUseNativeDialog);
  box.setOption(QFileDialog::ShowDirsOnly);
  box.setFileMode(QFileDialog::Directory);
  box.setAcceptMode(QFileDialog::AcceptOpen);
  if (!prompt.empty()) box.setWindowTitle(ToQ(prompt));
  // The default folder is shown selected in its parent's listing, so
  // confirming at once chooses it; one that does not exist is ignored.
  const QFileInfo start(ToQ(default_folder));
  if (!default_folder.empty() && start.isDir()) {
    const QString path = start.absoluteFilePath();
    QDir parent(path);
    if (parent.cdUp()) {
      box.setDirectory(parent);
      box.selectFile(path);
    } else {
      box.setDirectory(path);  // a root has no parent to show it in
    }
  }
  if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return "";
  return FromQ(QDir::toNativeSeparators(box.selectedFiles().first()));
}

}  // namespace qv::qt
