// The real qvsched binary, run headless at a chosen wall-clock time (through
// libfaketime) on a schedule written by hand.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "faketime_run.h"
#include "test_support.h"

namespace qv {
namespace {

using qv::testing::FakeTimeLibrary;
using qv::testing::ReadFile;
using qv::testing::StartScheduler;
using qv::testing::Stop;
using qv::testing::WaitFor;
using qv::testing::WaitForText;
using qv::testing::TempDir;
using qv::testing::WriteFile;
namespace fs = std::filesystem;

TEST(EndToEnd, HeadlessSchedulerStartsADueEventAndRecordsIt) {
  if (FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
  TempDir dir;
  fs::create_directories(dir / "windows");
  fs::copy_file(QVSCHED_PATH, dir / "qvsched");
  const std::string marker = dir / "marker.txt";
  WriteFile(dir / "job.sh", "#!/bin/sh\necho \"$@\" > \"" + marker + "\"\npwd >> \"" + marker + "\"\n");
  fs::permissions(dir / "job.sh", fs::perms::owner_all);
  WriteFile(dir / "qvsched.ini",
            "[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=Daily at 10:30 PM run job\r\n"
            "[Event1]\r\nProgram=" + (dir / "job.sh") + "\r\nCommandLine=START(A.MIS) CLOSE\r\n"
            "Frequency=DAILY\r\nStartTime=10:30 PM\r\nStartDate=12/7/1998\r\nLastRun=0\r\n");

  pid_t pid = StartScheduler(dir, "1998-12-07 22:29:55");
  ASSERT_TRUE(WaitFor(marker, std::chrono::seconds(15))) << ReadFile(dir / "stderr.txt");

  // A second scheduler on the same file refuses to run.
  pid_t second = StartScheduler(dir, "1998-12-07 22:29:55", "2");
  int second_status = 0;
  waitpid(second, &second_status, 0);
  EXPECT_EQ(WEXITSTATUS(second_status), 1);
  EXPECT_NE(ReadFile(dir / "stderr2.txt").find("already running"), std::string::npos);

  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Stop(pid);
  EXPECT_EQ(ReadFile(marker), "START(A.MIS) CLOSE\n" + dir.path() + "\n");
  const std::string ini = ReadFile(dir / "qvsched.ini");
  EXPECT_NE(ini.find("LastRun=12/07/1998 22:29:58"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Event1=Daily at 10:30 PM run " + (dir / "job.sh") +
                     " START(A.MIS) CLOSE. Last run on Monday, December 07, 1998"),
            std::string::npos)
      << ini;
  const std::string out = ReadFile(dir / "stdout.txt");
  EXPECT_EQ(out, "12/07/1998 22:29:58 Event1 started: " + (dir / "job.sh") + " START(A.MIS) CLOSE\n");
  EXPECT_NE(ReadFile(dir / "stderr.txt").find("running headless"), std::string::npos);
}

TEST(EndToEnd, AHundredEventsDueTogetherInALargeScheduleAllStartInTheirWindow) {
  if (FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
  TempDir dir;
  fs::create_directories(dir / "windows");
  fs::copy_file(QVSCHED_PATH, dir / "qvsched");
  const std::string marks = dir / "marks";
  fs::create_directories(marks);
  WriteFile(dir / "job.sh", "#!/bin/sh\ntouch \"" + marks + "/$1\"\n");
  fs::permissions(dir / "job.sh", fs::perms::owner_all);
  // 10,000 daily events; every 100th of them (100 in all) is due at 10:30 PM,
  // the rest at 10:30 AM.
  constexpr int kEvents = 10000;
  std::string ini = "[Globals]\r\nMaxEventID=" + std::to_string(kEvents) + "\r\n[EventList]\r\n";
  for (int n = 1; n <= kEvents; ++n)
    ini += "Event" + std::to_string(n) + "=Daily run job " + std::to_string(n) + "\r\n";
  int due = 0;
  for (int n = 1; n <= kEvents; ++n) {
    const bool evening = n % 100 == 0;
    due += evening;
    ini += "[Event" + std::to_string(n) + "]\r\nProgram=" + (dir / "job.sh") + "\r\nCommandLine=" +
           std::to_string(n) + "\r\nFrequency=DAILY\r\nStartTime=" + (evening ? "10:30 PM" : "10:30 AM") +
           "\r\nStartDate=12/7/1998\r\nLastRun=0\r\nMissionList=A.MIS\r\nClose=1\r\n";
  }
  ASSERT_EQ(due, 100);
  WriteFile(dir / "qvsched.ini", ini);

  pid_t pid = StartScheduler(dir, "1998-12-07 22:29:56");
  // Every start is recorded in the file; wait for the hundredth.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  size_t recorded = 0;
  std::string now;
  while (std::chrono::steady_clock::now() < deadline) {
    now = ReadFile(dir / "qvsched.ini");
    recorded = 0;
    for (size_t at = now.find("LastRun=12/07/1998"); at != std::string::npos; at = now.find("LastRun=12/07/1998", at + 1))
      ++recorded;
    if (recorded == 100) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  Stop(pid);
  ASSERT_EQ(recorded, 100u) << ReadFile(dir / "stderr.txt");
  size_t marked = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(marks)) ++marked;
  EXPECT_EQ(marked, 100u);
#if !defined(__SANITIZE_ADDRESS__)
  // Each was started inside its window, 22:29:58 to 22:30:02 (a sanitizer
  // build runs too slowly for this to mean anything).
  for (size_t at = now.find("LastRun=12/07/1998 "); at != std::string::npos; at = now.find("LastRun=12/07/1998 ", at + 1)) {
    const std::string time = now.substr(at + 19, 8);
    EXPECT_TRUE(time >= "22:29:58" && time <= "22:30:02") << time;
  }
#endif
}

// A running scheduler takes in hand edits: one saved by rename as most
// editors do, one written in place; each makes an event due a few seconds
// on, and both start in their window. A hangup then loads the schedule
// again instead of ending the scheduler.
TEST(EndToEnd, HandEditsReachTheRunningSchedulerAndAHangupLoadsAgain) {
  if (FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
  TempDir dir;
  fs::create_directories(dir / "windows");
  fs::copy_file(QVSCHED_PATH, dir / "qvsched");
  WriteFile(dir / "job.sh", "#!/bin/sh\ntouch \"" + dir.path() + "/ran-$1\"\n");
  fs::permissions(dir / "job.sh", fs::perms::owner_all);
  auto schedule = [&](const char* first, const char* second) {
    std::string ini = "[Globals]\r\nMaxEventID=2\r\n[EventList]\r\nEvent1=one\r\nEvent2=two\r\n";
    for (int n : {1, 2})
      ini += "[Event" + std::to_string(n) + "]\r\nProgram=" + (dir / "job.sh") + "\r\nCommandLine=" +
             std::to_string(n) + "\r\nFrequency=DAILY\r\nStartTime=" + (n == 1 ? first : second) +
             "\r\nStartDate=12/7/1998\r\nLastRun=0\r\n";
    return ini;
  };
  const std::string ini = dir / "qvsched.ini";
  WriteFile(ini, schedule("11:00 PM", "11:00 PM"));
  // Started well before the window opens, so that a busy machine still
  // edits the file before it.
  const pid_t pid = StartScheduler(dir, "1998-12-07 22:29:45");
  ASSERT_TRUE(WaitForText(dir / "stderr.txt", "running headless", std::chrono::seconds(10)))
      << ReadFile(dir / "stderr.txt");

  // By rename: event 1 to 10:30 PM.
  WriteFile(ini + ".new", schedule("10:30 PM", "11:00 PM"));
  fs::rename(ini + ".new", ini);
  // In place: event 2 too.
  {
    std::string text = ReadFile(ini);
    text.replace(text.find("StartTime=11:00 PM"), 18, "StartTime=10:30 PM");
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << text;
  }
  for (const char* line : {"Event1 started", "Event2 started"})
    EXPECT_TRUE(WaitForText(dir / "stdout.txt", line, std::chrono::seconds(30))) << line;
  // The jobs run on their own: give them a moment to leave their mark.
  for (int waited = 0; waited < 200 && !(fs::exists(dir / "ran-1") && fs::exists(dir / "ran-2")); ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(fs::exists(dir / "ran-1") && fs::exists(dir / "ran-2"));
  const std::string out = ReadFile(dir / "stdout.txt");
  for (const char* line : {"Event1 started", "Event2 started"}) {
    const size_t at = out.find(line);
    ASSERT_NE(at, std::string::npos) << out << ReadFile(dir / "stderr.txt");
    const std::string time = out.substr(at - 9, 8);
    EXPECT_TRUE(time >= "22:29:58" && time <= "22:30:02") << line << " at " << time;
  }
  EXPECT_NE(ReadFile(dir / "stderr.txt").find("the file changed; loaded"), std::string::npos);

  kill(pid, SIGHUP);
  EXPECT_TRUE(WaitForText(dir / "stderr.txt", "qvsched: loaded " + ini + " again (2 events)", std::chrono::seconds(20)))
      << ReadFile(dir / "stderr.txt");
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "a hangup ended the scheduler";
  const int status = Stop(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Each started once.
  EXPECT_EQ(out.find("Event1 started", out.find("Event1 started") + 1), std::string::npos) << out;
}

}  // namespace
}  // namespace qv
