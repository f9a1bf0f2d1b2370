// The real qvsched window driven from the keyboard alone: its own X server
// (Xvfb, no window manager), keystrokes sent with xdotool, and the schedule
// file checked after each step. Skips where Xvfb or xdotool is missing; the
// test command installs both.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "x_server.h"

namespace qv {
namespace {

using qv::testing::ReadFile;
using qv::testing::TempDir;
using qv::testing::WriteFile;
namespace fs = std::filesystem;

using qv::testing::Eventually;
using qv::testing::Installed;
using qv::testing::Output;
using qv::testing::Stop;
using qv::testing::XServer;

constexpr const char* kMain = "Quorvex Scheduler:";
constexpr const char* kEditor = "Schedule Event";
constexpr const char* kTimeEditor = "Schedule Time - ";
constexpr const char* kErrorDialog = "An error has occured in";

class KeyboardEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Installed("Xvfb") || !Installed("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    x_ = std::make_unique<XServer>();
    ASSERT_FALSE(x_->Display().empty()) << "Xvfb did not start";
    fs::create_directories(dir_ / "windows");
    fs::copy_file(QVSCHED_PATH, dir_ / "qvsched");
    WriteFile(dir_ / "windows/quorvx.ini",
              "[Application]\r\nPath=" + dir_.path() + "\r\n[LogFile]\r\nLogFile=errors.log\r\n");
    WriteFile(dir_ / "A.MIS", "");
    WriteFile(job_, "#!/bin/sh\nexit 0\n");
    fs::permissions(job_, fs::perms::owner_all);
  }
  void TearDown() override { Stop(qvsched_); }

