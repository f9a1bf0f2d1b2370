// QtUi: message boxes answered by a timer that finds the box and presses a
// button, and a modal form that returns when a button unloads it.
#include <gtest/gtest.h>

#include "qt_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>

#include "common/services.h"
#include "forms/form.h"
#include "qt/qt_form.h"
#include "qt/qt_ui.h"
#include "qt/qt_units.h"
#include "../test_support.h"

namespace qv::qt {
namespace {

using testing::WhenShown;

using forms::MsgAnswer;
using forms::MsgButtons;
using forms::MsgIcon;


// What the answering handler recorded from the box before pressing a button.
struct Seen {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;  // object names, left to right
  QString default_button;
  QFont font;
};

// One row per button set: the button to press, the expected answer and icon, and the left-to-right
// button names.
struct MsgCase {
  const char* name;
  MsgButtons buttons;
  MsgIcon icon;
  // The button to press, or "" to press Esc.
  QString press;
  MsgAnswer expected;
  QMessageBox::Icon expected_icon;
  QStringList expected_buttons;
};

TEST(QtUiMsgBox, AnswersShowsExactTextAndMapsButtons) {
  using B = QMessageBox;
  // Esc answers with Cancel where there is one. With OK alone it answers OK, and with Yes/No it
  // answers No. kExclamation shows as Qt's Warning icon.
  const MsgCase cases[] = {
      {"ok", MsgButtons::kOK, MsgIcon::kInformation, "OK", MsgAnswer::kOK, B::Information, {"OK"}},
      {"ok esc", MsgButtons::kOK, MsgIcon::kNone, "", MsgAnswer::kOK, B::NoIcon, {"OK"}},
      {"okcancel cancel", MsgButtons::kOKCancel, MsgIcon::kQuestion, "Cancel", MsgAnswer::kCancel,
       B::Question, {"OK", "Cancel"}},
      {"okcancel esc", MsgButtons::kOKCancel, MsgIcon::kQuestion, "", MsgAnswer::kCancel,
       B::Question, {"OK", "Cancel"}},
      {"abort retry ignore", MsgButtons::kAbortRetryIgnore, MsgIcon::kCritical, "Abort",
       MsgAnswer::kAbort, B::Critical, {"Abort", "Retry", "Ignore"}},
      {"yes no cancel", MsgButtons::kYesNoCancel, MsgIcon::kExclamation, "No", MsgAnswer::kNo,
       B::Warning, {"Yes", "No", "Cancel"}},
      {"yes no cancel esc", MsgButtons::kYesNoCancel, MsgIcon::kExclamation, "",
       MsgAnswer::kCancel, B::Warning, {"Yes", "No", "Cancel"}},
      {"yes no yes", MsgButtons::kYesNo, MsgIcon::kQuestion, "Yes", MsgAnswer::kYes, B::Question,
       {"Yes", "No"}},
      {"yes no esc", MsgButtons::kYesNo, MsgIcon::kQuestion, "", MsgAnswer::kNo, B::Question,
       {"Yes", "No"}},
      {"retry cancel", MsgButtons::kRetryCancel, MsgIcon::kCritical, "Retry", MsgAnswer::kRetry,
       B::Critical, {"Retry", "Cancel"}},
  };
  QtUi ui;
  for (const MsgCase& c : cases) {
    SCOPED_TRACE(c.name);
    Seen seen;
    // press is captured by value, because the handler runs inside MsgBox after the case row has
    // been read.
    WhenShown<QMessageBox>([&seen, press = c.press](QMessageBox* box) {
      seen = {box->windowTitle(), box->text(), box->icon(), {}, {}, box->font()};
      QList<QAbstractButton*> buttons = box->buttons();
      // The buttons are sorted by their screen x position, so the recorded order is the one the
      // user sees, whatever order buttons() returns.
      std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
        return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
      });
      for (QAbstractButton* b : buttons) seen.buttons << b->objectName();
      if (box->defaultButton()) seen.default_button = box->defaultButton()->objectName();
      if (press.isEmpty()) QTest::keyClick(box, Qt::Key_Escape);
      else box->findChild<QAbstractButton*>(press)->click();
    });
    // The text mixes "\r\n" and a lone "\r". Both must appear as "\n".
    const MsgAnswer answer = ui.MsgBox("Line one\r\nline two\rline three", c.buttons, c.icon,
                                       "Exact title");
    EXPECT_EQ(answer, c.expected);
    EXPECT_EQ(seen.title, "Exact title");
    EXPECT_EQ(seen.text, "Line one\nline two\nline three");
    EXPECT_EQ(seen.icon, c.expected_icon);
    EXPECT_EQ(seen.buttons, c.expected_buttons);
    // In every row the default button is the leftmost one.
    EXPECT_EQ(seen.default_button, c.expected_buttons.front());
    EXPECT_EQ(seen.font, FormFont()) << "the forms' face and size";
  }
}

