// Qt's file-open and folder-browse dialogs behind the Ui calls: what they
// open with, what a confirmation returns and what a cancel keeps.
#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "forms/common_dialog.h"
#include "qt/qt_ui.h"
#include "runtime/errors.h"

namespace qv::qt {
namespace {

// Waits for the next modal file dialog to show, then acts on it.
void WhenDialogShown(std::function<void(QFileDialog*)> act) {
  // The timer is parented to the application object, so it lives on after this function returns.
  // It keeps polling every 10 ms while the caller's next call runs the dialog's modal event loop.
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
    auto* w = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    // Each tick returns early until a file dialog is the active modal widget and visible. Any
    // other kind of modal widget is passed over in the same way.
    if (!w || !w->isVisible()) return;
    // The timer is stopped before the action runs, so the action fires once. This holds even when
    // the action closes the dialog and events are processed inside it. The timer is deleted with
    // deleteLater because it is the sender of the slot that is still running.
    poll->stop();
    poll->deleteLater();
    act(w);
  });
  poll->start(10);
}

// The folder passed in is both the default and the expected result, since confirming at once
// returns it. A cancel yields an empty string. The third case names a folder that does not exist
// and cancels, so it also expects an empty string.
TEST(QtFolderBrowser, OpensOnTheDefaultAndReturnsItsPathOrNothing) {
  QTemporaryDir temp;
  ASSERT_TRUE(QDir(temp.path()).mkdir("Missions"));
  // The absolute path to the subfolder, used as the default folder and as the confirmed result.
  const std::string missions = QDir(temp.path()).filePath("Missions").toStdString();
  const struct {
    const char* name;
    std::string default_folder, prompt;
    bool accept;
    std::string result;
    QString title_if_prompted;
  } cases[] = {
      {"confirmed at once", missions, "Select the directory that contains your mission files:",
       true, missions, "Select the directory that contains your mission files:"},
      {"cancel", missions, "Pick", false, "", "Pick"},
      {"missing default, no prompt", missions + "/none", "", false, "", ""},
  };
  QtUi ui;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QString title;
    bool directories = false;
    // This is registered again for each case, because the poll timer deletes itself after handling
    // one dialog.
    WhenDialogShown([&](QFileDialog* d) {
      title = d->windowTitle();
      directories = d->fileMode() == QFileDialog::Directory;
      if (c.accept) static_cast<QDialog*>(d)->accept();  // the dialog's own accept runs
      else d->reject();
    });
    EXPECT_EQ(ui.BrowseForFolder(c.default_folder, c.prompt, nullptr), c.result);
    // Every case, the cancelled ones too, must open in directory mode.
    EXPECT_TRUE(directories);
    // With an empty prompt the title is not checked at all.
    if (!c.prompt.empty()) {
      EXPECT_EQ(title, c.title_if_prompted);
    }
  }
}

// Each "name|patterns" pair becomes a Qt name filter, with semicolons turned into spaces:
// "Programs|*.exe;*.com" gives "Programs (*.exe *.com)". FilterIndex counts from 1, so 2
// preselects the second filter.
TEST(QtOpenDialog, ShowsFiltersAndTheLastFileAndKeepsItOnCancel) {
  QTemporaryDir temp;
  const QString program = QDir(temp.path()).filePath("qv.exe");
  // An empty file is created, so the preselected name refers to a file that exists while the
  // dialog is in ExistingFile mode.
  QFile file(program);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();

  QtUi ui;
  forms::CommonDialog dialog;
  dialog.Filter = "Programs|*.exe;*.com|All Files|*.*";
  dialog.FilterIndex = 2;
  dialog.Flags = forms::kOFNFileMustExist;
  dialog.FileName = program.toStdString();
  QStringList filters;
  QString selected_filter;
  bool must_exist = false;
  WhenDialogShown([&](QFileDialog* d) {
    filters = d->nameFilters();
    selected_filter = d->selectedNameFilter();
    must_exist = d->fileMode() == QFileDialog::ExistingFile;
    // Nothing is typed, so the confirmed name is the preselected one, and FileName ends up
    // unchanged.
    static_cast<QDialog*>(d)->accept();  // the last file is offered again
  });
  ui.ShowOpen(dialog, nullptr);
  EXPECT_EQ(filters, QStringList({"Programs (*.exe *.com)", "All Files (*.*)"}));
  EXPECT_EQ(selected_filter, "All Files (*.*)");
  EXPECT_TRUE(must_exist);
  EXPECT_EQ(dialog.FileName, program.toStdString());

  // A cancel keeps the name; with CancelError it raises 32755.
  for (bool cancel_error : {false, true}) {
    SCOPED_TRACE(cancel_error ? "CancelError" : "no CancelError");
    dialog.CancelError = cancel_error;
    WhenDialogShown([](QFileDialog* d) { d->reject(); });
    // This stays 0 when ShowOpen returns without throwing.
    int raised = 0;
    try {
      ui.ShowOpen(dialog, nullptr);
    } catch (const RuntimeError& e) {
      raised = e.number();
    }
    EXPECT_EQ(raised, cancel_error ? forms::kErrCancelSelected : 0);
    EXPECT_EQ(dialog.FileName, program.toStdString());
  }
}

