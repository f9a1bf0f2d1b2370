// Test fixtures that only POSIX systems have: permissions that bind even
// root, and code run in a child process with a time limit.
#pragma once

#include <linux/capability.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace qv::testing {

// While alive, file permissions and ownership bind the calling thread as they
// bind an ordinary user, even where the tests run as root: the capabilities
// that override them leave the thread's effective set (they stay permitted
// and come back at the end). Tests of read-only files and folders need it,
// since root otherwise writes everywhere. active() is false where this cannot
// be arranged; such tests skip.
class AsPlainUser {
 public:
  AsPlainUser() {
    if (syscall(SYS_capget, &header_, saved_) != 0) {
      active_ = geteuid() != 0;
      return;
    }
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    for (int cap : {CAP_CHOWN, CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER, CAP_FSETID})
      lowered[cap / 32].effective &= ~(1u << (cap % 32));
    dropped_ = syscall(SYS_capset, &header_, lowered) == 0;
    active_ = dropped_;
  }
  ~AsPlainUser() {
    if (dropped_) syscall(SYS_capset, &header_, saved_);
  }
  AsPlainUser(const AsPlainUser&) = delete;
  AsPlainUser& operator=(const AsPlainUser&) = delete;

  bool active() const { return active_; }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  bool dropped_ = false;
  bool active_ = false;
};

// Runs `body` in a child process and answers the status it exits with, or -1
// when it has not ended within `limit` (it is then killed): for code that
// must not block, where a test that hung would tell nothing.
inline int ExitStatusWithin(std::chrono::milliseconds limit, const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    int status = 2;
    try {
      status = body();
    } catch (...) {
    }
    std::fflush(nullptr);
    _exit(status);
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qv::testing
