// The main window's list commands: New, Modify (and the double-click) and
// Delete, each with the tick timer off while it works.
#include <functional>
#include <string>
#include <vector>

#include "schedule/frmScheduleEvent.h"
#include "schedule/frmScheduleTime.h"
#include "scheduler_support.h"

namespace qv {
namespace {

using qv::testing::At;
using qv::testing::ReadFile;
using qv::testing::Scheduler;
using qv::testing::WriteFile;

// Each test gets a Scheduler with its files, fake platform and scripted Ui; edited logs every
// event editor opened, and script decides what that editor does, doing nothing (a cancel) by
// default.
class ListCommandsTest : public ::testing::Test {
 protected:
  Scheduler s;
  std::vector<int> edited;  // the event number of each editor opened
  std::function<void(frmScheduleEvent&)> script = [](frmScheduleEvent&) {};  // cancels

  void SetUp() override {
    // The product INI file points at the program folder, where qv.exe and two Missions are
    // created, so an editor can propose qv.exe and offer A.MIS and B.MIS.
    WriteFile(s.tp.dir / "windows/quorvx.ini", "[Application]\r\nPath=" + s.program_dir + "\r\n");
    for (const char* name : {"qv.exe", "A.MIS", "B.MIS"}) WriteFile(s.program_dir + testing::kSep + name, "");
    // Any time editor is answered with 10:30 PM and OK; any other modal form must be an event
    // editor, which is logged, checked for a stopped tick timer and handed to script.
    s.ui.on_modal = [this](forms::Form& f) {
      if (auto* t = dynamic_cast<frmScheduleTime*>(&f)) {
        t->TimeText.SetText("10:30 PM");
        t->OKButton.UserClick();
        return;
      }
      auto& e = dynamic_cast<frmScheduleEvent&>(f);
      edited.push_back(e.EventNumber());
      EXPECT_FALSE(s.grid.TickTimer.Enabled()) << "no tick while the editor is open";
      script(e);
    };
  }
  // Events 1..n, all daily; 4 and 5 at 10:30 PM, the others at 1:00 AM.
  void WriteEvents(int n) {
    // For n = 5 the list names "event 1" to "event 5", and each section runs /bin/true with
    // command line run1 to run5.
    std::string file = "[Globals]\r\nMaxEventID=" + std::to_string(n) + "\r\n[EventList]\r\n";
    for (int i = 1; i <= n; ++i) file += "Event" + std::to_string(i) + "=event " + std::to_string(i) + "\r\n";
    for (int i = 1; i <= n; ++i)
      file += "[Event" + std::to_string(i) + "]\r\nProgram=/bin/true\r\nCommandLine=run" +
              std::to_string(i) + "\r\nFrequency=DAILY\r\nStartTime=" + (i >= 4 ? "10:30 PM" : "1:00 AM") +
              "\r\nStartDate=12/7/1998\r\nLastRun=0\r\n";
    s.Write(file);
  }
  std::string Key(const std::string& section, const char* key) {
    return s.services.common.ReadINI(s.ini, section, key, "<none>");
  }
};

TEST_F(ListCommandsTest, NewUsesUpTheNextNumberBeforeTheEditorOpens) {
  const struct {
    const char* name;
    const char* file;
    int first;
  } cases[] = {{"MaxEventID 4", "[Globals]\r\nMaxEventID=4\r\n", 5}, {"no MaxEventID", "", 1}};
  s.Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s.Write(c.file);
    edited.clear();
    // Inside the editor, MaxEventID already holds the editor's own number.
    script = [&](frmScheduleEvent& e) {
      EXPECT_EQ(Key("Globals", "MaxEventID"), std::to_string(e.EventNumber()));
    };
    // The caption after the command shows this time, so it is rebuilt when the command ends.
    s.clock.Set(At(1998, 12, 7, 22, 31, 0));
    s.grid.NewEventButton.UserClick();
    EXPECT_EQ(Key("Globals", "MaxEventID"), std::to_string(c.first));  // cancelled: still used up
    EXPECT_TRUE(s.grid.TickTimer.Enabled());
    EXPECT_EQ(s.grid.Caption(), "Quorvex Scheduler:  12/7/1998 10:31:00 PM");
    // A second New takes the next number, since the first was used up.
    s.grid.NewEventButton.UserClick();
    EXPECT_EQ(edited, (std::vector<int>{c.first, c.first + 1}));
    // Cancelled editors add nothing to the list.
    EXPECT_EQ(s.grid.EventList.ListCount(), 0);
  }
  EXPECT_TRUE(s.errors.empty());
}

TEST_F(ListCommandsTest, NoNumberIsLeftAfter32767) {
  // 32767 is the last number; with none left, New opens no editor, reports error 6 from its click
  // handler and leaves MaxEventID as it was.
  s.Write("[Globals]\r\nMaxEventID=32767\r\n");
  s.Start();
  s.grid.NewEventButton.UserClick();
  EXPECT_TRUE(edited.empty());
  ASSERT_EQ(s.errors.size(), 1u);
  EXPECT_EQ(s.errors[0].number, 6);
  EXPECT_EQ(s.errors[0].procedure, "SUB NEWEVENTBUTTON_CLICK");
  EXPECT_EQ(Key("Globals", "MaxEventID"), "32767");
  EXPECT_FALSE(s.grid.TickTimer.Enabled());  // abandoned: the timer waits for the next command
}

// The whole road: a new daily event with two Missions and CLOSE is saved,
// listed, opened again as saved, and started at its time.
TEST_F(ListCommandsTest, NewEventIsListedReopenedAndStarted) {
  s.Start();
  // The time editor answers 10:30 PM; the first ToRunButton moves A.MIS, the second moves B.MIS
  // once index 1 is chosen, and CloseCheck appends CLOSE to the command line.
  script = [](frmScheduleEvent& e) {
    e.TimeButton.UserClick();
    e.ToRunButton.UserClick();
    e.AllMissionList.SetListIndex(1);
    e.ToRunButton.UserClick();
    e.CloseCheck.UserClick();
    e.FinishedButton.UserClick();
  };
  s.grid.NewEventButton.UserClick();
  const std::string program = s.program_dir + testing::kSep + "qv.exe";
  ASSERT_EQ(s.grid.EventList.ListCount(), 1);
  // A listed event reads frequency, time, program and command line; ItemData holds its event
  // number.
  EXPECT_EQ(s.grid.EventList.List(0), "Daily at 10:30 PM run " + program + " START(A.MIS,B.MIS) CLOSE");
  EXPECT_EQ(s.grid.EventList.ItemData(0), 1);
  EXPECT_EQ(s.grid.EventList.ListIndex(), 0);
  EXPECT_TRUE(s.grid.ModifyEventButton.Enabled());
  EXPECT_TRUE(s.ui.boxes.empty());

  // Reopened, the editor fills its fields from the saved event; with no run yet its caption shows
  // Last Run: 0.
  script = [&](frmScheduleEvent& e) {
    EXPECT_EQ(e.ProgramText.Text(), program);
    EXPECT_EQ(e.CommandLineText.Text(), "START(A.MIS,B.MIS) CLOSE");
    ASSERT_EQ(e.RunMissionList.ListCount(), 2);
    EXPECT_EQ(e.RunMissionList.List(1), "B.MIS");
    EXPECT_EQ(e.CloseCheck.Value(), 1);
    EXPECT_EQ(e.Caption(), "Schedule Event - Last Run: 0");
  };
  s.grid.ModifyEventButton.UserClick();
  // Both editors worked on event 1: Modify opened the selected event rather than a new number.
  EXPECT_EQ(edited, (std::vector<int>{1, 1}));

  // One tick launches the saved program with the saved command line.
  s.grid.TickTimer.Fire();
  ASSERT_EQ(s.platform.launches.size(), 1u);
  EXPECT_EQ(s.platform.launches[0].file, program);
  EXPECT_EQ(s.platform.launches[0].parameters, "START(A.MIS,B.MIS) CLOSE");
  EXPECT_TRUE(s.errors.empty());
}

TEST_F(ListCommandsTest, ModifyKeepsTheSelection) {
  const struct {
    const char* name;
    void (*command)(frmScheduleGrid&);
  } cases[] = {{"button", [](frmScheduleGrid& g) { g.ModifyEventButton.UserClick(); }},
               {"double-click", [](frmScheduleGrid& g) { g.EventList.DblClick(); }}};
  WriteEvents(5);
  s.Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    edited.clear();
    // Index 2 holds event 3, whose editor changes the program and finishes.
    s.grid.EventList.SetListIndex(2);
    script = [](frmScheduleEvent& e) {
      e.ProgramText.SetText("/bin/true");
      e.FinishedButton.UserClick();
      EXPECT_TRUE(e.Unloaded());
    };
    c.command(s.grid);
    EXPECT_EQ(edited, std::vector<int>{3});
    // The selection stays on index 2, and that entry shows the new program.
    EXPECT_EQ(s.grid.EventList.ListIndex(), 2);
    EXPECT_EQ(s.grid.EventList.List(2), "Daily at 1:00 AM run /bin/true run3");
    EXPECT_TRUE(s.grid.TickTimer.Enabled());
  }
  EXPECT_TRUE(s.errors.empty());
}

