// The main window: load, layout, closing, and starting an event.
#include <string>

#include "platform/platform.h"
#include "scheduler_support.h"

namespace qv {
namespace {

using forms::MsgAnswer;
using forms::MsgButtons;
using forms::MsgIcon;
using qv::testing::At;
using qv::testing::ReadFile;
using qv::testing::Scheduler;

// Each case's command line decides design mode: "DESIGNMODE" disables the kit wherever it appears
// in the line, but only in capitals, as the lowercase case shows.
TEST(MainWindow, LoadSetsCaptionPathsAndDesignMode) {
  const struct {
    const char* command_line;
    bool disabled;
  } cases[] = {{"", false}, {"/DESIGNMODE", true}, {"xDESIGNMODEx", true}, {"designmode", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command_line);
    Scheduler s(c.command_line);
    s.Start();
    EXPECT_EQ(s.grid.Caption(), "Quorvex Scheduler:  12/7/1998 10:30:00 PM");
    EXPECT_EQ(s.services.kit.Disabled(), c.disabled);
    // The schedule file is the program's folder joined to "qvsched.ini" by the platform's
    // separator.
    EXPECT_EQ(s.schedule.ScheduleFile, s.program_dir + testing::kSep + "qvsched.ini");
  }
}

// On POSIX the expected path keeps a doubled slash, because the root folder "/" is still joined
// with a separator; on Windows the drive root "C:\" gives "C:\qvsched.ini".
TEST(MainWindow, ProgramInTheRootFolder) {
#ifdef _WIN32
  static constexpr const char* kRoot = "C:\\";
  static constexpr const char* kSchedule = "C:\\qvsched.ini";
#else
  static constexpr const char* kRoot = "/";
  static constexpr const char* kSchedule = "//qvsched.ini";
#endif
  qv::testing::TestPlatform tp;
  // Forwards every call to the test platform except the program path, which puts the program at
  // the root, and CanCreateFiles, which says yes.
  class Root : public platform::ForwardingPlatform {
   public:
    using ForwardingPlatform::ForwardingPlatform;
    std::string ProgramPath() override { return kRoot + std::string("qvsched"); }
    // As for root: a program folder that takes files keeps the schedule.
    bool CanCreateFiles(std::string_view) override { return true; }
  } root(*tp.platform);
  qv::testing::FakeClock clock(At(1998, 12, 7));
  qv::testing::ScriptedUi ui;
  Services services(root, clock, ui);
  ScheduleGlobal schedule(services);
  frmScheduleGrid grid(services, schedule, "");
  // Loading is what derives ScheduleFile from the program path's folder.
  grid.RaiseLoad();
  EXPECT_EQ(schedule.ScheduleFile, kSchedule);
}

// ReportSize places the buttons 1952 apart (886, 2838, 4790). It keeps the startup label 360 above
// the bottom: 2715 - 360 = 2355, and later 3595 - 360 = 3235. It lets the list fill the width less
// a 192 margin on each side.
TEST(MainWindow, ResizeLaysOutAsDesigned) {
  Scheduler s;
  s.Start();
  // A size below the minimum is raised to it, here 6000 by 2460.
  s.grid.SetSize(5000, 2000);  // dragged too small in both directions
  EXPECT_EQ(s.grid.Width(), 6000);
  EXPECT_EQ(s.grid.Height(), 2460);

  s.grid.ReportSize(7488, 3120, 7368, 2715);
  EXPECT_EQ(s.grid.NewEventButton.Left(), 886);
  EXPECT_EQ(s.grid.ModifyEventButton.Left(), 2838);
  EXPECT_EQ(s.grid.DeleteEventButton.Left(), 4790);
  EXPECT_EQ(s.grid.StartupLabel.Top(), 2355);
  EXPECT_EQ(s.grid.NewEventButton.Top(), 1795);
  EXPECT_EQ(s.grid.EventList.Height(), 1315);
  EXPECT_EQ(s.grid.EventList.Width(), 7368 - 2 * 192);
  EXPECT_EQ(s.grid.ScheduledLabel.Top(), 108);

  // While minimised a reported size is ignored, so the controls keep their last layout until the
  // window is restored.
  s.grid.SetWindowState(forms::WindowState::kMinimized);
  s.grid.ReportSize(2000, 500, 0, 0);  // minimised: nothing moves
  EXPECT_EQ(s.grid.StartupLabel.Top(), 2355);
  s.grid.SetWindowState(forms::WindowState::kNormal);
  s.grid.ReportSize(9000, 4000, 8880, 3595);  // restored larger: laid out again
  EXPECT_EQ(s.grid.StartupLabel.Top(), 3235);
  EXPECT_TRUE(s.errors.empty());
}

// With events loaded, closing asks first. Yes minimises and refuses the close, and No lets it
// close. An empty schedule closes without any box.
TEST(MainWindow, ClosingOffersToMinimise) {
  const char* const kOneEvent =
      "[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=a\r\n[Event1]\r\nStartTime=1 AM\r\n";
  {
    Scheduler s;
    s.Write(kOneEvent);
    s.Start();
    // Answers are queued and used by the next message boxes in order.
    s.ui.answers = {MsgAnswer::kYes};
    EXPECT_FALSE(s.grid.UserClose());
    EXPECT_EQ(s.grid.GetWindowState(), forms::WindowState::kMinimized);
    ASSERT_EQ(s.ui.boxes.size(), 1u);
    EXPECT_EQ(s.ui.boxes[0].title, "Confirm");
    EXPECT_EQ(s.ui.boxes[0].text,
              "Closing Scheduler will prevent it from running your scheduled events.  Shall I "
              "minimize program instead?");
    EXPECT_EQ(s.ui.boxes[0].buttons, MsgButtons::kYesNo);
    EXPECT_EQ(s.ui.boxes[0].icon, MsgIcon::kQuestion);
    s.ui.answers = {MsgAnswer::kNo};
    EXPECT_TRUE(s.grid.UserClose());
  }
  Scheduler empty;
  empty.Start();
  EXPECT_TRUE(empty.grid.UserClose());
  EXPECT_TRUE(empty.ui.boxes.empty());
}

// One daily event due at 10:30 PM and never run, with the clock five seconds past it, so
// RunEvent's effects can be read from the file and the table.
class RunEventTest : public ::testing::Test {
 protected:
  Scheduler s;
  void SetUp() override {
    s.Write("[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=old description\r\n"
            "[Event1]\r\nProgram=/bin/true\r\nCommandLine=START(A.MIS) CLOSE\r\nFrequency=DAILY\r\n"
            "StartTime=10:30 PM\r\nLastRun=0\r\n");
    s.clock.Set(At(1998, 12, 7, 22, 30, 5));
    s.Start();
  }
  EventType& Record() { return s.schedule.Event(1); }
  std::string Stored(const char* section, const char* key) {
    return s.services.common.ReadINI(s.ini, section, key, "<none>");
  }
};

// A start passes CommandLine as the parameters and runs in the program's folder. It stores LastRun
// as zero-padded month/day/year with 24-hour time, rebuilds the description, and selects the
// event's row in the list.
TEST_F(RunEventTest, AStartIsRecorded) {
  s.grid.RunEvent(Record());
  ASSERT_EQ(s.platform.launches.size(), 1u);
  EXPECT_EQ(s.platform.launches[0].parameters, "START(A.MIS) CLOSE");
  EXPECT_EQ(s.platform.launches[0].directory, s.program_dir);  // the scheduler's own folder
  EXPECT_EQ(Stored("Event1", "LastRun"), "12/07/1998 22:30:05");
  EXPECT_EQ(Record().LastRun, At(1998, 12, 7, 22, 30, 5));
  EXPECT_EQ(Stored("EventList", "Event1"),
            "Daily at 10:30 PM run /bin/true START(A.MIS) CLOSE. Last run on Monday, December 07, 1998");
  EXPECT_EQ(s.grid.EventList.List(0), Stored("EventList", "Event1"));
  EXPECT_EQ(s.grid.EventList.ListIndex(), 0);
  EXPECT_TRUE(s.ui.boxes.empty());
}

// A path that does not exist, an empty path and a folder all get the same critical box. LastRun is
// still stored, so the event is not retried in its window, but the description stays as it was.
TEST_F(RunEventTest, AMissingProgramIsReportedAndCountsAsStarted) {
  for (const char* program : {"/no/such/qv.exe", "", "/tmp"}) {
    SCOPED_TRACE(program);
    s.ui.boxes.clear();
    Record().Program = program;
    // Each pass starts from a never-run record so the stored LastRun comes from this pass.
    Record().LastRun = 0;
    s.grid.RunEvent(Record());
    ASSERT_EQ(s.ui.boxes.size(), 1u);
    EXPECT_EQ(s.ui.boxes[0].title, "Program Not Found");
    EXPECT_EQ(s.ui.boxes[0].text, std::string(program) + "\nis an invalid file. Please check and try again.");
    EXPECT_EQ(s.ui.boxes[0].icon, MsgIcon::kCritical);
    EXPECT_EQ(Stored("Event1", "LastRun"), "12/07/1998 22:30:05");
    EXPECT_EQ(Stored("EventList", "Event1"), "old description");
    EXPECT_TRUE(s.platform.launches.empty());
  }
}

// Shell results with a message raise a "Shell Error" box and leave LastRun at 0 in the file and
// the record; results without one are recorded as a start.
TEST_F(RunEventTest, ShellErrorsRecordNothing) {
  const struct {
    uint32_t result;
    const char* message;  // null: counts as started
  } cases[] = {
      {2, "File was not found."},
      {31, "There is no association for the specified file type or if there is no association for "
           "the specified action within the file type.  Please make sure you associate an HTM "
           "extension with the browser you wish to use with Quorvex.  In Windows 95 you can set this "
           "under 'My Computer' | View | Options | File Types."},
      {0, "System was out of memory, executable file was corrupt, or relocations were invalid."},
      {4, nullptr},
      {32, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    s.ui.boxes.clear();
    // The file is rewritten each pass so a LastRun stored by an earlier pass cannot satisfy this
    // one.
    s.Write("[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=old description\r\n"
            "[Event1]\r\nProgram=/bin/true\r\nLastRun=0\r\nStartTime=10:30 PM\r\n");
    Record().LastRun = 0;
    s.platform.result = c.result;
    s.grid.RunEvent(Record());
    if (c.message) {
      ASSERT_EQ(s.ui.boxes.size(), 1u);
      EXPECT_EQ(s.ui.boxes[0].title, "Shell Error");
      EXPECT_EQ(s.ui.boxes[0].text, "Error running /bin/true\n" + std::string(c.message));
      EXPECT_EQ(s.ui.boxes[0].icon, MsgIcon::kExclamation);
      EXPECT_EQ(Stored("Event1", "LastRun"), "0");
      EXPECT_EQ(Record().LastRun, 0);
    } else {
      EXPECT_TRUE(s.ui.boxes.empty());
      EXPECT_EQ(Stored("Event1", "LastRun"), "12/07/1998 22:30:05");
    }
  }
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// With dots as date and time separators and a 24-hour clock, "22.30" and "07.12.1998" are read
// under those settings. LastRun is still written as "12/07/1998 22:29:59" and must parse back to
// the same moment.
TEST(MainWindow, StartsReadBackUnderOtherSeparators) {
  qv::testing::Scheduler s;
  qv::testing::WriteFile(s.tp.WinIni(),
                         "[intl]\r\nsShortDate=dd.MM.yyyy\r\nsDate=.\r\nsTime=.\r\nsTimeFormat=HH.mm.ss\r\n"
                         "s1159=\r\ns2359=\r\n");
  Services services(s.platform, s.clock, s.ui);  // reads the settings just written
  ScheduleGlobal schedule(services);
  frmScheduleGrid grid(services, schedule, "");
  s.Write("[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=a\r\n[Event1]\r\nProgram=/bin/true\r\n"
          "StartTime=22.30\r\nStartDate=07.12.1998\r\n");
  // The clock stands one second before 22.30, and the tick still starts the event.
  s.clock.Set(qv::testing::At(1998, 12, 7, 22, 29, 59));
  grid.RaiseLoad();
  grid.TickTimer_Timer();
  ASSERT_EQ(s.platform.launches.size(), 1u);
  EXPECT_EQ(services.common.ReadINI(s.ini, "Event1", "LastRun", ""), "12/07/1998 22:29:59");
  // Reloading the list rereads each event from the file, so LastRun comes from the stored text.
  grid.SetupEventList();  // the stored start reads back
  EXPECT_EQ(schedule.Event(1).LastRun, qv::testing::At(1998, 12, 7, 22, 29, 59));
  EXPECT_TRUE(s.errors.empty());
}

// Event 2 has no StartTime: it stays in the list but is left out of the table. So at midnight,
// with event 1 not due until 10:30 PM, the tick starts nothing.
TEST(MainWindow, AnEventThatFailsToLoadNeverEntersTheTable) {
  qv::testing::Scheduler s;
  s.Write("[Globals]\r\nMaxEventID=2\r\n[EventList]\r\nEvent1=a\r\nEvent2=b\r\n"
          "[Event1]\r\nProgram=/bin/true\r\nStartTime=10:30 PM\r\n[Event2]\r\nProgram=/bin/true\r\n");
  s.clock.Set(qv::testing::At(1998, 12, 8, 0, 0, 0));
  s.Start();
  EXPECT_EQ(s.grid.EventList.ListCount(), 2);  // listed, so the user sees it
  EXPECT_EQ(s.schedule.EventCount(), 1);       // but never started at midnight
  s.grid.TickTimer_Timer();
  EXPECT_TRUE(s.platform.launches.empty());
}

}  // namespace
}  // namespace qv
