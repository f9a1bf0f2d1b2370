// A schedule file that refuses writes (no room on its disk, no permission):
// every user command that writes reports the first refused write once and
// stops there, changing nothing the file does not hold; an editor whose save
// was refused stays open with the user's entries and saves once the file
// takes writes again.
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
using qv::testing::WriteFile;

// Refuses profile writes as a test says: all of them, those of one key, or
// every one after the first few that still go through.
class RefusingPlatform : public platform::ForwardingPlatform {
 public:
  using ForwardingPlatform::ForwardingPlatform;
  int error = 0;        // the refusal's error number; 0 takes every write
  std::string key;      // when set, only writes of this key are refused
  int let_through = 0;  // writes taken before the refusals begin
  int WritePrivateProfileString(const Text& s, const Text& k, const Text& v, const Text& f) override {
    const bool refused = error != 0 && (key.empty() || k.view() == key) && let_through-- <= 0;
    return refused ? error : ForwardingPlatform::WritePrivateProfileString(s, k, v, f);
  }
};

struct Rig {
  qv::testing::TestPlatform tp;
  RefusingPlatform platform{*tp.platform};
  qv::testing::FakeClock clock{At(1998, 12, 7, 22, 30)};
  qv::testing::ScriptedUi ui;
  Services services{platform, clock, ui};
  ScheduleGlobal schedule{services};
  frmScheduleGrid grid{services, schedule, ""};
  std::vector<stayrix::ErrorReport> errors;
  bool cancel = false;  // the answer to the full disk's question: Cancel, else OK
  const std::string ini = tp.dir / "program/qvsched.ini";
  const std::string qv = tp.dir / "program/qv.exe";
  std::string original;
  // What each modal editor does while it is shown.
  std::function<void(frmScheduleEvent&)> on_event = [](frmScheduleEvent&) {};
  std::function<void(frmScheduleTime&)> on_time = [](frmScheduleTime&) {};

  Rig() {
    WriteFile(tp.dir / "windows/quorvx.ini", "[Application]\r\nPath=" + std::string(tp.dir / "program") + "\r\n");
    for (const char* name : {"qv.exe", "A.MIS", "B.MIS"}) WriteFile(tp.dir / "program" + qv::testing::kSep + name, "");
    original = "[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=the first event\r\n[Event1]\r\nProgram=" + qv +
               "\r\nCommandLine=START(A.MIS)\r\nMissionList=A.MIS\r\nFrequency=DAILY\r\nStartTime=10:30 PM\r\n"
               "StartDate=12/7/1998\r\nLastRun=0\r\n";
    WriteFile(ini, original);
    services.kit.SetErrorSink([this](const stayrix::ErrorReport& e) {
      errors.push_back(e);
      // The sink answers the special errors' question too: true is Cancel.
      return cancel && e.number == kErrDiskFull;
    });
    ui.on_modal = [this](forms::Form& f) {
      if (auto* t = dynamic_cast<frmScheduleTime*>(&f)) return on_time(*t);
      if (auto* e = dynamic_cast<frmScheduleEvent*>(&f)) return on_event(*e);
    };
    grid.RaiseLoad();
  }
  std::string Key(const std::string& section, const char* key) {
    return services.common.ReadINI(ini, section, key, "<none>");
  }
  void Cure() { platform.error = 0; }
  void EditEvent1() {
    frmScheduleEvent editor(services, schedule);
    editor.Init(1);
  }
};

// Each command that writes, run with every write refused. A row checks what
// its command left (the dialog still open with the entries, the list) and,
// for an editor, that it saves once the file takes writes again.
struct Command {
  const char* name;
  std::function<void(Rig&)> run;
};

