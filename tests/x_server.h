// An X server of a test's own, and the small helpers its tests share:
// whether a tool is installed, a command's output, waiting for a condition,
// stopping a process of ours.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace qv::testing {

inline bool Installed(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The command's output without its line end.
inline std::string Output(const std::string& command) {
  std::string out = qv::testing::CommandOutput(command);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

inline bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  return done();
}

inline void Stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  pid = -1;
}

// An X server of its own, on the first free display, without a window
// manager. Other X servers may come and go beside the suite, some of them
// out of sight of our lock files (another mount of /tmp sharing the
// abstract socket names): a display is taken only once the server answering
// on it shows the screen size ours was given, and a server that lost its
// display to another is kept running until we are done, so that the next
// one started takes a display of its own. It never resets: a server that
// resets when its last client leaves refuses the next one for a moment, and
// the scheduler is started again within a test.
class XServer {
 public:
  XServer() {
    for (int attempt = 0; attempt < 3 && display_.empty(); ++attempt) {
      pid_t pid = -1;
      const std::string display = Start(&pid);
      if (display.empty()) continue;
      const std::string ours = std::to_string(kWidth) + " 768";
      // xdotool's question is answered only by a server that accepts clients.
      if (Eventually([&] { return Output("DISPLAY=" + display + " xdotool getdisplaygeometry 2>/dev/null") == ours; },
                     std::chrono::seconds(5))) {
        display_ = display;
        pid_ = pid;
      } else {
        others_.push_back(pid);
      }
    }
  }
  ~XServer() {
    Stop(pid_);
    for (pid_t& other : others_) Stop(other);
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // Empty when the server did not start.
  const std::string& Display() const { return display_; }
  // Whether our server still runs; for the messages of a failed test.
  bool Running() const {
    siginfo_t info{};
    // Looked at without reaping it, so that Stop still can.
    return pid_ > 0 && waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  }

 private:
  // A screen width no other server is likely to have.
  static constexpr int kWidth = 1021;

  // Starts Xvfb on the first display it finds free; the display it took,
  // empty when it did not say.
  static std::string Start(pid_t* pid) {
    int fds[2];
    if (pipe(fds) != 0) return "";
    *pid = fork();
    if (*pid == 0) {
      close(fds[0]);
      const int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, STDOUT_FILENO);
      dup2(devnull, STDERR_FILENO);
      const std::string fd = std::to_string(fds[1]);
      const std::string screen = std::to_string(kWidth) + "x768x24";
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", screen.c_str(), "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // Xvfb writes its display number once it has taken the display.
    pollfd ready{fds[0], POLLIN, 0};
    std::string number;
    while (poll(&ready, 1, 10000) > 0) {
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) Stop(*pid);
    return number.empty() ? "" : ":" + number;
  }

  pid_t pid_ = -1;
  std::vector<pid_t> others_;  // servers that lost their display
  std::string display_;
};

}  // namespace qv::testing
