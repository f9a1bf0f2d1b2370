// The time editor on screen: Enter in the time box runs OK's validation and
// the refused box gets the focus back; Esc and the close box leave without
// writing.
#include <gtest/gtest.h>

#include "qt_test_support.h"

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <string>

#include "common/services.h"
#include "platform/forwarding_platform.h"
#include "qt/qt_ui.h"
#include "schedule/ScheduleGlobal.h"
#include "schedule/frmScheduleTime.h"
#include "../test_support.h"

namespace qv::qt {
namespace {

using testing::WhenShown;

using qv::testing::ReadFile;
using qv::testing::WriteFile;


// Puts the focus in the box, selects everything with Ctrl+A and deletes it before typing, so the
// new text replaces what the dialog loaded instead of being added to it.
void Retype(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

// Members are built in the order they are declared, and each one uses earlier ones: services needs
// the platform, clock and UI, and schedule needs services, so reordering them would hand out
// objects that are not built yet. The constructor points the schedule at the test's file and
// writes event 3 there before any form reads it.
struct OnScreen {
  qv::testing::TestPlatform tp;
  qv::testing::FakeClock clock{*MakeDate(1998, 12, 7, 22, 30, 0)};
  QtUi ui;
  Services services{*tp.platform, clock, ui};
  ScheduleGlobal schedule{services};
  const std::string ini = tp.dir / "program/qvsched.ini";
  const std::string before = "[Event3]\r\nFrequency=WEEKLY\r\nStartTime=1 AM\r\nStartDate=3/4/1999\r\n";
  OnScreen() {
    schedule.ScheduleFile = ini;
    WriteFile(ini, before);
  }
};

// The callback is registered before Init(3) shows the dialog. It does all the typing and key
// presses while the dialog is up, so the checks after Init see the finished outcome.
TEST(TimeEditorOnScreen, EnterValidatesAndOkSaves) {
  OnScreen s;
  frmScheduleTime form(s.services, s.schedule);
  QStringList refusals;
  QStringList focus_after;  // the dialog's focus widget after each refusal
  bool radios_in_frame = false;
  WhenShown<QDialog>([&](QDialog* dialog) {
    auto* weekly = dialog->findChild<QRadioButton*>("WeeklyRadio");
    radios_in_frame =
        weekly->isChecked() && weekly->parentWidget() == dialog->findChild<QGroupBox*>("Frame1");
    auto* time = dialog->findChild<QLineEdit*>("TimeText");
    auto* year = dialog->findChild<QLineEdit*>("YearText");
    auto press_enter_in_time_box = [&] {
      // Counts the refusals so far, so the wait below ends only when this Enter has added one, not
      // on an earlier refusal.
      const qsizetype seen = refusals.size();
      WhenShown<QMessageBox>([&](QMessageBox* box) {
        refusals << box->windowTitle() + "|" + box->text();
        box->defaultButton()->click();
      });
      time->setFocus();
      QTest::keyClick(time, Qt::Key_Return);
      // The refusal arrives through the event loop, so QTRY_VERIFY keeps processing events until
      // it lands or the wait times out.
      QTRY_VERIFY(refusals.size() > seen);
      // An empty name stands for no focus widget at all, and that would fail the comparison below.
      focus_after << (dialog->focusWidget() ? dialog->focusWidget()->objectName() : QString());
    };
    // 25:00 is refused as a time, which gives the first expected refusal with the focus back on
    // TimeText.
    Retype(time, "25:00");
    press_enter_in_time_box();
    // The time is now good, but a three-digit year is refused, so the focus should go to YearText.
    Retype(time, "10:30 PM");
    Retype(year, "998");
    press_enter_in_time_box();
    // A two-digit year is accepted, and the expected file shows 98 saved as 1998. This last Enter
    // saves and closes the dialog with no message box.
    Retype(year, "98");
    time->setFocus();
    QTest::keyClick(time, Qt::Key_Return);
  });
  form.Init(3);
  EXPECT_EQ(refusals,
            QStringList({"Invalid Date|25:00 is not a valid time. Please correct and try again.",
                         "Invalid Date|The year must be either 2 or 4 characters. Please correct "
                         "and try again."}));
  EXPECT_EQ(focus_after, QStringList({"TimeText", "YearText"}));
  EXPECT_TRUE(radios_in_frame);
  EXPECT_TRUE(form.Unloaded());
  // Only StartTime and StartDate change; Frequency stays WEEKLY because the radio button already
  // held it.
  EXPECT_EQ(ReadFile(s.ini),
            "[Event3]\r\nFrequency=WEEKLY\r\nStartTime=10:30 PM\r\nStartDate=3/4/1998\r\n");
}

TEST(TimeEditorOnScreen, EscAndTheCloseBoxWriteNothing) {
  const struct {
    const char* name;
    std::function<void(QDialog*)> leave;
  } cases[] = {
      {"esc", [](QDialog* d) { QTest::keyClick(d->findChild<QLineEdit*>("TimeText"), Qt::Key_Escape); }},
      {"close box", [](QDialog* d) { d->close(); }},
  };
  // Each case gets a fresh OnScreen, so the file compared at the end is untouched by the other
  // case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OnScreen s;
    frmScheduleTime form(s.services, s.schedule);
    WhenShown<QDialog>([&](QDialog* dialog) {
      // A changed time makes a write visible: if Esc or the close box saved, 11:45 PM would reach
      // the file.
      Retype(dialog->findChild<QLineEdit*>("TimeText"), "11:45 PM");
      c.leave(dialog);
    });
    form.Init(3);
    EXPECT_TRUE(form.Unloaded());
    EXPECT_EQ(ReadFile(s.ini), s.before);
  }
}

// A file that refuses the save: the error dialog reports it once, and the
// time editor stays up with what the user typed until OK saves it.
TEST(TimeEditorOnScreen, ARefusedOkLeavesTheDialogOpenWithTheEntries) {
  qv::testing::TestPlatform tp;
  // OnScreen's platform cannot refuse writes, so this test builds its own rig. Its platform
  // returns error for every profile write while error is nonzero and forwards the write once it is
  // zero.
  struct Refusing : platform::ForwardingPlatform {
    using ForwardingPlatform::ForwardingPlatform;
    int error = kErrPermissionDenied;
    int WritePrivateProfileString(const Text& s, const Text& k, const Text& v, const Text& f) override {
      return error ? error : ForwardingPlatform::WritePrivateProfileString(s, k, v, f);
    }
  } platform(*tp.platform);
  qv::testing::FakeClock clock{*MakeDate(1998, 12, 7, 22, 30, 0)};
  QtUi ui;
  Services services{platform, clock, ui};
  ScheduleGlobal schedule{services};
  schedule.ScheduleFile = tp.dir / "program/qvsched.ini";
  const std::string before = "[Event3]\r\nFrequency=WEEKLY\r\nStartTime=1 AM\r\nStartDate=3/4/1999\r\n";
  WriteFile(schedule.ScheduleFile, before);

  frmScheduleTime form(services, schedule);
  int error_dialogs = 0;
  bool open_after_refusal = false;
  QString time_after_refusal;
  WhenShown<QDialog>([&](QDialog* dialog) {
    auto* time = dialog->findChild<QLineEdit*>("TimeText");
    Retype(time, "11:45 PM");
    // The error dialog comes up over the editor; Continue answers it.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [&error_dialogs, poll] {
      QWidget* w = QApplication::activeModalWidget();
      auto* go_on = w ? w->findChild<QPushButton*>("nsCtrlContinue") : nullptr;
      if (!go_on || !go_on->isVisible()) return;
      poll->stop();
      poll->deleteLater();
      ++error_dialogs;
      go_on->click();
    });
    poll->start(10);
    dialog->findChild<QPushButton*>("OKButton")->click();
    // Read right after the refused click returns: the editor must still be shown, holding the
    // typed time.
    open_after_refusal = dialog->isVisible();
    time_after_refusal = time->text();
    if (const char* dir = std::getenv("QVSCHED_SCREENSHOT_DIR"))
      dialog->grab().save(QString::fromLocal8Bit(dir) + "/time_editor_refused.png", "PNG");
    EXPECT_EQ(ReadFile(schedule.ScheduleFile), before);
    platform.error = 0;  // room made, or permission given
    dialog->findChild<QPushButton*>("OKButton")->click();
  });
  form.Init(3);
  EXPECT_EQ(error_dialogs, 1);
  EXPECT_TRUE(open_after_refusal);
  EXPECT_EQ(time_after_refusal, "11:45 PM");
  EXPECT_TRUE(form.Unloaded());
  EXPECT_EQ(ReadFile(schedule.ScheduleFile),
            "[Event3]\r\nFrequency=WEEKLY\r\nStartTime=11:45 PM\r\nStartDate=3/4/1999\r\n");
}

}  // namespace
}  // namespace qv::qt
