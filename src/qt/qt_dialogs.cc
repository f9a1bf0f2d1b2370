// The file-open and folder-browse dialogs of the Qt front-end. Both use Qt's
// own dialog rather than the desktop's, so they look and behave the same
// everywhere (and can be driven by tests without a desktop).
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <vector>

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

// The patterns of each entry of NameFilters' result, in its order.
std::vector<QStringList> FilterPatterns(const QStringList& filters) {
  std::vector<QStringList> patterns;
  for (const QString& f : filters) {
    const qsizetype open = f.lastIndexOf(u'(');
    patterns.push_back(f.mid(open + 1, f.size() - open - 2).split(u' ', Qt::SkipEmptyParts));
  }
  return patterns;
}

// The dialog's listing under the chosen filter entry, matched without regard
// to case as the platform's dialog does. An entry that asks for the
// platform's programs (*.exe, *.com, *.bat) also lists the programs of this
// system, which carry no extension: the files with the execute bit.
class FileFilter final : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

  void Use(const QStringList& patterns) {
    matchers_.clear();
    programs_ = false;
    for (const QString& p : patterns) {
      // "*.*" is every name there, those without a dot included.
      const QString pattern = p == QLatin1String("*.*") ? QStringLiteral("*") : p;
      matchers_.emplace_back(QRegularExpression::wildcardToRegularExpression(pattern),
                             QRegularExpression::CaseInsensitiveOption);
      for (const char* program : {"*.exe", "*.com", "*.bat"})
        if (p.compare(QLatin1String(program), Qt::CaseInsensitive) == 0) programs_ = true;
    }
    invalidateFilter();
  }

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    const auto* files = static_cast<const QFileSystemModel*>(sourceModel());
    const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
    if (info.isDir()) return true;
    for (const QRegularExpression& m : matchers_)
      if (m.match(info.fileName()).hasMatch()) return true;
    return programs_ && info.isExecutable();
  }

 private:
  std::vector<QRegularExpression> matchers_;
  bool programs_ = false;
};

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
    // The dialog's own model lists everything; the filter entry chosen
    // applies in the proxy.
    auto* listing = new FileFilter(&box);
    box.setProxyModel(listing);
    auto* files = qobject_cast<QFileSystemModel*>(listing->sourceModel());
    const std::vector<QStringList> patterns = FilterPatterns(filters);
    auto use = [&box, files, listing, filters, patterns] {
      const qsizetype chosen = filters.indexOf(box.selectedNameFilter());
      if (files) files->setNameFilters({});
      listing->Use(chosen >= 0 ? patterns[size_t(chosen)] : QStringList{QStringLiteral("*")});
    };
    box.setNameFilters(filters);
    if (dialog.FilterIndex >= 1 && dialog.FilterIndex <= filters.size())
      box.selectNameFilter(filters[dialog.FilterIndex - 1]);
    use();
    QObject::connect(&box, &QFileDialog::filterSelected, &box, use);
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