  void Start() {
    qvsched_ = fork();
    if (qvsched_ == 0) {
      if (chdir(dir_.path().c_str()) != 0) _exit(127);
      freopen((dir_ / "stderr.txt").c_str(), "a", stderr);
      freopen("/dev/null", "w", stdout);
      setenv("DISPLAY", x_->Display().c_str(), 1);
      setenv("QT_QPA_PLATFORM", "xcb", 1);
      setenv("WINDIR", (dir_ / "windows").c_str(), 1);
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      unsetenv("WAYLAND_DISPLAY");
      execl("./qvsched", "./qvsched", "--window", static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  std::string X(const std::string& args) const {
    return Output("DISPLAY=" + x_->Display() + " xdotool " + args + " 2>/dev/null");
  }
  // The title of the window with the keyboard focus.
  std::string Focused() const { return X("getwindowfocus getwindowname"); }
  ::testing::AssertionResult FocusComesTo(const std::string& title) const {
    if (Eventually([&] { return Focused().rfind(title, 0) == 0; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the focus is on \"" << Focused() << "\", not on \"" << title
                                         << "\" (our X server " << (x_->Running() ? "runs" : "has ended")
                                         << ")\n" << ReadFile(dir_ / "stderr.txt");
  }
  void Keys(const std::string& keys) const { X("key --delay 30 " + keys); }
  void Type(const std::string& text) const { X("type --delay 30 '" + text + "'"); }

  std::string Schedule() const { return ReadFile(dir_ / "qvsched.ini"); }
  bool Holds(const std::string& text) const { return Schedule().find(text) != std::string::npos; }
  // Waits for the schedule file to hold (or to have lost) `text`.
  ::testing::AssertionResult ScheduleComesToHold(const std::string& text, bool held = true) const {
    if (Eventually([&] { return Holds(text) == held; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (held ? "missing: " : "still there: ") << text << "\n" << Schedule();
  }
  // The main window's caption shows the time; it changes on the next tick,
  // which runs after every key sent before it.
  void WaitForATick() const {
    const std::string now = Focused();
    EXPECT_TRUE(Eventually([&] { return Focused() != now; }, std::chrono::seconds(3)));
  }

  struct LogRecord {
    std::vector<std::string> calls;  // the call list
    std::string report;              // the report box as written
  };
  std::vector<LogRecord> Log() const {
    std::vector<LogRecord> records;
    const std::string log = ReadFile(dir_ / "errors.log");
    const std::string calls_head = "Call Tree & Arguments\r\n", report_head = "System State Information\r\n";
    for (size_t at = log.find(calls_head); at != std::string::npos; at = log.find(calls_head, at)) {
      LogRecord r;
      at += calls_head.size();
      for (size_t end; (end = log.find("\r\n", at)) != std::string::npos && end > at; at = end + 2)
        r.calls.push_back(log.substr(at, end - at));
      const size_t from = log.find(report_head, at) + report_head.size();
      const size_t to = log.find("\r\nStop ", from);
      r.report = log.substr(from, to - from);
      records.push_back(r);
      at = to;
    }
    return records;
  }

  TempDir dir_;
  const std::string job_ = dir_ / "job";
  std::unique_ptr<XServer> x_;
  pid_t qvsched_ = -1;
};

TEST_F(KeyboardEndToEnd, NewEventTheListAndTheErrorDialog) {
  WriteFile(dir_ / "qvsched.ini",
            "[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=Daily at 10:30 PM run old\r\n"
            "[Event1]\r\nProgram=" + job_ + "\r\nCommandLine=\r\nFrequency=DAILY\r\n"
            "StartTime=10:30 PM\r\nStartDate=12/7/1998\r\nLastRun=0\r\n");
  Start();
  ASSERT_TRUE(FocusComesTo(kMain));

  // New: the editor opens on event 2 with the product's program proposed.
  Keys("alt+n");
  ASSERT_TRUE(FocusComesTo(kEditor));
  EXPECT_TRUE(ScheduleComesToHold("MaxEventID=2"));
  Keys("alt+p Home shift+End");
  Type(job_);
  // The Missions to choose from (its label's accelerator), then ">>".
  Keys("alt+m Tab space");

  // The time editor opens on Daily. The arrow keys move through the group
  // and select; one Tab leaves it for the time box, whose text it selects.
  Keys("alt+t");
  ASSERT_TRUE(FocusComesTo(kTimeEditor));
  EXPECT_FALSE(Holds("[Event2]")) << "the event editor writes only when finished";
  Keys("Down Down Up Tab");
  Type("06:05 AM");
  Keys("Return");
  ASSERT_TRUE(FocusComesTo(kEditor)) << "the focus comes back to the editor";
  EXPECT_TRUE(ScheduleComesToHold("[Event2]\r\nFrequency=WEEKLY\r\nStartTime=06:05 AM\r\n"));

  Keys("alt+f");
  ASSERT_TRUE(FocusComesTo(kMain));
  EXPECT_TRUE(ScheduleComesToHold("Program=" + job_ + "\r\nCommandLine=START(A.MIS)\r\n"));
  EXPECT_TRUE(Holds("MissionList=A.MIS\r\n"));
  EXPECT_TRUE(Holds(" at 06:05 AM run " + job_ + " START(A.MIS)\r\n"));

  // The refreshed list selects its first event; Delete removes it and leaves
  // nothing selected.
  Keys("alt+d");
  EXPECT_TRUE(ScheduleComesToHold("[Event1]", false));
  // Round the tab order back into the list: gaining the focus selects
  // nothing, so Delete deletes nothing.
  Keys("Tab Tab Tab Tab alt+d");
  WaitForATick();
  EXPECT_TRUE(Holds("[Event2]")) << Schedule();
  // Chosen with the keyboard, it goes.
  Keys("Down alt+d");
  EXPECT_TRUE(ScheduleComesToHold("[Event2]", false));
  Stop(qvsched_);

  // A start date that is no date: the load reports it.
  WriteFile(dir_ / "qvsched.ini",
            "[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=Daily at 10:30 PM run bad\r\n"
            "[Event1]\r\nProgram=" + job_ + "\r\nCommandLine=\r\nFrequency=DAILY\r\n"
            "StartTime=10:30 PM\r\nStartDate=not a date\r\nLastRun=0\r\n");
  Start();
  ASSERT_TRUE(FocusComesTo(kErrorDialog));
  // The report box lies below the first view: Tab never reaches it, so
  // nothing typed lands in it.
  for (int i = 0; i < 12; ++i) Keys("Tab z");
  Keys("alt+c");
  ASSERT_TRUE(FocusComesTo(kMain));
  // The list is filled again after an editor closes: the same error, now
  // over the main window. More builds the report and brings the box into
  // sight; Tab passes through it without typing into it.
  Keys("alt+n");
  ASSERT_TRUE(FocusComesTo(kEditor));
  Keys("Escape");
  ASSERT_TRUE(FocusComesTo(kErrorDialog));
  Keys("alt+m");
  for (int i = 0; i < 12; ++i) Keys("Tab");
  Keys("alt+c");
  ASSERT_TRUE(FocusComesTo(kMain));
  EXPECT_TRUE(Holds("StartDate=not a date")) << "the schedule stays as it was";

  std::vector<LogRecord> log;
  ASSERT_TRUE(Eventually([&] { return (log = Log()).size() == 2; })) << ReadFile(dir_ / "errors.log");
  EXPECT_EQ(log[0].report, "");
  EXPECT_EQ(log[1].report.rfind("Call Stack:\r\n", 0), 0u) << log[1].report;
  // The only tabs in the report are the indents of the call list's lines.
  size_t start = 0;
  for (size_t end; (end = log[1].report.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = log[1].report.substr(start, end - start);
    if (line.find('\t') == std::string::npos) continue;
    EXPECT_NE(std::find(log[1].calls.begin(), log[1].calls.end(), line), log[1].calls.end())
        << "a tab typed into the report: " << line;
  }
}

}  // namespace
}  // namespace qv
