// qvschedctl: the report on a schedule file (list, next, due, check), its
// command line, and one run of the built tool.
#include "schedule/schedule_report.h"

#include <sys/stat.h>
#ifndef _WIN32
#include <pwd.h>
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include "win32/process_support.h"
#else
#include "posix/posix_support.h"
#endif
#include "scheduler_support.h"

namespace qv {
namespace {

using qv::testing::At;
using qv::testing::ReadFile;
using qv::testing::WriteFile;

// The tool's world: the real platform in temporary folders, the clock fixed
// at Monday 7 December 1998, 22:30:00, and the regional settings of a
// win.ini written before the services read them.
struct Ctl {
  qv::testing::TestPlatform tp;
  qv::testing::FakeClock clock{At(1998, 12, 7, 22, 30, 0)};
  qv::testing::ScriptedUi ui;
  std::unique_ptr<Services> services;
  const std::string ini = tp.dir / "program/qvsched.ini";
  const std::string program = tp.dir / "program/qv.exe";
  const std::string missing = tp.dir / "program/gone.exe";
  std::ostringstream out, err;

  explicit Ctl(const std::string& intl = "") {
    if (!intl.empty()) WriteFile(tp.WinIni(), "[intl]\r\n" + intl);
    WriteFile(program, "");
    services = std::make_unique<Services>(*tp.platform, clock, ui);
  }
  // Writes the schedule; "{prog}" and "{gone}" stand for an existing and a
  // missing program.
  void Write(std::string content) {
    for (auto [mark, path] : {std::pair{std::string("{prog}"), program}, {"{gone}", missing}})
      for (size_t at; (at = content.find(mark)) != std::string::npos;) content.replace(at, mark.size(), path);
    WriteFile(ini, content);
  }
  ScheduleReport Load() { return LoadScheduleReport(*services, ini, clock.Now()); }
  int Run(std::vector<std::string> args) {
    out.str("");
    err.str("");
    return RunScheduleCtl(*services, args, "9.9.9", out, err);
  }
};

// One event of each frequency, all loading. Now is Monday 12/7/1998 22:30.
const char* const kEachFrequency =
    "[Globals]\r\nMaxEventID=6\r\n"
    "[EventList]\r\nEvent1=daily\r\nEvent2=weekly\r\nEvent3=monthly\r\nEvent4=once, passed\r\n"
    "Event5=once, new year's eve\r\nEvent6=lower case\r\n"
    "[Event1]\r\nProgram={prog}\r\nCommandLine=START(A.MIS)\r\nStartTime=8:00 AM\r\n"
    "StartDate=12/1/1998\r\nLastRun=12/07/1998 08:00:01\r\n"
    "[Event2]\r\nProgram={prog}\r\nFrequency=WEEKLY\r\nStartTime=6:00 PM\r\nStartDate=12/9/1998\r\n"
    "[Event3]\r\nProgram={prog}\r\nFrequency=MONTHLY\r\nStartTime=23:00\r\nStartDate=10/31/1998\r\n"
    "[Event4]\r\nProgram={prog}\r\nFrequency=ONETIME\r\nStartTime=9:00 AM\r\nStartDate=12/1/1998\r\n"
    "[Event5]\r\nProgram={gone}\r\nCommandLine=CLOSE\r\nFrequency=ONETIME\r\nStartTime=11:00 PM\r\n"
    "StartDate=12/31/1998\r\n"
    "[Event6]\r\nProgram={prog}\r\nFrequency=weekly\r\nStartTime=6:00 PM\r\nStartDate=12/9/1998\r\n";

// Event 3 does not load: the scheduler keeps it with StartTime 0 (and the
// values after it 0), and never reaches event 4.
const char* const kStopsAtThree =
    "[Globals]\r\nMaxEventID=4\r\n"
    "[EventList]\r\nEvent1=fine\r\nEvent3=broken\r\nEvent4=after\r\n"
    "[Event1]\r\nProgram={prog}\r\nStartTime=8:00 AM\r\n"
    "[Event3]\r\nProgram={prog}\r\nStartTime=\r\n"
    "[Event4]\r\nProgram={prog}\r\nStartTime=8:00 AM\r\n";

TEST(ScheduleReport, ListShowsEveryMomentInOneFormAndNextStarts) {
  Ctl c;
  c.Write(kEachFrequency);
  EXPECT_EQ(c.Run({"--schedule", c.ini, "list"}), 0);
  // Next starts are the first tick of each window, 2 seconds early. Start
  // times stored as "23:00" or "11:00 PM", and a last run stored with a
  // two-digit day, all show in the regional form of the next start.
  EXPECT_EQ(c.out.str(),
            "Event  Frequency  Start time   Start date  Last run              Next start              Last outcome  Description\n"
            "1      DAILY      8:00:00 AM   12/1/1998   12/7/1998 8:00:01 AM  12/8/1998 7:59:58 AM                  daily\n"
            "2      WEEKLY     6:00:00 PM   12/9/1998   never                 12/9/1998 5:59:58 PM                  weekly\n"
            "3      MONTHLY    11:00:00 PM  10/31/1998  never                 12/31/1998 10:59:58 PM                monthly\n"
            "4      ONETIME    9:00:00 AM   12/1/1998   never                 never                                 once, passed\n"
            "5      ONETIME    11:00:00 PM  12/31/1998  never                 12/31/1998 10:59:58 PM                once, new year's eve\n"
            "6      weekly     6:00:00 PM   12/9/1998   never                 never                                 lower case\n");
  EXPECT_EQ(c.err.str(), "");

  // A 24-hour time form, throughout: no stored "11:00 PM" or "8:00 AM" is
  // left as it was written.
  Ctl h24("sTimeFormat=HH:mm:ss\r\n");
  h24.Write(kEachFrequency);
  EXPECT_EQ(h24.Run({"--schedule", h24.ini, "list"}), 0);
  const std::string list = h24.out.str();
  EXPECT_NE(list.find("\n1      DAILY      08:00:00    12/1/1998   12/7/1998 08:00:01  12/8/1998 07:59:58"),
            std::string::npos)
      << list;
  EXPECT_NE(list.find("\n5      ONETIME    23:00:00    12/31/1998  never"), std::string::npos) << list;
  EXPECT_EQ(list.find(" AM"), std::string::npos) << list;
  EXPECT_EQ(list.find(" PM"), std::string::npos) << list;
}

TEST(ScheduleReport, ListMarksEventsTheLoadNeverReaches) {
  Ctl c;
  c.Write(kStopsAtThree);
  EXPECT_EQ(c.Run({"--schedule", c.ini, "list"}), 0);
  // An event that does not convert shows its values as stored (a missing
  // start date as the moment of the load).
  EXPECT_EQ(c.out.str(),
            "Event  Frequency  Start time  Start date             Last run  Next start            Last outcome  Description\n"
            "1      DAILY      8:00:00 AM  12/7/1998              never     12/8/1998 7:59:58 AM                fine\n"
            "3      DAILY      \"\"          12/7/1998 10:30:00 PM  never     not loaded                          broken\n"
            "4      DAILY      8:00:00 AM  12/7/1998              never     not loaded                          after\n");
  EXPECT_NE(c.err.str().find("Event 3 does not load"), std::string::npos) << c.err.str();
}

TEST(ScheduleReport, NextForOneAndForAll) {
  Ctl c;
  c.Write(kEachFrequency);
  EXPECT_EQ(c.Run({"next", "--schedule", c.ini}), 0);
  // Soonest first (equal moments in number order), then the events that
  // never start again; how long until each start in a column of its own.
  EXPECT_EQ(c.out.str(),
            "Event 1: 12/8/1998 7:59:58 AM    in 9 h 29 min\n"
            "Event 2: 12/9/1998 5:59:58 PM    in 1 d 19 h\n"
            "Event 3: 12/31/1998 10:59:58 PM  in 24 d\n"
            "Event 5: 12/31/1998 10:59:58 PM  in 24 d\n"
            "Event 4: never\n"
            "Event 6: never\n");
  EXPECT_EQ(c.Run({"--schedule", c.ini, "next", "2"}), 0);
  EXPECT_EQ(c.out.str(), "Event 2: 12/9/1998 5:59:58 PM  in 1 d 19 h\n");

  // Unknown numbers: a listed number's neighbour, a number beyond the list, not a number.
  for (const char* n : {"7", "0", "x1"}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(c.Run({"--schedule", c.ini, "next", n}), 2);
    EXPECT_EQ(c.out.str(), "");
    EXPECT_NE(c.err.str().find(n), std::string::npos) << c.err.str();
  }

  c.Write(kStopsAtThree);
  EXPECT_EQ(c.Run({"--schedule", c.ini, "next"}), 0);
  EXPECT_EQ(c.out.str(),
            "Event 1: 12/8/1998 7:59:58 AM  in 9 h 29 min\n"
            "Event 3: never (not loaded, run check)\n"
            "Event 4: never (not loaded, run check)\n");
}

TEST(ScheduleReport, DueIsTheTicksChoiceAtTheMoment) {
  const struct {
    const char* name;
    const char* at;
    std::string expected;
  } cases[] = {
      {"daily window opens 2 s early", "12/08/1998 07:59:58", "Event 1: {prog} START(A.MIS)\n"},
      {"daily window closes 2 s late", "12/08/1998 08:00:02", "Event 1: {prog} START(A.MIS)\n"},
      {"3 s late is outside", "12/08/1998 08:00:03", "No events are due at 12/8/1998 8:00:03 AM.\n"},
      {"stored LastRun in this hour", "12/07/1998 08:00:00", "No events are due at 12/7/1998 8:00:00 AM.\n"},
      {"weekly on its weekday, not the lower-case one", "12/16/1998 18:00:00", "Event 2: {prog}\n"},
      {"two at once, in number order, missing program flagged", "12/31/1998 23:00:00",
       "Event 3: {prog}\nEvent 5: {gone} CLOSE  (the program does not exist: the start fails)\n"},
      {"monthly on a month's last day", "02/28/1999 23:00:01", "Event 3: {prog}\n"},
      {"one-time event before its day", "12/30/1998 23:00:00", "No events are due at 12/30/1998 11:00:00 PM.\n"},
  };
  Ctl c;
  c.Write(kEachFrequency);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    std::string expected = k.expected;
    for (auto [mark, path] : {std::pair{std::string("{prog}"), c.program}, {"{gone}", c.missing}})
      for (size_t at; (at = expected.find(mark)) != std::string::npos;) expected.replace(at, mark.size(), path);
    EXPECT_EQ(c.Run({"--schedule", c.ini, "due", "--at", k.at}), 0) << c.err.str();
    EXPECT_EQ(c.out.str(), expected);
  }
}

TEST(ScheduleReport, DueFollowsTheSchedulersAbandonedLoad) {
  Ctl c;
  c.Write(kStopsAtThree);
  // Event 4 shares event 1's time but is never loaded.
  EXPECT_EQ(c.Run({"--schedule", c.ini, "due", "--at=12/08/1998 08:00:00"}), 0);
  EXPECT_EQ(c.out.str(), "Event 1: " + c.program + "\n");
  EXPECT_NE(c.err.str().find("Event 3 does not load"), std::string::npos) << c.err.str();
  // Event 3 never enters the scheduler's table, so it never starts, not even at midnight.
  EXPECT_EQ(c.Run({"--schedule", c.ini, "due", "--at=12/08/1998 00:00:01"}), 0);
  EXPECT_EQ(c.out.str(), "No events are due at 12/8/1998 12:00:01 AM.\n");
}

TEST(ScheduleReport, DueStandsAtItsMoment) {
  Ctl c;
  // No StartDate: the scheduler takes the current day, and in a dry run
  // the current day is the moment asked about (Wednesday 12/9/1998), not
  // the clock's (Monday).
  c.Write("[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=weekly\r\n"
          "[Event1]\r\nProgram={prog}\r\nFrequency=WEEKLY\r\nStartTime=10.30\r\n");
  EXPECT_EQ(c.Run({"--schedule", c.ini, "due", "--at", "12/09/1998 10:30:00"}), 0) << c.err.str();
  EXPECT_EQ(c.out.str(), "Event 1: " + c.program + "\n");
  // Day zero is an ordinary day: only a moment without a date is refused.
  EXPECT_EQ(c.Run({"--schedule", c.ini, "due", "--at", "12/30/1899 10:30:00"}), 0) << c.err.str();
  EXPECT_EQ(c.out.str(), "Event 1: " + c.program + "\n");
}

TEST(ScheduleReport, DueReadsTheMomentMonthFirstWhateverTheSettings) {
  Ctl c("sShortDate=dd/MM/yyyy\r\n");
  c.Write("[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=late\r\n"
          "[Event1]\r\nProgram={prog}\r\nStartTime=23:00\r\nLastRun=12/30/1998 23:00:00\r\n");
  EXPECT_EQ(c.Run({"--schedule", c.ini, "due", "--at", "12/31/1998 23:00:00"}), 0) << c.err.str();
  EXPECT_EQ(c.out.str(), "Event 1: " + c.program + "\n");
  for (const char* bad : {"31/12/1998 23:00:00", "23:00:00", "yesterday", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(c.Run({"--schedule", c.ini, "due", "--at", bad}), 2);
    EXPECT_EQ(c.out.str(), "");
    EXPECT_NE(c.err.str().find("is not a date and time"), std::string::npos) << c.err.str();
  }
}

TEST(ScheduleReport, NoCommandWritesTheScheduleFile) {
  Ctl c;
  c.Write(kEachFrequency);
  const std::string before = ReadFile(c.ini);
  const auto stamp = std::filesystem::last_write_time(c.ini);
  // Moments at which events are due, including one whose program is missing
  // (the scheduler records a start for it all the same).
  for (const char* at : {"12/08/1998 07:59:58", "12/31/1998 23:00:00"})
    c.Run({"--schedule", c.ini, "due", "--at", at});
  for (const char* command : {"list", "next", "check"}) c.Run({"--schedule", c.ini, command});
  EXPECT_EQ(ReadFile(c.ini), before);
  EXPECT_EQ(std::filesystem::last_write_time(c.ini), stamp);
  // No temporary or lock file left beside it either.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(c.tp.dir / "program"))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"qv.exe", "qvsched.ini"}));
  EXPECT_TRUE(c.ui.boxes.empty());
}

TEST(ScheduleReport, CheckNamesEveryFailingValue) {
  const std::string head = "[Globals]\r\nMaxEventID=2\r\n[EventList]\r\nEvent2=two\r\n";
  const std::string event = "[Event2]\r\nProgram={prog}\r\nStartTime=10:30 PM\r\n";
  const struct {
    const char* name;
    std::string ini;
    std::string expected;  // "" for a clean schedule
  } cases[] = {
      {"clean; LastRun in its stored form", head + event + "StartDate=12/7/1998\r\nLastRun=12/31/1998 10:00:00\r\n", ""},
      {"missing keys take the scheduler's defaults", head + "[Event2]\r\nProgram={prog}\r\nStartTime=1:00\r\n", ""},
      {"a time with dots", head + "[Event2]\r\nProgram={prog}\r\nStartTime=10.30\r\n", ""},
      {"nothing listed", "[Globals]\r\nMaxEventID=0\r\n", ""},
      {"MaxEventID not a number", "[Globals]\r\nMaxEventID=abc\r\n",
       "Globals: MaxEventID \"abc\" is not a number from 0 to 32767\n"},
      {"MaxEventID beyond 16 bits", "[Globals]\r\nMaxEventID=40000\r\n",
       "Globals: MaxEventID \"40000\" is not a number from 0 to 32767\n"},
      {"MaxEventID empty", "[Globals]\r\nMaxEventID=\r\n",
       "Globals: MaxEventID \"\" is not a number from 0 to 32767\n"},
      {"listed beyond MaxEventID, once however often; an empty one is no event",
       "[Globals]\r\nMaxEventID=2\r\n[EventList]\r\nEvent2=two\r\nevent12=twelve\r\nEvent3=three\r\nEvent4=\r\n"
       "EVENT3=again\r\n" + event,
       "EventList: Event3 lies beyond MaxEventID 2 (the event is never loaded)\n"
       "EventList: Event12 lies beyond MaxEventID 2 (the event is never loaded)\n"},
      {"program missing", head + "[Event2]\r\nProgram={gone}\r\nStartTime=10:30 PM\r\n",
       "Event2: Program \"{gone}\" does not exist\n"},
      {"program empty", head + "[Event2]\r\nStartTime=10:30 PM\r\n", "Event2: Program \"\" does not exist\n"},
      {"frequency in lower case", head + event + "Frequency=weekly\r\n",
       "Event2: Frequency \"weekly\" is not DAILY, WEEKLY, MONTHLY or ONETIME (the event never runs)\n"},
      {"frequency present but empty", head + event + "Frequency=\r\n",
       "Event2: Frequency \"\" is not DAILY, WEEKLY, MONTHLY or ONETIME (the event never runs)\n"},
      {"StartTime missing", head + "[Event2]\r\nProgram={prog}\r\n", "Event2: StartTime \"\" is not a time\n"},
      {"StartTime out of range", head + "[Event2]\r\nProgram={prog}\r\nStartTime=25:00\r\n",
       "Event2: StartTime \"25:00\" is not a time\n"},
      {"StartDate impossible", head + event + "StartDate=2/30/1999\r\n",
       "Event2: StartDate \"2/30/1999\" is not a date\n"},
      {"LastRun day first", head + event + "LastRun=31/12/1998 10:00:00\r\n",
       "Event2: LastRun \"31/12/1998 10:00:00\" is not a date and time (mm/dd/yyyy hh:mm:ss)\n"},
      {"StartTime converts but is no time of day", head + "[Event2]\r\nProgram={prog}\r\nStartTime=-1\r\n",
       "Event2: StartTime \"-1\" is not a time of day (the event never runs)\n"},
      {"StartTime a number with a whole part", head + "[Event2]\r\nProgram={prog}\r\nStartTime=36500.5\r\n",
       "Event2: StartTime \"36500.5\" is not a time of day (the event never runs)\n"},
      {"StartTime a second before midnight still starts", head + "[Event2]\r\nProgram={prog}\r\nStartTime=-0.99999\r\n",
       ""},
      {"CommandLine longer than a read gives", head + event + "CommandLine=" + std::string(200000, 'c') + "\r\n",
       "Event2: CommandLine \"" + std::string(40, 'c') +
           "...\" is longer than 2,045 characters: the program gets only the first 2,045\n"},
      {"CommandLine exactly as long as a read gives", head + event + "CommandLine=" + std::string(2045, 'c') + "\r\n",
       ""},
      {"every value of one event at once",
       head + "[Event2]\r\nProgram={gone}\r\nFrequency=HOURLY\r\nStartTime=x\r\nStartDate=y\r\nLastRun=z\r\n",
       "Event2: Program \"{gone}\" does not exist\n"
       "Event2: Frequency \"HOURLY\" is not DAILY, WEEKLY, MONTHLY or ONETIME (the event never runs)\n"
       "Event2: StartTime \"x\" is not a time\n"
       "Event2: StartDate \"y\" is not a date\n"
       "Event2: LastRun \"z\" is not a date and time (mm/dd/yyyy hh:mm:ss)\n"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Ctl c;
    c.Write(k.ini);
    std::string expected = k.expected.empty() ? "No problems found.\n" : k.expected;
    for (size_t at; (at = expected.find("{gone}")) != std::string::npos;) expected.replace(at, 6, c.missing);
    EXPECT_EQ(c.Run({"--schedule", c.ini, "check"}), k.expected.empty() ? 0 : 1);
    EXPECT_EQ(c.out.str(), expected);
  }
}

TEST(ScheduleReport, CheckGoesOnPastTheEventThatStopsTheLoad) {
  Ctl c;
  c.Write("[Globals]\r\nMaxEventID=4\r\n[EventList]\r\nEvent1=fine\r\nEvent3=broken\r\nEvent4=after\r\n"
          "[Event1]\r\nProgram={prog}\r\nStartTime=8:00 AM\r\n"
          "[Event3]\r\nProgram={prog}\r\nStartTime=\r\n"
          "[Event4]\r\nProgram={prog}\r\nStartTime=8:00 AM\r\nLastRun=soon\r\n");
  EXPECT_EQ(c.Run({"--schedule", c.ini, "check"}), 1);
  EXPECT_EQ(c.out.str(),
            "Event3: StartTime \"\" is not a time\n"
            "Event4: LastRun \"soon\" is not a date and time (mm/dd/yyyy hh:mm:ss)\n"
            "Note: the scheduler stops loading at Event3, so the events listed after it (4) never run.\n");
}

TEST(ScheduleReport, AMissingOrUnusableScheduleFile) {
  Ctl c;
  // Only check reports on the file; the other commands refuse to answer as
  // if the schedule were empty.
  for (std::vector<std::string> command : {std::vector<std::string>{"list"}, {"next"}, {"next", "1"},
                                           {"due", "--at", "12/07/1998 10:00:00"}}) {
    SCOPED_TRACE(command.front());
    command.insert(command.begin(), {"--schedule", c.ini});
    EXPECT_EQ(c.Run(command), 1);
    EXPECT_EQ(c.out.str(), "");
    EXPECT_EQ(c.err.str(), "qvschedctl: no schedule at " + c.ini + " (qvschedctl add creates it)\n");
  }
  EXPECT_EQ(c.Run({"--schedule", c.ini, "check"}), 1);
  EXPECT_EQ(c.out.str(), "The schedule file \"" + c.ini + "\" does not exist.\n");

  namespace fs = std::filesystem;
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
    std::string said;  // after "The schedule file "...""
  } cases[] = {
      {"folder", [](const std::string& f) { fs::create_directory(f); }, " is a folder.\n"},
      {"2 GB", [](const std::string& f) { qv::testing::WriteSparseFile(f, qv::testing::kTwoGigabytes); },
       " is 2147483648 bytes, larger than the 64 MB such a file may hold (make it smaller or choose another "
       "file).\n"},
#ifndef _WIN32  // no FIFOs and no symbolic links for everyone there
      {"FIFO", [](const std::string& f) { mkfifo(f.c_str(), 0600); }, " is not a regular file (a FIFO).\n"},
      {"loop of links",
       [](const std::string& f) {
         fs::create_symlink(f + ".2", f);
         fs::create_symlink(f, f + ".2");
       },
       " is a loop of symbolic links.\n"},
#endif
      {"empty", [](const std::string& f) { WriteFile(f, ""); },
       " holds no schedule (no [Globals] or [EventList] section).\n"},
      {"all NUL", [](const std::string& f) { WriteFile(f, std::string(4096, '\0')); },
       " holds no schedule (no [Globals] or [EventList] section).\n"},
      {"binary", [](const std::string& f) { WriteFile(f, std::string("\x7f" "ELF\x02\0\0\x03\xff\xfe\n=\x01[", 14)); },
       " holds no schedule (no [Globals] or [EventList] section).\n"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Ctl t;
    k.make(t.ini);
    // In a child: a schedule that blocks its reader must fail the test, not hang it.
    const std::string said = t.tp.dir / "said";
    const int status = qv::testing::ExitStatusWithin(std::chrono::seconds(5), [&] {
      const int code = t.Run({"--schedule", t.ini, "check"});
      WriteFile(said, t.out.str());
      return code;
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(ReadFile(said), "The schedule file \"" + t.ini + "\"" + k.said);
  }
}

TEST(ScheduleReport, TheDefaultScheduleIsQvschedIniBesideTheTool) {
  Ctl c;
  EXPECT_EQ(DefaultScheduleFile(*c.tp.platform), c.ini);
  c.Write(kStopsAtThree);
  EXPECT_EQ(c.Run({"check"}), 1);
  EXPECT_EQ(c.out.str().substr(0, 7), "Event3:");
}

TEST(ScheduleReport, CommandLine) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* in_out;  // "" when stdout stays empty
    const char* in_err;  // "" when stderr stays empty
  } cases[] = {
      {"help", {"--help"}, 0, "Usage: qvschedctl", ""},
      {"help wins over a bad command", {"bogus", "-h"}, 0, "Usage: qvschedctl", ""},
      {"version", {"--version"}, 0, "qvschedctl 9.9.9\n", ""},
      {"no command", {}, 2, "", "no command given"},
      {"unknown command", {"frobnicate"}, 2, "", "unknown command \"frobnicate\""},
      {"unknown option", {"list", "--force"}, 2, "", "unknown option \"--force\""},
      {"schedule without a file", {"list", "--schedule"}, 2, "", "--schedule needs a file"},
      {"due without a moment", {"due"}, 2, "", "due needs --at"},
      {"--at on another command", {"list", "--at", "12/07/1998 10:00:00"}, 2, "", "--at belongs to"},
      {"extra operand", {"check", "now"}, 2, "", "too many arguments"},
      {"two event numbers", {"next", "1", "2"}, 2, "", "too many arguments"},
  };
  Ctl c;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(c.Run(k.args), k.status);
    if (*k.in_out) EXPECT_NE(c.out.str().find(k.in_out), std::string::npos) << c.out.str();
    else EXPECT_EQ(c.out.str(), "");
    if (*k.in_err) {
      EXPECT_NE(c.err.str().find(k.in_err), std::string::npos) << c.err.str();
      // One line and where the help is, not the whole help.
      EXPECT_EQ(c.err.str().substr(c.err.str().find('\n')), "\nTry 'qvschedctl --help' for more information.\n");
    } else {
      EXPECT_EQ(c.err.str(), "");
    }
  }
}

// The built tool through the POSIX shell, and FIFOs: POSIX only.
#ifndef _WIN32
// The built tool, run as a user would.
struct ToolRun {
  int status;
  std::string out, err;
};

// `timeout` bounds the run (in seconds; 0 for none): a run that had to be
// stopped exits with 124.
ToolRun RunTool(const qv::testing::TempDir& dir, const std::string& args, int timeout = 0) {
  const std::string out = dir / "stdout", err = dir / "stderr";
  const std::string bound = timeout ? "timeout -s KILL " + std::to_string(timeout) + " " : "";
  // The Windows directory of the run holds no win.ini: United States settings.
  const std::string command = "WINDIR='" + (dir / "windows") + "' " + bound + "'" QVSCHEDCTL_PATH "' " +
                              args + " >'" + out + "' 2>'" + err + "'";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
}

TEST(ScheduleReport, TheBuiltToolEndToEnd) {
  Ctl c;
  c.Write(kEachFrequency);
  const std::string schedule = "--schedule '" + c.ini + "' ";
  const std::string before = ReadFile(c.ini);

  ToolRun r = RunTool(c.tp.dir, schedule + "check");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("Event6: Frequency \"weekly\" is not DAILY"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Event5: Program \"" + c.missing + "\" does not exist\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");

  r = RunTool(c.tp.dir, schedule + "due --at '12/31/1998 23:00:00'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "Event 3: " + c.program + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(ReadFile(c.ini), before);

  r = RunTool(c.tp.dir, "--version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("qvschedctl ", 0), 0u) << r.out;

  r = RunTool(c.tp.dir, schedule + "frobnicate");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "qvschedctl: unknown command \"frobnicate\"\nTry 'qvschedctl --help' for more information.\n");
}

// A FIFO where a file is read waits for a writer that never comes: the tool
// must say what it found instead of hanging.
TEST(ScheduleReport, TheBuiltToolNeverWaitsOnAFifo) {
  Ctl c;
  c.Write(kEachFrequency);
  const std::string schedule = "--schedule '" + c.ini + "' ";
  const std::string settings = c.tp.dir / "windows/quorvx.ini";
  ASSERT_EQ(mkfifo(settings.c_str(), 0600), 0);
  for (const char* command : {"check", "list", "next"}) {
    SCOPED_TRACE(command);
    const ToolRun r = RunTool(c.tp.dir, schedule + command, 10);
    EXPECT_NE(r.status, 137) << "hung";
    EXPECT_NE(r.err.find("qvschedctl: The settings file " + settings +
                         " is not a regular file (a FIFO): its settings are not read.\n"),
              std::string::npos)
        << r.err;
  }
  std::filesystem::remove(settings);
  std::filesystem::remove(c.ini);
  ASSERT_EQ(mkfifo(c.ini.c_str(), 0600), 0);
  const ToolRun r = RunTool(c.tp.dir, schedule + "check", 10);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "The schedule file \"" + c.ini + "\" is not a regular file (a FIFO).\n");
}

// Files far beyond any real schedule or settings are refused from their
// size: nothing of them is read, so the tool answers at once.
TEST(ScheduleReport, TheBuiltToolRefusesHugeFilesFromTheirSize) {
  Ctl c;
  c.Write(kEachFrequency);
  const std::string schedule = "--schedule '" + c.ini + "' check";
  const std::string settings = c.tp.dir / "windows/quorvx.ini";
  qv::testing::WriteSparseFile(settings, qv::testing::kTwoGigabytes);
  const std::string too_large =
      " is 2147483648 bytes, larger than the 64 MB such a file may hold (make it smaller or choose another file)";
  ToolRun r = RunTool(c.tp.dir, schedule, 10);
  EXPECT_NE(r.err.find("The settings file " + settings + too_large + ": its settings are not read.\n"),
            std::string::npos)
      << r.err;

  std::filesystem::remove(settings);
  qv::testing::WriteSparseFile(c.ini, qv::testing::kTwoGigabytes);
  r = RunTool(c.tp.dir, schedule, 10);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "The schedule file \"" + c.ini + "\"" + too_large + ".\n");
}

// A schedule its user cannot write reads well, but the first start of an
// event fails to record itself (error 70): check says so beforehand. No
// write bit stops root too.
TEST(ScheduleReport, CheckNamesAScheduleItsUserCannotWrite) {
  Ctl c;
  c.Write("[Globals]\r\nMaxEventID=0\r\n");
  chmod(c.ini.c_str(), 0444);
  const passwd* me = getpwuid(geteuid());
  ASSERT_NE(me, nullptr);
  EXPECT_EQ(c.Run({"--schedule", c.ini, "check"}), 1);
  EXPECT_EQ(c.out.str(), "The schedule file \"" + c.ini + "\" cannot be written by " + me->pw_name +
                             ": no start of an event can be recorded (error 70 at the first): chmod u+w \"" +
                             c.ini + "\", or move it to a folder of your own\n");
  chmod(c.ini.c_str(), 0644);
  EXPECT_EQ(c.Run({"--schedule", c.ini, "check"}), 0);
}
#endif  // !_WIN32

TEST(ScheduleReport, CheckNamesWhatElseMisleads) {
  // Unusable regional settings, and a schedule others may change.
  Ctl c("sShortDate=zzz\r\nsTime=12\r\nsLongDate=dddd, MMMM dd, yyyy\r\n");
  c.Write("[Globals]\r\nMaxEventID=0\r\n");
  const std::string win_ini = c.tp.dir / "windows/win.ini";
  EXPECT_EQ(c.Run({"--schedule", c.ini, "check"}), 1);
  EXPECT_EQ(c.out.str(),
            win_ini + " [intl] sShortDate \"zzz\" is not a date picture with a day, a month and a "
                      "year; \"M/d/yyyy\" is used\n" +
                win_ini + " [intl] sTime \"12\" is not one to three characters without digits or "
                          "letters; \":\" is used\n");

  Ctl open;
  open.Write("[Globals]\r\nMaxEventID=0\r\n");
  chmod(open.tp.dir.path().c_str(), 0755);
  chmod(open.ini.c_str(), 0666);
  if (open.tp.platform->CheckFile(open.ini).open_to_others.empty())
    GTEST_SKIP() << "the temporary folder is closed to other users";
  EXPECT_EQ(open.Run({"--schedule", open.ini, "check"}), 1);
  EXPECT_EQ(open.out.str(), "Other users can change the schedule file \"" + open.ini +
                                "\" (mode 0666), and with it the commands it runs: chmod go-w \"" +
                                open.ini + "\"\n");
}

}  // namespace
}  // namespace qv