TEST(QtUiMsgBox, AbortRetryIgnoreIgnoresEscAndTheCloseBox) {
  QtUi ui;
  bool still_shown = false;
  WhenShown<QMessageBox>([&](QMessageBox* box) {
    QTest::keyClick(box, Qt::Key_Escape);
    box->close();
    // This is read after both Esc and the close box have been tried. Retry then ends the box.
    still_shown = box->isVisible();
    box->findChild<QAbstractButton*>("Retry")->click();
  });
  EXPECT_EQ(ui.MsgBox("Disk full", MsgButtons::kAbortRetryIgnore, MsgIcon::kCritical, "t"),
            MsgAnswer::kRetry);
  EXPECT_TRUE(still_shown);
}

// The processor time the whole process has used, in seconds.
double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

TEST(QtUiWait, ATraceCallWaitingForTheErrorDialogSleeps) {
  ::qv::testing::TestPlatform tp;
  ::qv::testing::FakeClock clock;
  QtUi ui;
  // Services binds the test platform, the fake clock and the Qt Ui, and the kit works through
  // them.
  Services s{*tp.platform, clock, ui};
  s.kit.sxSTART();
  // The dialog is up; the user answers it after a while.
  s.kit.DialogOpened();
  // The answer arrives 300 ms later, from a timer that the waiting call must itself let run.
  QTimer::singleShot(300, [&] { s.kit.DialogAnswered(); });
  const double cpu_before = CpuSeconds();
  const auto wall_before = std::chrono::steady_clock::now();
  s.kit.sxPUSH("frmScheduleGrid", "SUB TICKTIMER_TIMER", "()");
  const double cpu = CpuSeconds() - cpu_before;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
  // The push is recorded even though it waited for the dialog.
  EXPECT_EQ(s.kit.TraceDepth(), 1);
  // The ASSERT stops the test if the call did not wait for the answer, because the CPU ratio would
  // mean nothing then.
  ASSERT_GE(wall, 0.25);
  // Polling for events uses the processor the whole time; blocking for them
  // almost none. The margin is wide: this is no benchmark.
  EXPECT_LT(cpu, wall / 4) << "cpu " << cpu << " s over " << wall << " s";
}

TEST(QtUiWait, AWaitEndsByItsBoundWhenNothingArrives) {
  QtUi ui;
  QCoreApplication::processEvents();  // what earlier tests left behind
  // Without its guard the wait would sleep until this goes off.
  bool woken_by_watchdog = false;
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] { woken_by_watchdog = true; });
  // The 5000 ms watchdog is far past the wait's bound of 20, so it firing would show the wait
  // ignored its bound.
  watchdog.start(5000);
  ui.WaitForEvents(20);
  EXPECT_FALSE(woken_by_watchdog);
}

// A minimal modal form. Its OK button unloads it, and as Default it also answers Return.
class Dialog : public forms::Form {
 public:
  Dialog() : Form("frmDialog") {
    SetCaption("Modal");
    SetSize(4000, 2000);
    cmdOK.SetCaption("OK");
    cmdOK.Move(120, 120, 1215, 375);
    cmdOK.Default = true;
    // Unloading from inside Click is what makes ShowModal return.
    cmdOK.Click = [this] { Unload(); };
    Load = [this] { ++loads; };
  }
  forms::CommandButton cmdOK{*this, "cmdOK"};
  int loads = 0;
};

TEST(QtUiShowModal, ReturnsWhenAButtonUnloadsTheForm) {
  QtUi ui;
  Dialog dialog;
  bool was_modal_dialog = false;
  QSize client;
  WhenShown<QDialog>([&](QDialog* w) {
    was_modal_dialog = w->isModal() && w->windowTitle() == "Modal";
    // The size of the dialog widget, compared below with the model's client area in pixels.
    client = w->size();
    w->findChild<QPushButton*>("cmdOK")->click();
  });
  ui.ShowModal(dialog);
  EXPECT_TRUE(dialog.Unloaded());
  EXPECT_TRUE(was_modal_dialog);
  EXPECT_EQ(dialog.loads, 1);
  // The dialog's client area is the model's, and the widgets are gone.
  EXPECT_EQ(client, QSize(TwipsToPixels(4000 - dialog.frame_width),
                          TwipsToPixels(2000 - dialog.frame_height)));
  // After ShowModal returns, no view is registered for the form.
  EXPECT_EQ(QtForm::Find(dialog), nullptr);
  EXPECT_FALSE(dialog.attached);
  // No WhenShown handler is registered here, so if the form showed again the call would block.
  ui.ShowModal(dialog);  // an unloaded form returns at once
}

TEST(QtUiShowModal, EscWithoutCancelButtonKeepsTheDialogOpen) {
  QtUi ui;
  Dialog dialog;
  bool still_open = false;
  WhenShown<QDialog>([&](QDialog* w) {
    // The form has no Cancel button, so Esc is ignored. Return then presses the default OK.
    QTest::keyClick(w, Qt::Key_Escape);
    still_open = w->isVisible() && !dialog.Unloaded();
    QTest::keyClick(w, Qt::Key_Return);
  });
  ui.ShowModal(dialog);
  EXPECT_TRUE(still_open);
  EXPECT_TRUE(dialog.Unloaded());
}

