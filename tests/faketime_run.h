// The real qvsched run headless at a chosen wall-clock time (through
// libfaketime), for the end-to-end suites of POSIX systems.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "test_support.h"

namespace qv::testing {

// The preloaded clock; "" where libfaketime is not installed (the suites skip).
inline std::string FakeTimeLibrary() {
  for (const char* p : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                        "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                        "/usr/lib/faketime/libfaketime.so.1"})
    if (std::filesystem::exists(p)) return p;
  return "";
}

// Starts the scheduler copied into `dir` at the fake time `when`, its output
// appended to stdout.txt and its messages in stderr`extra`.txt; its pid.
inline pid_t StartScheduler(const TempDir& dir, const std::string& when, const std::string& extra = "") {
  pid_t pid = fork();
  if (pid == 0) {
    std::string out = dir / "stdout.txt", err = dir / ("stderr" + extra + ".txt");
    std::freopen(out.c_str(), "a", stdout);
    std::freopen(err.c_str(), "w", stderr);
    setenv("LD_PRELOAD", FakeTimeLibrary().c_str(), 1);
    // A sanitizer build wants its runtime first; the preloaded clock is harmless to it.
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

// Waits until `path` exists and is not empty.
inline bool WaitFor(const std::string& path, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (std::filesystem::exists(path) && std::filesystem::file_size(path) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Waits until `path` holds `text`.
inline bool WaitForText(const std::string& path, const std::string& text, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (std::filesystem::exists(path) && ReadFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// SIGTERM, then its exit status.
inline int Stop(pid_t pid) {
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

}  // namespace qv::testing
