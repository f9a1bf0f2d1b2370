// qvschedctl's changes reaching a running scheduler: the real qvsched,
// headless at a chosen wall-clock time (through libfaketime), and the real
// qvschedctl beside it. POSIX only: it forks, and the clock is shifted by a
// preloaded library.
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "test_support.h"

namespace qv {
namespace {

using qv::testing::ReadFile;
using qv::testing::TempDir;
using qv::testing::WriteFile;
namespace fs = std::filesystem;

std::string FakeTimeLibrary() {
  for (const char* p : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                        "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                        "/usr/lib/faketime/libfaketime.so.1"})
    if (fs::exists(p)) return p;
  return "";
}

// The scheduler copied into `dir`, started headless at the fake time `when`.
pid_t StartScheduler(const TempDir& dir, const std::string& when) {
  pid_t pid = fork();
  if (pid == 0) {
    std::string out = dir / "stdout.txt", err = dir / "stderr.txt";
    freopen(out.c_str(), "a", stdout);
    freopen(err.c_str(), "w", stderr);
    setenv("LD_PRELOAD", FakeTimeLibrary().c_str(), 1);
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0", 1);
    setenv("FAKETIME", ("@" + when).c_str(), 1);
    setenv("FAKETIME_DONT_RESET", "1", 1);
    setenv("WINDIR", (dir / "windows").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::string exe = dir / "qvsched";
    execl(exe.c_str(), exe.c_str(), "--headless", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

bool WaitForText(const std::string& path, const std::string& text, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (fs::exists(path) && ReadFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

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
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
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

}  // namespace
}  // namespace qv
#endif  // _WIN32
