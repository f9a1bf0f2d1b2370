// The running scheduler follows its file: another program's change is loaded
// on the next tick, before anything is judged due; our own saves are not
// taken for one; a request to load again does so; an editor's save keeps
// what another program wrote while it was open.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>

#include "schedule/frmScheduleEvent.h"
#include "schedule/frmScheduleTime.h"
#include "scheduler_support.h"

namespace qv {
namespace {

using qv::testing::At;
using qv::testing::ReadFile;
using qv::testing::Scheduler;
using qv::testing::WriteFile;

// Event 1 at 11:00 PM, event 3 at 10:30 PM; the change moves event 1 to
// 10:30 PM and removes event 3.
const char* const kBefore =
    "[Globals]\r\nMaxEventID=3\r\n[EventList]\r\nEvent1=one at eleven\r\nEvent3=three\r\n"
    "[Event1]\r\nProgram=/bin/true\r\nFrequency=DAILY\r\nStartTime=11:00 PM\r\n"
    "[Event3]\r\nProgram=/bin/false\r\nFrequency=DAILY\r\nStartTime=10:30 PM\r\n";
const char* const kAfter =
    "[Globals]\r\nMaxEventID=3\r\n[EventList]\r\nEvent1=one at half past ten\r\n"
    "[Event1]\r\nProgram=/bin/true\r\nFrequency=DAILY\r\nStartTime=10:30 PM\r\n";

// The ways other programs put a new version in place.
void SaveByRename(const std::string& file, const std::string& text) {
  WriteFile(file + ".new", text);
  std::filesystem::rename(file + ".new", file);
}
void SaveInPlace(const std::string& file, const std::string& text) {
#ifdef O_BINARY
  const int fd = open(file.c_str(), O_WRONLY | O_TRUNC | O_BINARY);
#else
  const int fd = open(file.c_str(), O_WRONLY | O_TRUNC);
#endif
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
}
void RemoveAndMakeAgain(const std::string& file, const std::string& text) {
  ASSERT_EQ(unlink(file.c_str()), 0);
  WriteFile(file, text);
}

TEST(LiveSchedule, AChangeFromOutsideIsLoadedBeforeTheTickJudgesWhatIsDue) {
  const struct {
    const char* name;
    void (*save)(const std::string&, const std::string&);
  } cases[] = {{"saved by rename", SaveByRename},
               {"written in place", SaveInPlace},
               {"removed and made again", RemoveAndMakeAgain}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scheduler s;
    s.Write(kBefore);
    s.clock.Set(At(1998, 12, 7, 22, 29, 57));
    s.Start();
    s.grid.TickTimer_Timer();
    EXPECT_TRUE(s.platform.launches.empty());
    EXPECT_FALSE(s.schedule.ChangedSinceLoad());

    c.save(s.ini, kAfter);
    EXPECT_TRUE(s.schedule.ChangedSinceLoad());
    s.clock.Set(At(1998, 12, 7, 22, 30, 0));
    s.grid.TickTimer_Timer();
    // Event 1 came due with the change; event 3, due at this moment before
    // it, is gone with it.
    ASSERT_EQ(s.platform.launches.size(), 1u);
    EXPECT_EQ(s.platform.launches[0].file, "/bin/true");
    ASSERT_EQ(s.grid.EventList.ListCount(), 1);
    EXPECT_EQ(s.grid.EventList.ItemData(0), 1);
    EXPECT_TRUE(s.errors.empty());
  }
}

TEST(LiveSchedule, OurOwnSavesAreNotTakenForAChange) {
  Scheduler s;
  s.Write(kBefore);
  s.clock.Set(At(1998, 12, 7, 22, 30, 0));
  s.Start();
  s.grid.TickTimer_Timer();  // event 3 starts; its LastRun and description are saved
  ASSERT_EQ(s.platform.launches.size(), 1u);
  EXPECT_NE(ReadFile(s.ini).find("LastRun="), std::string::npos);
  EXPECT_FALSE(s.schedule.ChangedSinceLoad());
  s.grid.EventList.SetListIndex(0);
  s.grid.DeleteEventButton.UserClick();
  EXPECT_EQ(ReadFile(s.ini).find("[Event1]"), std::string::npos);
  EXPECT_FALSE(s.schedule.ChangedSinceLoad());
  EXPECT_TRUE(s.errors.empty());
}

// A reload request loads the file again even when nothing in it changed:
// what is loaded is the file's, not what the program made of it since.
class ReloadOnRequest : public qv::testing::RecordingLauncher {
 public:
  using RecordingLauncher::RecordingLauncher;
  bool requested = false;
  bool TakeReloadRequest() override { return std::exchange(requested, false); }
};

TEST(LiveSchedule, AReloadRequestLoadsTheFileAgain) {
  qv::testing::TestPlatform tp;
  ReloadOnRequest platform{*tp.platform};
  platform::FakeClock clock{At(1998, 12, 7, 22, 30, 0)};
  qv::testing::ScriptedUi ui;
  Services services{platform, clock, ui};
  ScheduleGlobal schedule{services};
  frmScheduleGrid grid(services, schedule, "");
  schedule.ScheduleFile = tp.dir / "qvsched.ini";
  WriteFile(schedule.ScheduleFile, kAfter);
  grid.RaiseLoad();
  MakeNeverDue(schedule.Event(1));
  grid.TickTimer_Timer();
  EXPECT_TRUE(platform.launches.empty());
  platform.requested = true;
  grid.TickTimer_Timer();
  EXPECT_EQ(platform.launches.size(), 1u);
}

TEST(LiveSchedule, AnEditorsSaveKeepsWhatAnotherProgramWroteWhileItWasOpen) {
  Scheduler s;
  WriteFile(s.tp.dir / "windows/quorvx.ini", "[Application]\r\nPath=" + s.program_dir + "\r\n");
  s.Write(kBefore);
  s.clock.Set(At(1998, 12, 7, 12, 0, 0));
  s.Start();
  s.ui.on_modal = [&](forms::Form& f) {
    auto& editor = dynamic_cast<frmScheduleEvent&>(f);
    // Another program changes another event, and a key of this one that
    // the editor does not write, then the user saves.
    std::string outside = ReadFile(s.ini);
    outside.replace(outside.find("StartTime=10:30 PM"), 18, "StartTime=9:15 PM");
    outside.insert(outside.find("[Event3]"), "Note=kept\r\n");
    SaveByRename(s.ini, outside);
    editor.CommandLineText.SetText("--changed");
    editor.FinishedButton.UserClick();
  };
  s.grid.EventList.SetListIndex(0);
  s.grid.ModifyEventButton.UserClick();
  const std::string file = ReadFile(s.ini);
  EXPECT_NE(file.find("CommandLine=--changed"), std::string::npos) << file;
  EXPECT_NE(file.find("StartTime=9:15 PM"), std::string::npos) << file;
  EXPECT_NE(file.find("Note=kept"), std::string::npos) << file;
  EXPECT_FALSE(s.schedule.ChangedSinceLoad());
  EXPECT_TRUE(s.errors.empty());
}

// After a burst of starts, which each update their own event only, the list
// and the table are what a full load of the file gives.
TEST(LiveSchedule, AfterABurstTheListAndTableAreWhatAFullLoadGives) {
  Scheduler s;
  std::string ini = "[Globals]\r\nMaxEventID=8\r\n[EventList]\r\n";
  for (int n = 1; n <= 8; ++n) ini += "Event" + std::to_string(n) + "=event " + std::to_string(n) + "\r\n";
  for (int n = 1; n <= 8; ++n)
    ini += "[Event" + std::to_string(n) + "]\r\nProgram=/bin/true\r\nCommandLine=" + std::string(n * 40, 'x') +
           "\r\nFrequency=" + (n % 2 ? "DAILY" : "WEEKLY") + "\r\nStartTime=" + (n % 3 ? "10:30 PM" : "9:00 AM") +
           "\r\nStartDate=12/7/1998\r\nLastRun=" + (n == 5 ? "12/06/1998 22:30:00" : "0") + "\r\n";
  s.Write(ini);
  s.clock.Set(At(1998, 12, 7, 22, 30, 1));
  s.Start();
  s.platform.saves = 0;
  s.grid.TickTimer_Timer();
  ASSERT_GE(s.platform.launches.size(), 4u);
  EXPECT_EQ(s.platform.saves, 1) << "every start of a tick reaches the file in one save";
  EXPECT_FALSE(s.schedule.ChangedSinceLoad());

  Scheduler fresh;
  ScheduleGlobal loaded(fresh.services);
  loaded.ScheduleFile = s.ini;
  forms::ListBox list(fresh.grid, "Fresh");
  loaded.FillListWithEvents(list, true);
  ASSERT_EQ(list.ListCount(), s.grid.EventList.ListCount());
  for (int i = 0; i < list.ListCount(); ++i) {
    EXPECT_EQ(s.grid.EventList.List(i), list.List(i));
    EXPECT_EQ(s.grid.EventList.ItemData(i), list.ItemData(i));
  }
  ASSERT_EQ(loaded.EventCount(), s.schedule.EventCount());
  for (int i = 1; i <= loaded.EventCount(); ++i) {
    const EventType &a = s.schedule.Event(i), &b = loaded.Event(i);
    EXPECT_EQ(std::tie(a.EventID, a.Program, a.CommandLine, a.Frequency, a.StartDate, a.StartTime, a.LastRun),
              std::tie(b.EventID, b.Program, b.CommandLine, b.Frequency, b.StartDate, b.StartTime, b.LastRun))
        << "event " << a.EventID;
  }
  EXPECT_TRUE(s.errors.empty());
}

// A tick's save that the disk refuses is one error for all its starts; they
// stay made (not started again in their window) and the file keeps what it held.
TEST(LiveSchedule, ATickWhoseSaveFailsReportsOnceAndStartsNothingTwice) {
  Scheduler s;
  std::string ini = "[Globals]\r\nMaxEventID=3\r\n[EventList]\r\nEvent1=a\r\nEvent2=b\r\nEvent3=c\r\n";
  for (int n = 1; n <= 3; ++n)
    ini += "[Event" + std::to_string(n) + "]\r\nProgram=/bin/true\r\nFrequency=DAILY\r\nStartTime=10:30 PM\r\n";
  s.Write(ini);
  s.clock.Set(At(1998, 12, 7, 22, 30, 0));
  s.Start();
  s.platform.save_error = kErrDiskFull;
  s.grid.TickTimer_Timer();
  EXPECT_EQ(s.platform.launches.size(), 3u);
  ASSERT_EQ(s.errors.size(), 1u);
  EXPECT_EQ(s.errors[0].number, kErrDiskFull);
  EXPECT_EQ(ReadFile(s.ini), ini);

  s.platform.save_error = 0;
  s.clock.Set(At(1998, 12, 7, 22, 30, 1));
  s.grid.TickTimer_Timer();
  EXPECT_EQ(s.platform.launches.size(), 3u);
  EXPECT_EQ(s.errors.size(), 1u);
}

}  // namespace
}  // namespace qv
