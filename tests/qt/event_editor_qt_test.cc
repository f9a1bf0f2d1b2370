// Wiring checks for the event editor on screen: typed program text drives
// the Finished button, ">>" moves a Mission and rewrites the command line.
// With QV_SCREENSHOT_DIR set, the editor and the main window are saved as
// PNG files there for a look.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include "../scheduler_support.h"
#include "qt/qt_form.h"
#include "qt/qt_ui.h"
#include "qt/qt_units.h"
#include "schedule/frmScheduleEvent.h"
#include "schedule/frmScheduleTime.h"

namespace qv::qt {
namespace {

using qv::testing::Scheduler;
using qv::testing::WriteFile;

// Saves only when QV_SCREENSHOT_DIR is set and not empty; otherwise nothing happens, and a failed
// save fails the test.
void Screenshot(forms::Form& form, const char* name) {
  const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR");
  if (!dir.isEmpty()) {
    EXPECT_TRUE(SaveScreenshot(form, dir + "/" + name));
  }
}

// The fixture writes quorvx.ini with CRLF line endings, pointing the Application Path at the
// program directory, and creates empty qv.exe and three .MIS files there, so the editor finds
// three Missions to offer.
class EventEditorQtTest : public ::testing::Test {
 protected:
  Scheduler s;
  void SetUp() override {
    WriteFile(s.tp.dir / "windows/quorvx.ini", "[Application]\r\nPath=" + s.program_dir + "\r\n");
    for (const char* name : {"qv.exe", "Daily Backup.MIS", "Inventory.MIS", "Reports.MIS"})
      WriteFile(s.program_dir + "/" + name, "");
    s.Start();
  }
  // Renders each modal editor and runs `script` with its rendering; the time
  // editor confirms 10:30 PM.
  void OnEditor(std::function<void(frmScheduleEvent&, QtForm&)> script) {
    // The time editor is answered in place with 10:30 PM and is never drawn. Any other modal form
    // is rendered and handed to the script as the event editor; a different form type would make
    // the reference cast throw std::bad_cast.
    s.ui.on_modal = [this, script](forms::Form& f) {
      if (auto* t = dynamic_cast<frmScheduleTime*>(&f)) {
        t->TimeText.SetText("10:30 PM");
        t->OKButton.UserClick();
        return;
      }
      QtForm view(f, /*modal=*/true);
      view.Show();
      // A failed ASSERT here returns from the lambda only, so the script is skipped and `ran`
      // stays false.
      ASSERT_TRUE(QTest::qWaitForWindowExposed(view.Window()));
      script(dynamic_cast<frmScheduleEvent&>(f), view);
    };
  }
  // qobject_cast yields null when the control's widget is not a W; the expectation names the
  // control, and the null is still returned.
  template <class W>
  static W* Widget(QtForm& view, const forms::Control& c) {
    auto* w = qobject_cast<W*>(view.WidgetOf(c));
    EXPECT_NE(w, nullptr) << c.Name();
    return w;
  }
};

TEST_F(EventEditorQtTest, TypingAndMovingMissions) {
  bool ran = false;
  OnEditor([&](frmScheduleEvent& e, QtForm& view) {
    ran = true;
    auto* program = Widget<QLineEdit>(view, e.ProgramText);
    auto* finished = Widget<QPushButton>(view, e.FinishedButton);
    EXPECT_TRUE(finished->isEnabled());
    program->setFocus();
    program->selectAll();
    // Clearing every character disables Finished, and a single typed letter enables it again, so
    // the button follows the program text as it changes.
    QTest::keyClick(program, Qt::Key_Backspace);
    EXPECT_EQ(e.ProgramText.Text(), "");
    EXPECT_FALSE(finished->isEnabled());
    QTest::keyClicks(program, "q");
    EXPECT_TRUE(finished->isEnabled());

    auto* to_run = Widget<QPushButton>(view, e.ToRunButton);
    auto* run_list = Widget<QListWidget>(view, e.RunMissionList);
    auto* command_line = Widget<QLineEdit>(view, e.CommandLineText);
    // With nothing chosen by the test, ">>" moves "Daily Backup.MIS", the first of the three
    // names, and the command line becomes START with that Mission.
    QTest::mouseClick(to_run, Qt::LeftButton);
    ASSERT_EQ(run_list->count(), 1);
    EXPECT_EQ(run_list->item(0)->text(), "Daily Backup.MIS");
    EXPECT_EQ(command_line->text(), "START(Daily Backup.MIS)");
    // Ticking Close appends " CLOSE" after the START part rather than replacing it.
    QTest::mouseClick(Widget<QCheckBox>(view, e.CloseCheck), Qt::LeftButton);
    EXPECT_EQ(command_line->text(), "START(Daily Backup.MIS) CLOSE");
  });
  // Init shows the editor through on_modal, so the script has run by the time Init returns.
  frmScheduleEvent editor(s.services, s.schedule);
  editor.Init(1);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(s.errors.empty());
}

TEST_F(EventEditorQtTest, CheckBoxesShowTheirBoxAndCaptionWholeWhereTheFormPutThem) {
  OnEditor([&](frmScheduleEvent& e, QtForm& view) {
    // The override box is 192 twips high; "Run Program Minimized" is a few
    // pixels wider than its box in the form font.
    for (forms::CheckBox* c : {&e.CloseCheck, &e.MinimizedCheck, &e.HangupCheck, &e.OverrideCheck}) {
      SCOPED_TRACE(c->Name());
      auto* box = Widget<QCheckBox>(view, *c);
      // The form keeps positions in twips; each box must sit exactly at their pixel conversion.
      EXPECT_EQ(box->pos(), QPoint(TwipsToPixels(c->Left()), TwipsToPixels(c->Top())));
      EXPECT_EQ(box->font(), FormFont()) << "the size of its neighbours";
      EXPECT_GE(box->height(), box->sizeHint().height());
      // A caption is whole when the box is at least the indicator's width, plus the spacing, plus
      // the caption's advance in the form font. StripMnemonic keeps the mnemonic marker out of the
      // measured text.
      const int indicator = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                            box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
      EXPECT_GE(box->width(), indicator + QFontMetrics(FormFont()).horizontalAdvance(
                                              StripMnemonic(box->text())));
    }
  });
  frmScheduleEvent editor(s.services, s.schedule);
  editor.Init(1);
}

TEST_F(EventEditorQtTest, Screenshots) {
  // The main window stays shown for the whole test so it can be saved after the editor closes.
  auto main_view = std::make_unique<QtForm>(s.grid, /*modal=*/false);
  main_view->Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main_view->Window()));
  OnEditor([&](frmScheduleEvent& e, QtForm&) {
    // The time button opens the time editor, which on_modal answers with 10:30 PM. The two ">>"
    // clicks move the default entry and then the entry at index 2, and the run list's second entry
    // is then selected and clicked.
    e.TimeButton.UserClick();
    e.ToRunButton.UserClick();
    e.AllMissionList.SetListIndex(2);
    e.ToRunButton.UserClick();
    e.RunMissionList.SetListIndex(1);
    e.RunMissionList.Click();
    e.CloseCheck.UserClick();
    e.HangupCheck.UserClick();
    e.OverrideCheck.UserClick();
    e.RetryTimesText.SetText("3");
    e.RetryWaitText.SetText("60");
    QApplication::processEvents();
    Screenshot(e, "event_editor.png");
    // Finished must unload the editor before the grid can list the new event.
    e.FinishedButton.UserClick();
    EXPECT_TRUE(e.Unloaded());
  });
  s.grid.NewEventButton.UserClick();
  ASSERT_EQ(s.grid.EventList.ListCount(), 1);
  QApplication::processEvents();
  Screenshot(s.grid, "main_window.png");
  // A clean run leaves no message boxes and records no errors.
  EXPECT_TRUE(s.ui.boxes.empty());
  EXPECT_TRUE(s.errors.empty());
}

}  // namespace
}  // namespace qv::qt
