// qvschedctl's changes reaching a running scheduler: the real qvsched,
// headless at a chosen wall-clock time (through libfaketime), and the real
// qvschedctl beside it. POSIX only: it forks, and the clock is shifted by a
// preloaded library.
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "faketime_run.h"
#include "test_support.h"

namespace qv {
namespace {

using qv::testing::FakeTimeLibrary;
using qv::testing::ReadFile;
using qv::testing::StartScheduler;
using qv::testing::Stop;
using qv::testing::WaitForText;
using qv::testing::TempDir;
using qv::testing::WriteFile;
namespace fs = std::filesystem;

// qvschedctl with `args` on the schedule in `dir`, at the fake time `when`;
// its exit status.
int Ctl(const TempDir& dir, const std::string& when, const std::string& args) {
  const std::string command = "WINDIR='" + (dir / "windows") + "' LD_PRELOAD='" + FakeTimeLibrary() +
                              "' FAKETIME='@" + when + "' ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 '" +
                              QVSCHEDCTL_PATH "' --schedule '" +
                              (dir / "qvsched.ini") + "' " + args + " >>'" + (dir / "ctl-out.txt") +
                              "' 2>>'" + (dir / "ctl-err.txt") + "'";
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(ScheduleEditEndToEnd, AnEventAddedToARunningSchedulerStartsOnTime) {
  if (FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
  TempDir dir;
  fs::create_directories(dir / "windows");
  fs::copy_file(QVSCHED_PATH, dir / "qvsched");
  const std::string job = dir / "job.sh";
  WriteFile(job, "#!/bin/sh\necho \"$@\" > \"" + (dir / "marker.txt") + "\"\n");
  fs::permissions(job, fs::perms::owner_all);
  WriteFile(dir / "qvsched.ini", "[Globals]\r\nMaxEventID=0\r\n");

  // The event is due from 22:29:58 (two seconds early, as every start):
  // about six seconds after the scheduler has come up.
  const pid_t pid = StartScheduler(dir, "1998-12-07 22:29:52");
  ASSERT_TRUE(WaitForText(dir / "stderr.txt", "running headless", std::chrono::seconds(15)))
      << ReadFile(dir / "stderr.txt");
  EXPECT_EQ(Ctl(dir, "1998-12-07 22:29:53", "add --program '" + job + "' --close --frequency once --time '10:30 PM' --date 12/7/1998"), 0)
      << ReadFile(dir / "ctl-err.txt");

  const bool started = WaitForText(dir / "stdout.txt", "Event1 started", std::chrono::seconds(30));
  Stop(pid);
  ASSERT_TRUE(started) << ReadFile(dir / "stderr.txt");

  EXPECT_EQ(ReadFile(dir / "ctl-out.txt"), "Event 1 added: On 12/7/1998 at 10:30 PM run " + job +
                                               " CLOSE\nNext start: 12/7/1998 10:29:58 PM\n");
  const std::string out = ReadFile(dir / "stdout.txt");
  EXPECT_EQ(out.substr(19), " Event1 started: " + job + " CLOSE\n") << out;
#if !defined(__SANITIZE_ADDRESS__)
  // In its window, 22:29:58 to 22:30:02 (a sanitizer build is too slow to tell).
  const std::string at = out.substr(0, 19);
  EXPECT_TRUE(at >= "12/07/1998 22:29:58" && at <= "12/07/1998 22:30:02") << at;
#endif
  EXPECT_TRUE(WaitForText(dir / "marker.txt", "CLOSE", std::chrono::seconds(5)));
  EXPECT_NE(ReadFile(dir / "qvsched.ini").find("LastRun=12/07/1998 22:"), std::string::npos)
      << ReadFile(dir / "qvsched.ini");
}

// A few seconds of everything at once: the scheduler starts an event every
// second while qvschedctl modifies other events without pause and a third
// program saves the file the way a text editor does, writing a new file and
// renaming it over the old one. A text editor holds no lock of ours, and one
// that saves over a version it did not read loses whatever was written
// meanwhile, whoever wrote it; this one takes the edit lock around its
// read-and-rename, so that nothing may be lost and the test can ask that
// nothing was: every qvschedctl change is in the file, every start was made
// and recorded once, and the file reads whole.
TEST(ScheduleEditEndToEnd, EditsStartsAndRenamedSavesAllAtOnce) {
  if (FakeTimeLibrary().empty()) GTEST_SKIP() << "libfaketime is not installed";
  TempDir dir;
  fs::create_directories(dir / "windows");
  fs::copy_file(QVSCHED_PATH, dir / "qvsched");
  const std::string job = dir / "job.sh";
  WriteFile(job, "#!/bin/sh\nexit 0\n");
  fs::permissions(job, fs::perms::owner_all);
  const std::string ini = dir / "qvsched.ini";
  // Events 1-5 start at 22:30:00, :01, ... :04; events 11-14 are edited and
  // never due (10:30 AM).
  constexpr int kStarting = 5;
  const int edited[] = {11, 12, 13, 14};
  std::string text = "[Globals]\r\nMaxEventID=14\r\n[EventList]\r\n";
  for (int n = 1; n <= 14; ++n)
    if (n <= kStarting || n > 10) text += "Event" + std::to_string(n) + "=event " + std::to_string(n) + "\r\n";
  for (int n = 1; n <= 14; ++n) {
    if (n > kStarting && n <= 10) continue;
    const std::string at = n <= kStarting ? "10:30:0" + std::to_string(n - 1) + " PM" : "10:30 AM";
    text += "[Event" + std::to_string(n) + "]\r\nProgram=" + job + "\r\nCommandLine=" + std::to_string(n) +
            "\r\nFrequency=DAILY\r\nStartTime=" + at + "\r\nStartDate=12/1/1998\r\nLastRun=0\r\n";
  }
  text += "[Notes]\r\nSaved=0\r\n";
  WriteFile(ini, text);
  fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write);

  const pid_t pid = StartScheduler(dir, "1998-12-07 22:29:56");
  ASSERT_TRUE(WaitForText(dir / "stderr.txt", "running headless", std::chrono::seconds(15)))
      << ReadFile(dir / "stderr.txt");

  std::atomic<bool> stop{false};
  // qvschedctl: each edited event's retry times count up, round and round.
  std::map<int, int> last_times;
  int failed_edits = 0;
  std::thread editor([&] {
    for (int i = 1; !stop; ++i) {
      const int n = edited[i % 4];
      if (Ctl(dir, "1998-12-07 22:29:57", "modify " + std::to_string(n) + " --retry " + std::to_string(i) + ",5") == 0)
        last_times[n] = i;
      else
        ++failed_edits;
    }
  });
  // The text editor: [Notes] Saved counts its saves.
  int saves = 0;
  std::thread renamer([&] {
    auto platform = platform::MakeSystemPlatform();
    while (!stop) {
      {
        const auto lock = platform->LockScheduleForEdit(ini);
        std::string content = ReadFile(ini);
        const size_t at = content.find("Saved=");
        content = content.substr(0, at) + "Saved=" + std::to_string(++saves) + "\r\n";
        const std::string temporary = dir / "qvsched.ini~";
        {
          std::ofstream out(temporary, std::ios::binary);
          out << content;
        }
        fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write);
        fs::rename(temporary, ini);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
  });

  const bool all_started = WaitForText(dir / "stdout.txt", "Event" + std::to_string(kStarting) + " started",
                                       std::chrono::seconds(40));
  // A second more, for any start made twice to show.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  stop = true;
  editor.join();
  renamer.join();
  Stop(pid);
  ASSERT_TRUE(all_started) << ReadFile(dir / "stderr.txt");

  // Every start once, in the output and in the file.
  const std::string out = ReadFile(dir / "stdout.txt");
  const std::string file = ReadFile(ini);
  size_t lines = 0;
  for (size_t at = out.find('\n'); at != std::string::npos; at = out.find('\n', at + 1)) ++lines;
  EXPECT_EQ(lines, static_cast<size_t>(kStarting)) << out;
  for (int n = 1; n <= kStarting; ++n) {
    SCOPED_TRACE(n);
    const std::string started = " Event" + std::to_string(n) + " started: " + job + " " + std::to_string(n) + "\n";
    EXPECT_NE(out.find(started), std::string::npos) << out;
    const size_t section = file.find("[Event" + std::to_string(n) + "]");
    ASSERT_NE(section, std::string::npos);
    const size_t last_run = file.find("LastRun=", section);
    EXPECT_EQ(file.compare(last_run, 19, "LastRun=12/07/1998 "), 0) << file.substr(section, 200);
  }
  // Every change of qvschedctl and of the text editor is there.
  EXPECT_EQ(failed_edits, 0) << ReadFile(dir / "ctl-err.txt");
  EXPECT_GT(saves, 0);
  EXPECT_NE(file.find("[Notes]\r\nSaved=" + std::to_string(saves) + "\r\n"), std::string::npos) << file;
  for (const auto& [n, times] : last_times) {
    SCOPED_TRACE(n);
    const size_t section = file.find("[Event" + std::to_string(n) + "]");
    ASSERT_NE(section, std::string::npos);
    EXPECT_NE(file.find("RetryTimes=" + std::to_string(times) + "\r\n", section), std::string::npos)
        << file.substr(section, 400);
  }
  EXPECT_EQ(last_times.size(), 4u);
  // And the file reads whole: every event loads, nothing is wrong with it.
  EXPECT_EQ(Ctl(dir, "1998-12-07 22:31:00", "check"), 0) << ReadFile(dir / "ctl-out.txt");
}

}  // namespace
}  // namespace qv
#endif  // _WIN32