// The names the dialog lists in its folder, in name order.
QStringList Listed(QFileDialog* d) {
  // With no proxy model the list is empty, and the caller's wait keeps polling.
  auto* proxy = d->proxyModel();
  if (!proxy) return {};
  auto* files = qobject_cast<QFileSystemModel*>(proxy->sourceModel());
  // The dialog's current directory is mapped into proxy coordinates. As a result, only the
  // filtered children of that folder are counted.
  const QModelIndex folder = proxy->mapFromSource(files->index(d->directory().absolutePath()));
  QStringList names;
  for (int row = 0; row < proxy->rowCount(folder); ++row) names << proxy->index(row, 0, folder).data().toString();
  // The sort ignores case, so "Tool.EXE" comes after "run.bat", as in the expected lists.
  names.sort(Qt::CaseInsensitive);
  return names;
}

// The "Program Files" filter is expected to show the folder, the two names that match a pattern
// (including "Tool.EXE" against *.exe), and "job". "job" has no extension, only its owner-execute
// bit. "notes" and "A.MIS" appear only under *.*.
TEST(QtOpenDialog, TheProgramEntryListsThisSystemsProgramsToo) {
  QTemporaryDir temp;
  const QDir dir(temp.path());
  ASSERT_TRUE(dir.mkdir("folder"));
  for (const char* name : {"job", "notes", "Tool.EXE", "run.bat", "A.MIS"}) {
    QFile file(dir.filePath(name));
    // Each QFile closes when it goes out of scope, which leaves an empty file behind.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // Only "job" gets the execute bit, so it counts as a program here even though it matches no
  // pattern.
  QFile::setPermissions(dir.filePath("job"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  QtUi ui;
  forms::CommonDialog dialog;
  dialog.Filter = "Program Files (EXE COM BAT)|*.com;*.bat;*.exe|All Files (*.*)|*.*";
  dialog.FileName = dir.filePath("notes").toStdString();  // opens in that folder
  const QStringList expected_programs({"folder", "job", "run.bat", "Tool.EXE"});
  const QStringList expected_all({"A.MIS", "folder", "job", "notes", "run.bat", "Tool.EXE"});
  QStringList programs, everything;
  WhenDialogShown([&](QFileDialog* d) {
    // The folder is read in the background: wait for the listing to settle.
    (void)QTest::qWaitFor([&] { return Listed(d) == expected_programs; }, 5000);
    programs = Listed(d);
    // The user picks the second entry with the keyboard.
    auto* types = d->findChild<QComboBox*>("fileTypeCombo");
    // No FilterIndex is set, so the first filter starts selected and Down moves to "All Files".
    if (types) QTest::keyClick(types, Qt::Key_Down);
    (void)QTest::qWaitFor([&] { return Listed(d) == expected_all; }, 5000);
    everything = Listed(d);
    // Rejecting ends ShowOpen. CancelError was never set, so nothing is thrown.
    d->reject();
  });
  ui.ShowOpen(dialog, nullptr);
  EXPECT_EQ(programs, expected_programs);
  EXPECT_EQ(everything, expected_all);
}

}  // namespace
}  // namespace qv::qt