const Command kCommands[] = {
    {"New",
     [](Rig& r) {
       r.grid.NewEventButton.UserClick();
       EXPECT_TRUE(r.ui.modal_forms.empty()) << "no editor opens on a number the file did not take";
       EXPECT_EQ(r.grid.EventList.ListCount(), 1);
       EXPECT_TRUE(r.grid.TickTimer.Enabled()) << "the scheduler goes on";
       EXPECT_EQ(ReadFile(r.ini), r.original);
     }},
    {"Delete",
     [](Rig& r) {
       r.grid.EventList.SetListIndex(0);
       r.grid.DeleteEventButton.UserClick();
       EXPECT_EQ(r.grid.EventList.ListCount(), 1) << "the list keeps what the file keeps";
       EXPECT_EQ(r.schedule.Event(1).Frequency, "DAILY") << "the event still starts";
       EXPECT_TRUE(r.grid.TickTimer.Enabled());
       EXPECT_EQ(ReadFile(r.ini), r.original);
     }},
    {"the time editor's OK",
     [](Rig& r) {
       int shown = 0;
       r.on_event = [](frmScheduleEvent& e) { e.TimeButton.UserClick(); };
       r.on_time = [&](frmScheduleTime& t) {
         ++shown;
         t.WeeklyRadio.SetValue(true);
         t.TimeText.SetText("9:15 AM");
         t.OKButton.UserClick();
         EXPECT_FALSE(t.Unloaded()) << "a refused save keeps the dialog open";
         EXPECT_TRUE(t.WeeklyRadio.Value());
         EXPECT_EQ(t.TimeText.Text(), "9:15 AM");
         EXPECT_EQ(ReadFile(r.ini), r.original);
         r.Cure();
         t.OKButton.UserClick();
         EXPECT_TRUE(t.Unloaded());
       };
       r.EditEvent1();
       EXPECT_EQ(shown, 1);
       EXPECT_EQ(r.Key("Event1", "Frequency"), "WEEKLY");
       EXPECT_EQ(r.Key("Event1", "StartTime"), "9:15 AM");
     }},
    {"the event editor's Finished",
     [](Rig& r) {
       r.on_event = [&](frmScheduleEvent& e) {
         e.CloseCheck.UserClick();
         e.FinishedButton.UserClick();
         EXPECT_FALSE(e.Unloaded()) << "a refused save keeps the dialog open";
         EXPECT_EQ(e.CloseCheck.Value(), 1);
         EXPECT_EQ(e.CommandLineText.Text(), "START(A.MIS) CLOSE");
         ASSERT_EQ(r.ui.boxes.size(), 1u);
         EXPECT_EQ(r.ui.boxes[0].title, "Save Error");
         EXPECT_EQ(ReadFile(r.ini), r.original);
         r.Cure();
         e.FinishedButton.UserClick();
         EXPECT_TRUE(e.Unloaded());
       };
       r.EditEvent1();
       EXPECT_EQ(r.Key("Event1", "Close"), "1");
       EXPECT_EQ(r.Key("Event1", "CommandLine"), "START(A.MIS) CLOSE");
     }},
};

TEST(RefusedWrites, EachCommandReportsOnceAndStops) {
  const struct {
    const char* name;
    int error;
    bool cancel;
  } refusals[] = {
      {"no permission", kErrPermissionDenied, false},
      {"disk full, OK", kErrDiskFull, false},
      // Cancel in the full disk's question asks for a break, which outside the
      // debugger would end the program: a refused write stops only its command.
      {"disk full, Cancel", kErrDiskFull, true},
  };
  for (const auto& refusal : refusals) {
    for (const Command& command : kCommands) {
      SCOPED_TRACE(std::string(refusal.name) + ": " + command.name);
      Rig r;
      r.cancel = refusal.cancel;
      r.platform.error = refusal.error;
      command.run(r);
      ASSERT_EQ(r.errors.size(), 1u) << "one report for the command";
      EXPECT_EQ(r.errors[0].number, refusal.error);
      EXPECT_EQ(r.errors[0].procedure, "SUB WRITEINI");
    }
  }
}

