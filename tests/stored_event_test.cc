// One meaning for every stored event: the scheduler's own load and tick and
// qvschedctl's dry run and check give the same answer for each stored value,
// and a start is made once even when the file cannot record it.
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "schedule/schedule_report.h"
#include "schedule/stored_event.h"
#include "scheduler_support.h"

namespace qv {
namespace {

using qv::testing::At;
using qv::testing::Scheduler;
using qv::testing::WriteFile;

// Event 1 carries the keys under test; event 2, listed after it, is a plain
// daily event at the same time, so a load that stops at event 1 shows too.
std::string Schedule(const std::string& event1_keys, const std::string& dir,
                     const std::string& max = "2") {
  return "[Globals]\r\nMaxEventID=" + max + "\r\n[EventList]\r\nEvent1=one\r\nEvent2=two\r\n"
         "[Event1]\r\n" + event1_keys +
         "[Event2]\r\nProgram=" + dir + "/two.exe\r\nStartTime=10:30 AM\r\n";
}

// Tuesday 8 December 1998, 10:30:00.
constexpr const char* kMoment = "12/08/1998 10:30:00";
DateValue Moment() { return At(1998, 12, 8, 10, 30, 0); }

struct Answer {
  std::set<int> started;
  bool load_stops = false;
};

// Writes the schedule of a case, with the two programs it names, into the
// folders of `s`.
void WriteCase(Scheduler& s, const std::string& keys, const std::string& max) {
  const std::string dir = s.program_dir;
  WriteFile(dir + "/one.exe", "");
  WriteFile(dir + "/two.exe", "");
  std::string k = keys;
  for (size_t at; (at = k.find("{dir}")) != std::string::npos;) k.replace(at, 5, dir);
  s.Write(Schedule(k, dir, max));
}

// The real scheduler: loaded at the moment, one tick at the moment.
Answer AskScheduler(const std::string& keys, const std::string& max) {
  Scheduler s;
  const std::string dir = s.program_dir;
  WriteCase(s, keys, max);
  s.clock.Set(Moment());
  s.Start();
  Answer a;
  a.load_stops = !s.errors.empty();
  s.grid.TickTimer_Timer();
  // A start is a launch, or the box of a program that is missing.
  for (const auto& l : s.platform.launches) a.started.insert(l.file == dir + "/one.exe" ? 1 : 2);
  for (const auto& b : s.ui.boxes)
    if (b.title == "Program Not Found") a.started.insert(b.text.rfind(dir + "/two.exe", 0) == 0 ? 2 : 1);
  return a;
}

// qvschedctl on the same file: due at the moment, and check.
Answer AskTool(const std::string& keys, const std::string& max) {
  Scheduler s;  // the same folders, clock and settings; the tool only reads
  WriteCase(s, keys, max);
  std::ostringstream out, err;
  EXPECT_EQ(RunScheduleCtl(s.services, {"--schedule", s.ini, "due", "--at", kMoment}, "0", out, err), 0)
      << err.str();
  Answer a;
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Event ", 0) == 0) a.started.insert(std::stoi(line.substr(6)));
  std::ostringstream check;
  RunScheduleCtl(s.services, {"--schedule", s.ini, "check"}, "0", check, err);
  a.load_stops = check.str().find("stops loading at Event1") != std::string::npos ||
                 check.str().find("Globals: MaxEventID") != std::string::npos;
  return a;
}

TEST(StoredEvent, TheSchedulerAndTheToolAgreeOnEveryStoredValue) {
  const std::string prog = "Program={dir}/one.exe\r\n";
  const struct {
    const char* name;
    std::string keys;
    std::set<int> started;
    bool load_stops;
    std::string max = "2";
  } cases[] = {
      {"plain", prog + "StartTime=10:30 AM\r\n", {1, 2}, false},
      {"StartTime missing", prog, {}, true},
      {"StartTime empty", prog + "StartTime=\r\n", {}, true},
      {"StartTime blank", prog + "StartTime=   \r\n", {}, true},
      {"StartTime with dots", prog + "StartTime=10.30\r\n", {1, 2}, false},
      {"StartTime with dots, evening", prog + "StartTime=22.30\r\n", {2}, false},
      {"StartTime a number", prog + "StartTime=0\r\n", {2}, false},
      {"StartTime out of range", prog + "StartTime=25:00\r\n", {}, true},
      {"StartTime converts but is no time of day", prog + "StartTime=-1\r\n", {2}, false},
      {"StartTime with a date", prog + "StartTime=12/7/1998 10:30 AM\r\n", {1, 2}, false},
      {"StartTime quoted", prog + "StartTime=\"10:30 AM\"\r\n", {1, 2}, false},
      {"Frequency missing is daily", prog + "StartTime=10:30 AM\r\n", {1, 2}, false},
      {"Frequency empty", prog + "Frequency=\r\nStartTime=10:30 AM\r\n", {2}, false},
      {"Frequency lower case", prog + "Frequency=daily\r\nStartTime=10:30 AM\r\n", {2}, false},
      {"Frequency unknown", prog + "Frequency=HOURLY\r\nStartTime=10:30 AM\r\n", {2}, false},
      {"weekly without a start date: today", prog + "Frequency=WEEKLY\r\nStartTime=10:30 AM\r\n", {1, 2}, false},
      {"weekly on another weekday", prog + "Frequency=WEEKLY\r\nStartTime=10:30 AM\r\nStartDate=12/7/1998\r\n",
       {2}, false},
      {"one time without a start date: today", prog + "Frequency=ONETIME\r\nStartTime=10:30 AM\r\n", {1, 2}, false},
      {"monthly on its day", prog + "Frequency=MONTHLY\r\nStartTime=10:30 AM\r\nStartDate=11/8/1998\r\n",
       {1, 2}, false},
      {"StartDate not a date", prog + "StartTime=10:30 AM\r\nStartDate=x\r\n", {}, true},
      {"StartDate empty", prog + "StartTime=10:30 AM\r\nStartDate=\r\n", {}, true},
      {"StartDate a number", prog + "StartTime=10:30 AM\r\nStartDate=0\r\n", {1, 2}, false},
      {"LastRun never", prog + "StartTime=10:30 AM\r\nLastRun=0\r\n", {1, 2}, false},
      {"LastRun this hour", prog + "StartTime=10:30 AM\r\nLastRun=12/08/1998 10:00:00\r\n", {2}, false},
      {"LastRun yesterday", prog + "StartTime=10:30 AM\r\nLastRun=12/07/1998 10:30:00\r\n", {1, 2}, false},
      {"LastRun not a date", prog + "StartTime=10:30 AM\r\nLastRun=soon\r\n", {}, true},
      {"LastRun empty", prog + "StartTime=10:30 AM\r\nLastRun=\r\n", {}, true},
      {"LastRun beyond the calendar", prog + "StartTime=10:30 AM\r\nLastRun=99999999\r\n", {}, true},
      {"Program missing: the start is tried", "Program={dir}/gone.exe\r\nStartTime=10:30 AM\r\n", {1, 2}, false},
      {"Program empty", "StartTime=10:30 AM\r\n", {1, 2}, false},
      {"MaxEventID not a number", prog + "StartTime=10:30 AM\r\n", {}, true, "abc"},
      {"MaxEventID below the second event", prog + "StartTime=10:30 AM\r\n", {1}, false, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer scheduler = AskScheduler(c.keys, c.max);
    const Answer tool = AskTool(c.keys, c.max);
    EXPECT_EQ(scheduler.started, c.started);
    EXPECT_EQ(tool.started, c.started);
    EXPECT_EQ(scheduler.load_stops, c.load_stops);
    EXPECT_EQ(tool.load_stops, c.load_stops);
  }
}

TEST(StoredEvent, AStartTheFileCannotRecordIsMadeOnce) {
  Scheduler s;
  s.Write("[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=old\r\n"
          "[Event1]\r\nProgram=/bin/true\r\nStartTime=10:30 PM\r\nLastRun=12/06/1998 22:30:00\r\n");
  s.Start();
  s.platform.write_error = kErrDiskFull;
  // Every tick of the window, with a reload in the middle as after a command.
  for (int second = 58; second <= 62; ++second) {
    s.clock.Set(At(1998, 12, 7, 22, 29, 0) + second / 86400.0);
    s.grid.TickTimer_Timer();
    if (second == 60) s.grid.SetupEventList();
  }
  EXPECT_EQ(s.platform.launches.size(), 1u);
  ASSERT_EQ(s.errors.size(), 1u);  // once per start
  EXPECT_EQ(s.errors[0].number, kErrDiskFull);
  EXPECT_EQ(s.schedule.Event(1).LastRun, At(1998, 12, 7, 22, 29, 58));

  // Once the file takes writes again, the next day's start is recorded as usual.
  s.platform.write_error = 0;
  s.clock.Set(At(1998, 12, 8, 22, 30, 0));
  s.grid.TickTimer_Timer();
  EXPECT_EQ(s.platform.launches.size(), 2u);
  EXPECT_EQ(s.services.common.ReadINI(s.ini, "Event1", "LastRun", ""), "12/08/1998 22:30:00");
  s.grid.SetupEventList();
  EXPECT_EQ(s.schedule.Event(1).LastRun, At(1998, 12, 8, 22, 30, 0));
}

}  // namespace
}  // namespace qv
