// Shared test fixtures: a temporary folder that is removed afterwards, file
// helpers, environment variables set for one test, permissions that bind
// even root, and a clock that tests set.
#pragma once

#include <gtest/gtest.h>
#ifdef _WIN32
#include <stdlib.h>
#include <windows.h>
#undef GetPrivateProfileString
#undef WritePrivateProfileString
#undef GetProfileString
#undef ReplaceFile
#undef ShellExecute
#undef GetDriveType
#else
#include <linux/capability.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "platform/forwarding_platform.h"
#include "platform/platform.h"

namespace qv::testing {

// The separator the system puts between a folder and a name, as a text.
inline const std::string kSep(1, platform::kPathSeparator);

class TempDir {
 public:
  TempDir() {
#ifdef _WIN32
    // A new folder of a random name: creating it fails when it exists.
    std::random_device random;
    for (int attempt = 0; path_.empty(); ++attempt) {
      if (attempt == 100) throw std::runtime_error("cannot create a temporary folder");
      const std::filesystem::path candidate =
          std::filesystem::temp_directory_path() / ("qvtest." + std::to_string(random()));
      std::error_code ec;
      if (std::filesystem::create_directory(candidate, ec)) path_ = candidate.string();
    }
#else
    std::string tmpl = (std::filesystem::temp_directory_path() / "qvtest.XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
#endif
  }
  ~TempDir() {
    std::error_code ec;
    // Make read-only leftovers removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // `name` inside the folder; its "/" become the system's separator.
  std::string operator/(const std::string& name) const {
    std::string path = path_ + platform::kPathSeparator + name;
    std::replace(path.begin() + static_cast<std::ptrdiff_t>(path_.size()), path.end(), '/',
                 platform::kPathSeparator);
    return path;
  }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// What a shell command writes to its standard output ("" when it cannot run).
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

#ifndef _WIN32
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
#else
// Windows has no fork: `body` runs on a thread of its own, and a body still
// running after `limit` is left to run (the answer is -1 all the same).
inline int ExitStatusWithin(std::chrono::milliseconds limit, const std::function<int()>& body) {
  auto status = std::make_shared<std::promise<int>>();
  std::future<int> result = status->get_future();
  std::thread([status, body] {
    int answer = 2;
    try {
      answer = body();
    } catch (...) {
    }
    status->set_value(answer);
  }).detach();
  return result.wait_for(limit) == std::future_status::ready ? result.get() : -1;
}
#endif  // !_WIN32

// Sets environment variables for one test and puts the old values back.
class EnvironmentGuard {
 public:
  void Set(const char* name, const std::optional<std::string>& value) {
    if (!saved_.count(name)) {
      const char* old = getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    Put(name, value);
  }
  ~EnvironmentGuard() {
    for (const auto& [name, value] : saved_) Put(name.c_str(), value);
  }

 private:
  static void Put(const char* name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // An empty value removes the variable, from the C library's copy and the system's.
    _putenv_s(name, value ? value->c_str() : "");
#else
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
#endif
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

class FakeClock : public platform::Clock {
 public:
  explicit FakeClock(DateValue now = 0) : now_(now) {}
  DateValue Now() override { return now_; }
  void Set(DateValue now) { now_ = now; }
  bool WaitForNextSecond(const std::atomic<bool>& stop) override { return !stop; }

 private:
  DateValue now_;
};

// The real platform of this machine, pointed at a temporary Windows directory
// and a program path inside a temporary folder.
// The machine's platform, owned, with the United States regional settings
// whatever the machine's locale says: a test builds the settings it needs.
class UnitedStatesPlatform : public platform::ForwardingPlatform {
 public:
  explicit UnitedStatesPlatform(std::unique_ptr<platform::Platform> inner)
      : ForwardingPlatform(*inner), owned_(std::move(inner)) {}
  RegionalSettings UserRegionalSettings() override { return RegionalSettings::UnitedStates(); }

 private:
  std::unique_ptr<platform::Platform> owned_;
};

struct TestPlatform {
  TempDir dir;
  std::unique_ptr<platform::Platform> platform;
  TestPlatform() {
    std::filesystem::create_directories(dir / "windows");
    std::filesystem::create_directories(dir / "program");
    platform = std::make_unique<UnitedStatesPlatform>(platform::MakeSystemPlatform(
        platform::PlatformOptions{dir / "windows", dir / "program/qvsched"}));
  }
  std::string WinIni() const { return dir / "windows/win.ini"; }
};

}  // namespace qv::testing