// A window that counts its activations and holds two text boxes.
class Owner : public forms::Form {
 public:
  Owner() : Form("frmOwner") {
    SetCaption("Owner");
    SetSize(6000, 3000);
    txtFirst.Move(120, 120, 2400, 315);
    txtSecond.Move(120, 600, 2400, 315);
    // txtFirst keeps the lower TabIndex and takes the focus on activation. That is why the test
    // moves the focus to txtSecond by hand.
    txtSecond.SetTabIndex(1);
    Activate = [this] { ++activations; };
    Deactivate = [this] { ++deactivations; };
  }
  forms::TextBox txtFirst{*this, "txtFirst"};
  forms::TextBox txtSecond{*this, "txtSecond"};
  int activations = 0, deactivations = 0;
};

TEST(QtUiShowModal, TheOwnerIsActivatedAgainWithItsFocusWhenAModalCloses) {
  QtUi ui;
  Owner owner;
  QtForm view(owner, /*modal=*/false);
  view.Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view.Window()));
  EXPECT_EQ(owner.activations, 1);
  // The focus is put on the second box, so a restore to the first control would be caught.
  owner.txtSecond.SetFocus();
  const struct {
    const char* name;
    std::function<void()> open;
  } modals[] = {
      {"message box",
       [&] {
         WhenShown<QMessageBox>([](QMessageBox* box) { box->defaultButton()->click(); });
         ui.MsgBox("Saved.", MsgButtons::kOK, MsgIcon::kInformation, "Note");
       }},
      {"form",
       [&] {
         Dialog dialog;
         WhenShown<QDialog>([](QDialog* w) { w->findChild<QPushButton*>("cmdOK")->click(); });
         ui.ShowModal(dialog);
       }},
  };
  // Each modal deactivates the owner once and activates it again once, so the expected counts rise
  // by one per round.
  int round = 1;
  for (const auto& modal : modals) {
    SCOPED_TRACE(modal.name);
    modal.open();
    ++round;
    // Reactivation arrives through window events, so QTRY polls for it.
    QTRY_COMPARE(owner.activations, round);
    EXPECT_EQ(owner.deactivations, round - 1);
    EXPECT_TRUE(view.Window()->isActiveWindow());
    // The owner gets back the control that had the focus, not the first one in tab order.
    EXPECT_EQ(QApplication::focusWidget(), view.WidgetOf(owner.txtSecond));
  }
}

TEST(QtUiShowModal, AFormThatPlacesItselfStaysWhereItPutItself) {
  QtUi ui;
  Owner owner;
  // The owner sits at the screen's top-left corner.
  owner.Move(0, 0);
  QtForm view(owner, /*modal=*/false);
  view.Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view.Window()));
  const QRect screen = QApplication::primaryScreen()->geometry();
  for (bool places_itself : {true, false}) {
    SCOPED_TRACE(places_itself ? "places itself" : "does not");
    Dialog dialog;
    // The dialog asks for a spot 300 by 200 px in from the screen's bottom-right corner, converted
    // to twips.
    if (places_itself) dialog.Move(PixelsToTwips(screen.width() - 300), PixelsToTwips(screen.height() - 200));
    QPoint at;
    WhenShown<QDialog>([&](QDialog* w) {
      // The frame's top-left corner, which is compared exactly with the requested point.
      at = w->frameGeometry().topLeft();
      w->findChild<QPushButton*>("cmdOK")->click();
    });
    ui.ShowModal(dialog);
    if (places_itself) {
      EXPECT_EQ(at, QPoint(screen.width() - 300, screen.height() - 200));
    } else {
      // Over its owner, which sits in the corner.
      EXPECT_LT(at.x(), view.Window()->frameGeometry().right());
      EXPECT_LT(at.y(), view.Window()->frameGeometry().bottom());
    }
  }
}

TEST(QtUiHold, TheMonitorsHoldDisablesTheVisibleWindowsAndEnablesOnlyThoseAgain) {
  QtUi ui;
  QWidget shown, already_disabled, hidden;
  shown.show();
  already_disabled.setEnabled(false);
  already_disabled.show();
  // The hold disables only visible windows. It must remember which ones it changed, so it never
  // re-enables one that was already disabled.
  ui.EnableForms(false);
  EXPECT_FALSE(shown.isEnabled());
  EXPECT_TRUE(hidden.isEnabled()) << "only visible windows";
  ui.EnableForms(true);
  EXPECT_TRUE(shown.isEnabled());
  EXPECT_FALSE(already_disabled.isEnabled()) << "a window disabled before the hold stays so";
}

TEST(QtUiPointer, OverrideCursorIsSetAndRestored) {
  QtUi ui;
  ui.SetMousePointer(forms::MousePointer::kHourglass);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  // Each setting replaces the override shape.
  ui.SetMousePointer(forms::MousePointer::kArrowHourglass);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
  // A single kDefault call leaves no override cursor at all, even after two pointer settings.
  ui.SetMousePointer(forms::MousePointer::kDefault);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace qv::qt
