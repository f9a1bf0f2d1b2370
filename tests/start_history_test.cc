// The start history: what the scheduler records of its starts, the file's
// crash-safe reading and its rotation, a history that cannot be written, and
// qvschedctl history.
#include "schedule/start_history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "schedule/history_report.h"
#include "schedule/schedule_report.h"
#include "scheduler_support.h"

namespace qv {
namespace {

using qv::testing::At;
using qv::testing::Scheduler;

const char kOneEvent[] =
    "[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=old description\r\n"
    "[Event1]\r\nProgram=/bin/true\r\nCommandLine=START(A.MIS) CLOSE\r\nFrequency=DAILY\r\n"
    "StartTime=10:30 PM\r\nLastRun=0\r\n";

HistoryRead History(Scheduler& s) { return ReadHistory(s.platform, HistoryFileFor(s.platform, s.ini)); }

std::vector<HistoryKind> Kinds(const HistoryRead& read) {
  std::vector<HistoryKind> kinds;
  for (const HistoryRecord& r : read.records) kinds.push_back(r.kind);
  return kinds;
}

TEST(StartHistory, TheSchedulerRecordsEachStartAttemptBetweenItsStartAndStop) {
  const std::string no_association = frmScheduleGrid::LaunchErrorMessage(31);
  const struct {
    const char* name;
    const char* program;
    uint32_t result;
    const char* said;  // the opener's words
    HistoryKind kind;
    int code;
    std::string text;
  } cases[] = {
      {"started", "/bin/true", 42, "", HistoryKind::kStarted, 0, ""},
      {"a shell error, with the opener's words", "/bin/true", 31, "no handler\n", HistoryKind::kFailed, 31,
       no_association + " The opener said: no handler"},
      {"a program not found", "/no/such/qv.exe", 42, "", HistoryKind::kFailed, 2,
       "Program Not Found: /no/such/qv.exe is an invalid file."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scheduler s;
    s.Write(kOneEvent);
    s.platform.result = c.result;
    s.platform.opener_said = c.said;
    s.clock.Set(At(1998, 12, 7, 22, 30, 5));
    {
      frmScheduleGrid grid(s.services, s.schedule, "");
      grid.RaiseLoad();
      s.schedule.Event(1).Program = c.program;
      grid.RunEvent(s.schedule.Event(1));
      s.clock.Set(At(1998, 12, 7, 22, 31, 0));
    }
    const HistoryRead read = History(s);
    EXPECT_EQ(read.skipped, 0);
    ASSERT_EQ(Kinds(read), (std::vector{HistoryKind::kSchedulerStarted, c.kind, HistoryKind::kSchedulerStopped}));
    EXPECT_EQ(read.records[0].text, s.ini);
    EXPECT_EQ(read.records[2].when, At(1998, 12, 7, 22, 31, 0));
    const HistoryRecord& r = read.records[1];
    EXPECT_EQ(r.when, At(1998, 12, 7, 22, 30, 5));
    EXPECT_EQ(r.event, 1);
    EXPECT_EQ(r.description, "old description");
    EXPECT_EQ(r.program, c.program);
    EXPECT_EQ(r.command_line, "START(A.MIS) CLOSE");
    EXPECT_EQ(r.process_id, "");
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.text, c.text);
#ifndef _WIN32
    // The history tells what runs when: nobody else may write it.
    struct stat st;
    ASSERT_EQ(stat(HistoryFileFor(s.platform, s.ini).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 022, 0u);
#endif
  }
}

TEST(StartHistory, ALoadThatStopsAtAnEventIsRecorded) {
  Scheduler s;
  s.Write("[Globals]\r\nMaxEventID=2\r\n[EventList]\r\nEvent1=a\r\nEvent2=b\r\n"
          "[Event1]\r\nProgram=/bin/true\r\nStartTime=10:30 PM\r\n[Event2]\r\nProgram=/bin/true\r\n"
          "StartTime=half past\r\n");
  s.Start();
  const HistoryRead read = History(s);
  ASSERT_EQ(Kinds(read), (std::vector{HistoryKind::kSchedulerStarted, HistoryKind::kLoadStopped}));
  EXPECT_EQ(read.records[1].event, 2);
  EXPECT_EQ(read.records[1].description, "b");
  EXPECT_EQ(read.records[1].code, 13);
  EXPECT_EQ(read.records[1].text.rfind("StartTime \"half past\"", 0), 0u) << read.records[1].text;
}

TEST(StartHistory, AHistoryThatCannotBeWrittenWarnsOnceAndNeverStopsAStart) {
  Scheduler s;
  s.Write(kOneEvent);
  // A file where the state folder should be: the history's folder cannot be made.
  qv::testing::WriteFile(s.tp.dir / "state", "");
  s.Start();
  for (int i = 0; i < 3; ++i) s.grid.RunEvent(s.schedule.Event(1));
  EXPECT_EQ(s.platform.launches.size(), 3u);
  ASSERT_EQ(s.ui.boxes.size(), 1u);
  EXPECT_NE(s.ui.boxes[0].text.find(HistoryFileFor(s.platform, s.ini)), std::string::npos) << s.ui.boxes[0].text;
  EXPECT_TRUE(s.errors.empty());
}

HistoryRecord Started(int event, DateValue when) {
  HistoryRecord r;
  r.event = event;
  r.when = when;
  r.program = "C:\\QV\\qv.exe";
  r.command_line = "START(A.MIS)\tCLOSE\\";  // a tab and a backslash survive the line
  r.description = "line one\nline two";
  return r;
}

TEST(StartHistory, AProgramsEndIsRecordedWithItsStartsFieldsStatusOrSignalAndRunTime) {
  const struct {
    const char* name;
    bool signaled;
    int status;  // the exit status, or the signal
    int code;
    int signal;
  } cases[] = {{"exit status 3", false, 3, 3, 0}, {"killed by signal 9", true, 9, 137, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scheduler s;
    s.Write(kOneEvent);
    s.platform.started_process = "4242";
    s.Start();
    s.clock.Set(At(1998, 12, 7, 22, 30, 1));
    s.grid.TickTimer_Timer();
    ASSERT_EQ(s.platform.launches.size(), 1u);
    s.platform.ended = {{"4242", c.signaled, c.status, 1.25}};
    s.clock.Set(At(1998, 12, 7, 22, 30, 3));
    s.grid.TickTimer_Timer();
    const HistoryRead read = History(s);
    ASSERT_EQ(Kinds(read),
              (std::vector{HistoryKind::kSchedulerStarted, HistoryKind::kStarted, HistoryKind::kEnded}));
    const HistoryRecord& start = read.records[1];
    EXPECT_EQ(start.process_id, "4242");
    EXPECT_EQ(start.replaces, DateValue{0});  // the event had never run
    const HistoryRecord& end = read.records[2];
    EXPECT_EQ(end.when, At(1998, 12, 7, 22, 30, 3));
    EXPECT_EQ(end.event, 1);
    EXPECT_EQ(end.description, "old description");
    EXPECT_EQ(end.program, "/bin/true");
    EXPECT_EQ(end.command_line, "START(A.MIS) CLOSE");
    EXPECT_EQ(end.process_id, "4242");
    EXPECT_EQ(end.code, c.code);
    EXPECT_EQ(end.signal, c.signal);
    EXPECT_EQ(end.text, "1.250");
    EXPECT_FALSE(end.replaces);
    // qvschedctl history says how it ended.
    const std::string table = HistoryTable(s.services, {&end});
    EXPECT_NE(table.find("after 1.250 s"), std::string::npos) << table;
  }
}

// A scheduler that died between a start's record and its "LastRun" write
// (or whose write failed) must not start the event again when it is started
// again within the start's window.
TEST(StartHistory, AStartTheHistoryHoldsAndTheFileMissedCountsAsMadeOnTheNextStart) {
  const DateValue made = At(1998, 12, 7, 22, 30, 1);
  const struct {
    const char* name;
    std::string last_run;  // in the file
    DateValue replaces;    // in the history's start record
    bool starts_again;
    bool as_mark = false;  // the start left its mark, not its record
  } cases[] = {
      {"the file missed the start", "0", 0, false},
      {"the file holds the start", "12/07/1998 22:30:01", 0, false},
      {"the file moved on since (another value)", "12/06/1998 22:30:01", 0, true},
      {"only the start's mark is left", "0", 0, false, true},
      {"only a mark, and the file moved on", "12/06/1998 22:30:01", 0, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scheduler s;
    std::string ini = kOneEvent;
    ini.replace(ini.find("LastRun=0"), 9, "LastRun=" + c.last_run);
    s.Write(ini);
    HistoryRecord start = Started(1, made);
    start.kind = HistoryKind::kStarted;
    start.replaces = c.replaces;
    ASSERT_EQ(s.platform.CreateFolder(HistoryFolder(s.platform)), 0);
    if (c.as_mark) {
      // Only the new process's mark: the scheduler died before the record.
      const std::string folder = StartMarkFolder(s.platform, s.ini);
      ASSERT_EQ(s.platform.CreateFolder(folder), 0);
      qv::testing::WriteFile(folder + "/" + StartMarkName(1, c.replaces, made), "");
    } else {
      ASSERT_EQ(AppendHistoryRecord(s.platform, HistoryFileFor(s.platform, s.ini), start), 0);
    }
    s.Start();
    s.clock.Set(At(1998, 12, 7, 22, 30, 2));
    s.grid.TickTimer_Timer();
    EXPECT_EQ(s.platform.launches.size(), c.starts_again ? 1u : 0u);
    // Later loads keep it too, while the file still misses it.
    s.grid.ReloadEventList();
    s.clock.Set(At(1998, 12, 7, 22, 30, 3));
    s.grid.TickTimer_Timer();
    EXPECT_EQ(s.platform.launches.size(), c.starts_again ? 1u : 0u);
    // A mark becomes the start's record, and goes.
    if (c.as_mark) {
      EXPECT_TRUE(s.platform.FindFiles(StartMarkFolder(s.platform, s.ini) + "/*", 0).empty());
      const HistoryRead read = History(s);
      ASSERT_GE(read.records.size(), 2u);
      EXPECT_EQ(read.records[1].kind, HistoryKind::kStarted);  // after the scheduler's start
      EXPECT_EQ(read.records[1].when, made);
      EXPECT_EQ(read.records[1].replaces, c.replaces);
    }
  }
}

#ifndef _WIN32
// A scheduler killed at random points of a burst of starts, and started
// again within the burst's window: every event starts exactly once.
TEST(StartHistory, ABurstKilledAtRandomPointsStartsEveryEventExactlyOnce) {
  constexpr int kEvents = 5;
  constexpr int kTrials = 100;
  std::string ini = "[Globals]\r\nMaxEventID=" + std::to_string(kEvents) + "\r\n[EventList]\r\n";
  for (int n = 1; n <= kEvents; ++n) ini += "Event" + std::to_string(n) + "=event " + std::to_string(n) + "\r\n";
  for (int n = 1; n <= kEvents; ++n)
    ini += "[Event" + std::to_string(n) + "]\r\nProgram=PROGRAM\r\nCommandLine=" + std::to_string(n) +
           "\r\nFrequency=DAILY\r\nStartTime=10:30 PM\r\nLastRun=0\r\n";
  // A kill ends the process, not the machine: what it wrote is in the page
  // cache all the same. The disk syncs that make each start slow are not
  // what is tested here, so the trials run in a memory file system where
  // there is one.
  qv::testing::EnvironmentGuard env;
  if (access("/dev/shm", W_OK) == 0) env.Set("TMPDIR", "/dev/shm");
  // The programs a killed scheduler started become our children.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  struct NoLongerSubreaper {
    ~NoLongerSubreaper() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
  } no_longer_subreaper;
  std::mt19937 random(20261213);
  int64_t burst_us = 0;  // how long an uncut burst takes, from the first trial
  int duplicates = 0, lost = 0, cut = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    Scheduler s;
    const std::string marks = s.tp.dir / "marks";
    // The program, started for real: one line per start, written whole by one append.
    const std::string program = s.tp.dir / "program/mark.sh";
    qv::testing::WriteFile(program, "#!/bin/sh\necho \"$1\" >> '" + marks + "'\n");
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    std::string schedule = ini;
    for (size_t at; (at = schedule.find("PROGRAM")) != std::string::npos;) schedule.replace(at, 7, program);
    s.Write(schedule);
    s.platform.real_launch = true;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      s.Start();
      s.clock.Set(At(1998, 12, 7, 22, 30, 1));
      if (write(ready[1], "x", 1) != 1) _exit(2);
      s.grid.TickTimer_Timer();
      _exit(0);
    }
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    const auto began = std::chrono::steady_clock::now();
    if (trial > 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(
          std::uniform_int_distribution<int64_t>(0, burst_us)(random)));
      kill(child, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (trial == 0) {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      burst_us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began)
                     .count();
    } else if (WIFSIGNALED(status)) {
      ++cut;
    }
    // A process the killed scheduler was starting finishes its start on its
    // own (its mark, then the program) long before a real restart comes;
    // here the restart waits until every process the killed one started
    // has ended (they become ours: see the subreaper above).
    while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
    // Started again, later in the window.
    s.Start();
    s.clock.Set(At(1998, 12, 7, 22, 30, 2));
    s.grid.TickTimer_Timer();
    // Every program has run (those of the killed scheduler too, which it
    // no longer waits for), and a second start would have had its moment.
    std::map<std::string, int> starts;
    for (int wait = 0; wait < 500; ++wait) {
      starts.clear();
      std::istringstream lines(qv::testing::ReadFile(marks));
      for (std::string line; std::getline(lines, line);) ++starts[line];
      if (starts.size() == static_cast<size_t>(kEvents)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    starts.clear();
    std::istringstream lines(qv::testing::ReadFile(marks));
    for (std::string line; std::getline(lines, line);) ++starts[line];
    // Ours are reaped, as the tick does.
    for (size_t reaped = 0, wait = 0; reaped < s.platform.launches.size() && wait < 500; ++wait) {
      reaped += s.platform.TakeEndedPrograms().size();
      if (reaped < s.platform.launches.size()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int n = 1; n <= kEvents; ++n) {
      const int count = starts[std::to_string(n)];
      if (count > 1) ++duplicates;
      if (count == 0) ++lost;
      EXPECT_EQ(count, 1) << "event " << n;
    }
    EXPECT_TRUE(s.errors.empty());
  }
  EXPECT_EQ(duplicates, 0);
  EXPECT_EQ(lost, 0);
  // Many kills land inside the burst (the rest after its end, as a slow
  // machine makes the calibrating burst longer than later ones).
  EXPECT_GT(cut, kTrials / 4) << "a burst took " << burst_us << " us";
}
#endif

TEST(StartHistory, RecordsRoundTripAndATornOrForeignLineIsSkipped) {
  platform::FakePlatform p;
  const std::string file = HistoryFileFor(p, p.Path({"program", "qvsched.ini"}));
  ASSERT_EQ(p.CreateFolder(HistoryFolder(p)), 0);
  const HistoryRecord one = Started(1, At(1998, 12, 7, 22, 30, 5));
  const std::string whole = EncodeHistoryRecord(one);
  // Cut just before its end mark: every field is there, and it is still no record.
  p.SetFile(file, whole + "not a record\n" + whole.substr(0, whole.size() - 2));
  HistoryRead read = ReadHistory(p, file);
  ASSERT_EQ(read.records.size(), 1u);
  EXPECT_EQ(read.skipped, 2);
  EXPECT_EQ(read.records[0].command_line, one.command_line);
  EXPECT_EQ(read.records[0].description, one.description);

  // The next run's first record starts a line of its own after the torn one.
  qv::testing::FakeClock clock{At(1998, 12, 8)};
  qv::testing::ScriptedUi ui;
  Services services(p, clock, ui);
  StartHistory history(services);
  history.Record(p.Path({"program", "qvsched.ini"}), Started(2, 0));
  read = ReadHistory(p, file);
  ASSERT_EQ(read.records.size(), 2u);
  EXPECT_EQ(read.skipped, 2);
  EXPECT_EQ(read.records[1].event, 2);
  EXPECT_EQ(read.records[1].when, At(1998, 12, 8));
  EXPECT_TRUE(ui.boxes.empty());
}

TEST(StartHistory, RotationKeepsTheNewestRecordsWithinTwiceTheBound) {
  platform::FakePlatform p;
  const std::string file = p.Path({"state", "h.history"});
  ASSERT_EQ(p.CreateFolder(p.Path({"state"})), 0);
  constexpr int64_t kBound = 1000;
  constexpr int kRecords = 40;
  for (int n = 1; n <= kRecords; ++n)
    ASSERT_EQ(AppendHistoryRecord(p, file, Started(n, At(1998, 12, 7)), false, kBound), 0);
  ASSERT_TRUE(p.File(file + ".1"));
  EXPECT_LE(static_cast<int64_t>(p.File(file)->size()), kBound);
  EXPECT_LE(static_cast<int64_t>(p.File(file + ".1")->size()), kBound);
  const HistoryRead read = ReadHistory(p, file);
  ASSERT_FALSE(read.records.empty());
  EXPECT_LT(read.records.size(), static_cast<size_t>(kRecords));  // the oldest went
  // Oldest first, without a gap, up to the newest.
  for (size_t i = 0; i < read.records.size(); ++i)
    EXPECT_EQ(read.records[i].event, kRecords - static_cast<int>(read.records.size() - 1 - i));
}

TEST(StartHistory, QvschedctlHistoryFilters) {
  Scheduler s;  // the real platform in a temporary folder, for its files and the ctl's choice of schedule
  s.Write(kOneEvent);
  const std::string file = HistoryFileFor(s.platform, s.ini);
  ASSERT_EQ(s.platform.CreateFolder(HistoryFolder(s.platform)), 0);
  HistoryRecord start;
  start.kind = HistoryKind::kSchedulerStarted;
  start.when = At(1998, 12, 6, 8, 0, 0);
  HistoryRecord failed = Started(2, At(1998, 12, 7, 9, 0, 0));
  failed.kind = HistoryKind::kFailed;
  failed.code = 2;
  failed.text = "File was not found.";
  for (const HistoryRecord& r : {start, Started(1, At(1998, 12, 6, 22, 30, 0)), failed,
                                 Started(1, At(1998, 12, 7, 22, 30, 0))})
    ASSERT_EQ(AppendHistoryRecord(s.platform, file, r), 0);

  const struct {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> whens;  // the first column of each row, or the whole output's first line
  } cases[] = {
      {{}, 0, {"12/6/1998 8:00:00 AM", "12/6/1998 10:30:00 PM", "12/7/1998 9:00:00 AM", "12/7/1998 10:30:00 PM"}},
      {{"--event", "1"}, 0, {"12/6/1998 10:30:00 PM", "12/7/1998 10:30:00 PM"}},
      {{"--since=12/07/1998"}, 0, {"12/7/1998 9:00:00 AM", "12/7/1998 10:30:00 PM"}},
      {{"--since", "12/6/1998 22:00:00", "--limit", "2"}, 0, {"12/7/1998 9:00:00 AM", "12/7/1998 10:30:00 PM"}},
      {{"--event", "1", "--limit=1"}, 0, {"12/7/1998 10:30:00 PM"}},
      {{"--event", "9"}, 0, {"No records match."}},
      {{"--limit", "x"}, 2, {}},
      {{"--since", "yesterday"}, 2, {}},
      {{"--event"}, 2, {}},
      {{"extra"}, 2, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--schedule", s.ini, "history"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(::testing::PrintToString(args));
    std::ostringstream out, err;
    EXPECT_EQ(RunScheduleCtl(s.services, args, "9.9.9", out, err), c.status) << err.str();
    if (c.status != 0) continue;
    std::istringstream lines(out.str());
    std::vector<std::string> whens;
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("When ")) continue;
      const size_t cut = line.find("  ");
      whens.push_back(line.substr(0, cut));
    }
    EXPECT_EQ(whens, c.whens) << out.str();
  }
  // One row whole: the outcome in words and the launch error's text.
  std::ostringstream out, err;
  RunScheduleCtl(s.services, {"--schedule", s.ini, "history", "--event", "2"}, "9.9.9", out, err);
  EXPECT_EQ(out.str(),
            "When                  Event  Outcome           Command                           Details\n"
            "12/7/1998 9:00:00 AM  2      failed (error 2)  C:\\QV\\qv.exe START(A.MIS)\tCLOSE\\  File was not found.\n");
}

HistoryRecord SchedulerRecord(HistoryKind kind, DateValue when) {
  HistoryRecord r;
  r.kind = kind;
  r.when = when;
  return r;
}

// When the scheduler was last seen running, read from the end of the file
// (a torn last line skipped) and from records already read, alike.
TEST(MissedStarts, TheSchedulersLastStopOrLastSign) {
  platform::FakePlatform p;
  const std::string file = p.Path({"state", "h.history"});
  ASSERT_EQ(p.CreateFolder(p.Path({"state"})), 0);
  const DateValue t0 = At(1998, 12, 7, 8, 0, 0), t1 = At(1998, 12, 7, 9, 0, 0), t2 = At(1998, 12, 7, 10, 0, 0);
  const std::string started = EncodeHistoryRecord(SchedulerRecord(HistoryKind::kSchedulerStarted, t0));
  const std::string stopped = EncodeHistoryRecord(SchedulerRecord(HistoryKind::kSchedulerStopped, t2));
  const std::string event = EncodeHistoryRecord(Started(1, t1));
  const struct {
    const char* name;
    std::string older, current;  // the ".1" file and the file
    SchedulerLastSeen seen;
  } cases[] = {
      {"no history", "", "", {false, false, 0}},
      {"stopped, a torn line after", "", started + event + stopped + event.substr(0, 20), {true, true, t2}},
      {"ended without a word: its last sign", "", started + event, {true, false, t1}},
      {"the stop before the rotation", started + stopped, event, {true, true, t2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    p.SetFile(file + ".1", c.older);
    p.SetFile(file, c.current);
    for (const SchedulerLastSeen& seen :
         {ReadSchedulerLastSeen(p, file), SchedulerLastSeenIn(ReadHistory(p, file).records)}) {
      EXPECT_EQ(seen.known, c.seen.known);
      EXPECT_EQ(seen.stopped, c.seen.stopped);
      EXPECT_EQ(seen.when, c.seen.when);
    }
  }
}

// The daily 10:30 PM event's window of 12/7 passes while the scheduler is
// stopped (from 8 PM to 8 AM): its next start names it once and starts nothing.
TEST(MissedStarts, AStopAcrossAWindowIsNamedOnceAndNotCaughtUp) {
  Scheduler s;
  s.Write(kOneEvent);
  ASSERT_EQ(s.platform.CreateFolder(HistoryFolder(s.platform)), 0);
  const std::string file = HistoryFileFor(s.platform, s.ini);
  for (const HistoryRecord& r : {SchedulerRecord(HistoryKind::kSchedulerStarted, At(1998, 12, 7, 8, 0, 0)),
                                 SchedulerRecord(HistoryKind::kSchedulerStopped, At(1998, 12, 7, 20, 0, 0))})
    ASSERT_EQ(AppendHistoryRecord(s.platform, file, r), 0);
  const std::string named = "Event1 did not start at 12/7/1998 10:30:00 PM: the scheduler was not running.";

  // Stopped, qvschedctl names it from the schedule as the scheduler would.
  s.clock.Set(At(1998, 12, 8, 8, 0, 0));
  std::ostringstream out, err;
  ASSERT_EQ(RunScheduleCtl(s.services, {"--schedule", s.ini, "history", "--event", "1"}, "0", out, err), 0);
  EXPECT_NE(out.str().find("12/7/1998 10:30:00 PM  1      missed"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("the scheduler was not running (not recorded yet)"), std::string::npos) << out.str();

  {
    frmScheduleGrid grid(s.services, s.schedule, "");
    std::vector<std::string> lines;
    grid.OnMissedStarts = [&](const std::vector<std::string>& l) { lines = l; };
    grid.RaiseLoad();
    grid.TickTimer_Timer();
    EXPECT_EQ(lines, std::vector<std::string>{named});
    s.clock.Set(At(1998, 12, 8, 8, 0, 5));
  }
  EXPECT_TRUE(s.platform.launches.empty());
  {
    // Started again at once: nothing passed since that stop, nothing is named.
    frmScheduleGrid grid(s.services, s.schedule, "");
    grid.RaiseLoad();
  }
  EXPECT_TRUE(s.ui.boxes.empty());
  const HistoryRead read = History(s);
  EXPECT_EQ(Kinds(read), (std::vector{HistoryKind::kSchedulerStarted, HistoryKind::kSchedulerStopped,
                                      HistoryKind::kSchedulerStarted, HistoryKind::kMissed,
                                      HistoryKind::kSchedulerStopped, HistoryKind::kSchedulerStarted,
                                      HistoryKind::kSchedulerStopped}));
  EXPECT_EQ(read.records[3].when, At(1998, 12, 7, 22, 30, 0));
  EXPECT_EQ(read.records[3].event, 1);
  EXPECT_EQ(read.records[3].description, "old description");
}

// Without a history the last run tells since when the event waits; the
// window front-ends name it in one message.
TEST(MissedStarts, WithoutAHistoryTheLastRunCounts) {
  Scheduler s;
  std::string schedule = kOneEvent;
  schedule.replace(schedule.find("LastRun=0"), 9, "LastRun=12/06/1998 22:30:00");
  s.Write(schedule);
  s.clock.Set(At(1998, 12, 8, 8, 0, 0));
  std::ostringstream out, err;
  ASSERT_EQ(RunScheduleCtl(s.services, {"--schedule", s.ini, "list"}, "0", out, err), 0);
  EXPECT_NE(out.str().find("missed 12/7/1998 10:30:00 PM"), std::string::npos) << out.str();
  s.Start();
  ASSERT_EQ(s.ui.boxes.size(), 1u);
  EXPECT_NE(s.ui.boxes[0].text.find("Event1 did not start at 12/7/1998 10:30:00 PM"), std::string::npos)
      << s.ui.boxes[0].text;
  s.grid.TickTimer_Timer();
  EXPECT_TRUE(s.platform.launches.empty());
}

// list's last outcome comes from the newest record of each event.
TEST(MissedStarts, ListShowsEachEventsLastOutcome) {
  Scheduler s;
  s.Write("[Globals]\r\nMaxEventID=4\r\n[EventList]\r\nEvent1=a\r\nEvent2=b\r\nEvent3=c\r\nEvent4=d\r\n"
          "[Event1]\r\nProgram=/bin/true\r\nStartTime=8:00 AM\r\n[Event2]\r\nProgram=/bin/true\r\nStartTime=8:00 AM\r\n"
          "[Event3]\r\nProgram=/bin/true\r\nStartTime=8:00 AM\r\n[Event4]\r\nProgram=/bin/true\r\nStartTime=8:00 AM\r\n");
  ASSERT_EQ(s.platform.CreateFolder(HistoryFolder(s.platform)), 0);
  const std::string file = HistoryFileFor(s.platform, s.ini);
  HistoryRecord failed = Started(2, At(1998, 12, 7, 8, 0, 0));
  failed.kind = HistoryKind::kFailed;
  failed.code = 31;
  failed.text = "There is no association for the specified file type. Please make sure you associate it.";
  HistoryRecord ended = Started(1, At(1998, 12, 7, 8, 5, 0));
  ended.kind = HistoryKind::kEnded;
  ended.code = 3;
  for (const HistoryRecord& r : {SchedulerRecord(HistoryKind::kSchedulerStarted, At(1998, 12, 7, 7, 0, 0)),
                                 Started(1, At(1998, 12, 7, 8, 0, 0)), failed, Started(3, At(1998, 12, 7, 8, 0, 0)),
                                 ended})
    ASSERT_EQ(AppendHistoryRecord(s.platform, file, r), 0);
  std::ostringstream out, err;
  ASSERT_EQ(RunScheduleCtl(s.services, {"--schedule", s.ini, "list"}, "0", out, err), 0);
  std::vector<std::string> outcomes;
  std::istringstream lines(out.str());
  std::string line;
  std::getline(lines, line);
  const size_t column = line.find("Last outcome"), description = line.find("Description");
  ASSERT_NE(column, std::string::npos) << line;
  while (std::getline(lines, line)) {
    std::string cell = line.substr(column, description - column);
    cell.erase(cell.find_last_not_of(' ') + 1);
    outcomes.push_back(cell);
  }
  EXPECT_EQ(outcomes, (std::vector<std::string>{"ended, exit status 3",
                                                "failed: There is no association for the specified file type.",
                                                "started", ""}))
      << out.str();
}

}  // namespace
}  // namespace qv