TEST_F(ListCommandsTest, ModifyWithNothingSelectedOnlyRefreshes) {
  WriteEvents(2);
  s.Start();
  s.grid.EventList.SetListIndex(-1);
  // Rewritten with three events while nothing is selected: Modify opens no editor but refills the
  // list from the file, still without a selection.
  WriteEvents(3);  // changed behind the window's back
  s.grid.ModifyEventButton.UserClick();
  EXPECT_TRUE(edited.empty());
  EXPECT_EQ(s.grid.EventList.ListCount(), 3);
  EXPECT_EQ(s.grid.EventList.ListIndex(), -1);
  EXPECT_TRUE(s.grid.TickTimer.Enabled());
}

TEST_F(ListCommandsTest, DeleteStopsTheEventAtOnce) {
  WriteEvents(5);
  s.Start();
  s.grid.EventList.SetListIndex(4);
  // Delete asks nothing: the event's section and list entry go, MaxEventID keeps its 5, and
  // nothing is selected afterwards.
  s.grid.DeleteEventButton.UserClick();
  EXPECT_TRUE(s.ui.boxes.empty());  // no question asked
  EXPECT_EQ(Key("Event5", "Program"), "<none>");
  EXPECT_EQ(Key("EventList", "Event5"), "<none>");
  EXPECT_EQ(ReadFile(s.ini).find("[Event5]"), std::string::npos);
  EXPECT_EQ(Key("Globals", "MaxEventID"), "5");
  EXPECT_EQ(s.grid.EventList.ListCount(), 4);
  EXPECT_EQ(s.grid.EventList.ListIndex(), -1);
  EXPECT_EQ(s.schedule.EventCount(), 5);  // the record stays until the next rebuild
  EXPECT_TRUE(s.grid.TickTimer.Enabled());

  s.grid.TickTimer.Fire();  // 10:30 PM: events 4 and 5 were due
  // Though its record remains, event 5 is not launched: only event 4's run4 starts.
  ASSERT_EQ(s.platform.launches.size(), 1u);
  EXPECT_EQ(s.platform.launches[0].parameters, "run4");
  EXPECT_TRUE(s.errors.empty());
}

TEST_F(ListCommandsTest, DeletingTheLastEventLeavesTheButtonsAlone) {
  WriteEvents(1);
  s.Start();
  // No selection is set, so the deleted event is the one the list selected when the window
  // started.
  s.grid.DeleteEventButton.UserClick();
  EXPECT_EQ(s.grid.EventList.ListCount(), 0);
  // The buttons stay enabled right after the delete; Modify's refresh of the now empty list
  // disables both.
  EXPECT_TRUE(s.grid.ModifyEventButton.Enabled());
  EXPECT_TRUE(s.grid.DeleteEventButton.Enabled());
  const std::string file = ReadFile(s.ini);
  s.grid.DeleteEventButton.UserClick();  // nothing selected: nothing happens
  EXPECT_EQ(ReadFile(s.ini), file);
  s.grid.ModifyEventButton.UserClick();
  EXPECT_TRUE(edited.empty());
  EXPECT_FALSE(s.grid.ModifyEventButton.Enabled());
  EXPECT_FALSE(s.grid.DeleteEventButton.Enabled());
  EXPECT_TRUE(s.errors.empty());
}

}  // namespace
}  // namespace qv