// A save the file refuses part way takes back what it wrote: the event is
// as it was, and a new one is not left listed without its keys.
TEST(RefusedWrites, ASaveRefusedPartWayPutsBackWhatItWrote) {
  const struct {
    const char* name;
    const char* refused_key;
    int event;  // 1 is listed, 2 is new
  } cases[] = {
      {"the time editor at the start date", "StartDate", 1},
      {"the event editor at the command line", "CommandLine", 1},
      {"the event editor on a new event, at its program", "Program", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    std::string before;
    r.on_time = [&](frmScheduleTime& t) {
      t.OneTimeRadio.SetValue(true);
      t.TimeText.SetText("9:15 AM");
      before = ReadFile(r.ini);
      r.platform.key = c.refused_key;
      r.platform.error = kErrDiskFull;
      t.OKButton.UserClick();
      EXPECT_FALSE(t.Unloaded());
    };
    r.on_event = [&](frmScheduleEvent& e) {
      if (c.event == 2) {
        // A new event gets its time first, as the user would set it.
        r.on_time = [](frmScheduleTime& t) { t.OKButton.UserClick(); };
        e.TimeButton.UserClick();
        e.ToRunButton.UserClick();
      }
      if (std::string(c.refused_key) == "StartDate") return e.TimeButton.UserClick();
      e.HangupCheck.UserClick();
      e.ProgramText.SetText("/bin/true");
      before = ReadFile(r.ini);
      r.platform.key = c.refused_key;
      r.platform.error = kErrDiskFull;
      e.FinishedButton.UserClick();
      EXPECT_FALSE(e.Unloaded());
    };
    frmScheduleEvent editor(r.services, r.schedule);
    editor.Init(static_cast<int16_t>(c.event));
    EXPECT_EQ(ReadFile(r.ini), before);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].number, kErrDiskFull);
    // Nothing is left to tell beyond the event editor's own Save Error.
    for (const auto& box : r.ui.boxes) EXPECT_EQ(box.title, "Save Error") << box.text;
  }
}

// Where the file will not take the old values back either, the user is told
// which keys kept the new ones, and in which file.
TEST(RefusedWrites, KeysThatCannotBePutBackAreNamed) {
  Rig r;
  r.on_time = [&](frmScheduleTime& t) {
    t.WeeklyRadio.SetValue(true);
    r.platform.error = kErrDiskFull;
    r.platform.let_through = 1;  // the frequency goes through, nothing after it
    t.OKButton.UserClick();
    EXPECT_FALSE(t.Unloaded());
  };
  r.on_event = [](frmScheduleEvent& e) { e.TimeButton.UserClick(); };
  r.EditEvent1();
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.Key("Event1", "Frequency"), "WEEKLY");
  ASSERT_EQ(r.ui.boxes.size(), 1u);
  EXPECT_EQ(r.ui.boxes[0].text,
            r.ini + " keeps part of a save that did not complete (Event1 Frequency), and would not take "
                    "the old values back. Free space on its disk or make it writable, then save the event "
                    "again.");
}

// Delete takes the event off the list first: a section the file then
// refuses to remove stays behind inert, and the event is gone.
TEST(RefusedWrites, ADeleteRefusedAfterTheListLeavesAnInertSection) {
  Rig r;
  r.platform.error = kErrPermissionDenied;
  r.platform.let_through = 1;
  r.grid.EventList.SetListIndex(0);
  r.grid.DeleteEventButton.UserClick();
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.grid.EventList.ListCount(), 0);
  EXPECT_EQ(r.schedule.Event(1).StartDate, 0);
  EXPECT_EQ(r.Key("EventList", "Event1"), "<none>");
  EXPECT_EQ(r.Key("Event1", "Program"), r.qv);
  r.platform.error = 0;
  r.grid.SetupEventList();
  EXPECT_EQ(r.grid.EventList.ListCount(), 0) << "the section left behind lists nothing";
}

}  // namespace
}  // namespace qv
