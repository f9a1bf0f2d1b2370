// The single-instance lock of a schedule file: what conflicts, where it can
// always be taken, and what a failure says.
#include <fcntl.h>
#include <linux/securebits.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "posix_support.h"
#include "test_support.h"

namespace qv::platform {
namespace {

using qv::testing::AsPlainUser;
using qv::testing::EnvironmentGuard;
using qv::testing::ReadFile;
using qv::testing::TempDir;
using qv::testing::WriteFile;
namespace fs = std::filesystem;

// Every test keeps its lock files in a runtime folder of its own.
class ScheduleLockTest : public ::testing::Test {
 protected:
  TempDir dir;
  EnvironmentGuard env;
  std::string runtime = dir / "runtime";

  void SetUp() override {
    fs::create_directory(runtime);
    chmod(runtime.c_str(), 0700);
    env.Set("XDG_RUNTIME_DIR", runtime);
  }

  static std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
  }
};

TEST_F(ScheduleLockTest, OneSchedulerPerScheduleFile) {
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  fs::create_directory_symlink(dir / "a", dir / "alias");
  WriteFile(dir / "a/qvsched.ini", "[Globals]\r\n");
  std::unique_ptr<Platform> first = MakeSystemPlatform();
  std::unique_ptr<Platform> second = MakeSystemPlatform();
  std::unique_ptr<Platform> third = MakeSystemPlatform();

  EXPECT_EQ(first->LockSchedule(dir / "a/qvsched.ini").result, LockResult::kLocked);
  // The same file under other names.
  for (const std::string& name : {dir / "a/qvsched.ini", dir / "alias/qvsched.ini",
                                  dir / "b/../a/./qvsched.ini"}) {
    SCOPED_TRACE(name);
    LockOutcome other = second->LockSchedule(name);
    EXPECT_EQ(other.result, LockResult::kHeldByOther);
    EXPECT_EQ(other.reason, "");
  }
  // Another schedule, one that does not exist yet.
  EXPECT_EQ(second->LockSchedule(dir / "b/qvsched.ini").result, LockResult::kLocked);
  EXPECT_EQ(third->LockSchedule(dir / "b/qvsched.ini").result, LockResult::kHeldByOther);
  // A lock ends with the platform holding it, as it ends with its process.
  first.reset();
  EXPECT_EQ(third->LockSchedule(dir / "a/qvsched.ini").result, LockResult::kLocked);

  // The lock files are private and in the runtime folder; none is beside a schedule.
  EXPECT_EQ(Names(dir / "a"), std::vector<std::string>{"qvsched.ini"});
  EXPECT_EQ(Names(dir / "b"), std::vector<std::string>{});
  ASSERT_EQ(Names(runtime).size(), 2u);
  for (const std::string& name : Names(runtime)) {
    struct stat st;
    ASSERT_EQ(stat((runtime + "/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << name;
  }
}

TEST_F(ScheduleLockTest, ScheduleFoldersWeCannotWriteDoNotStopTheScheduler) {
  // A read-only folder, and a folder where another user's lock file sits
  // where the lock used to be kept.
  fs::create_directories(dir / "ro");
  WriteFile(dir / "ro/qvsched.ini", "[Globals]\r\n");
  chmod((dir / "ro").c_str(), 0555);
  fs::create_directories(dir / "shared");
  const bool others_lock = geteuid() == 0 && [&] {
    WriteFile(dir / "shared/qvsched.ini.lock", "");
    return chown((dir / "shared/qvsched.ini.lock").c_str(), 65534, 65534) == 0 &&
           chmod((dir / "shared/qvsched.ini.lock").c_str(), 0644) == 0;
  }();

  AsPlainUser user;
  if (!user.active() || mkdir((dir / "ro/probe").c_str(), 0700) == 0) {
    GTEST_SKIP() << "permission bits do not bind this process";
  }
  std::unique_ptr<Platform> platform = MakeSystemPlatform();
  EXPECT_EQ(platform->LockSchedule(dir / "ro/qvsched.ini").result, LockResult::kLocked);
  if (others_lock) {
    EXPECT_EQ(platform->LockSchedule(dir / "shared/qvsched.ini").result, LockResult::kLocked);
  }
}

TEST_F(ScheduleLockTest, AFailureSaysWhereAndWhy) {
  WriteFile(dir / "file", "");
  fs::create_directories(dir / "ro");
  chmod((dir / "ro").c_str(), 0500);
  const std::string me = "qvsched-" + std::to_string(geteuid());
  fs::create_directories(dir / "open/" + me);
  chmod((dir / "open/" + me).c_str(), 0755);
  fs::create_directories(dir / "linked");
  fs::create_directories(dir / "elsewhere");
  chmod((dir / "elsewhere").c_str(), 0700);
  fs::create_directory_symlink(dir / "elsewhere", dir / "linked/" + me);
  fs::create_directories(dir / "tmp");

  struct Case {
    const char* name;
    std::optional<std::string> runtime;  // XDG_RUNTIME_DIR
    std::optional<std::string> tmp;      // TMPDIR
    std::string lock_folder;             // where the lock file is kept
    std::vector<std::string> reason;     // texts the reason holds; none: locked
    bool needs_permission_bits;
  };
  const Case cases[] = {
      {"runtime folder missing", dir / "missing", std::nullopt, dir / "missing",
       {dir / "missing", "XDG_RUNTIME_DIR", std::strerror(ENOENT)}, false},
      {"runtime folder is a file", dir / "file", std::nullopt, dir / "file",
       {dir / "file", std::strerror(ENOTDIR)}, false},
      {"runtime folder read-only", dir / "ro", std::nullopt, dir / "ro", {std::strerror(EACCES)},
       true},
      {"no runtime folder: a private one in the temporary folder", std::nullopt, dir / "tmp",
       dir / "tmp/" + me, {}, false},
      {"private folder open to others", std::nullopt, dir / "open", dir / "open/" + me,
       {dir / "open/" + me, "not private", "0755"}, false},
      {"private folder is a link", std::nullopt, dir / "linked", dir / "linked/" + me,
       {dir / "linked/" + me, "not a folder"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env.Set("XDG_RUNTIME_DIR", c.runtime);
    env.Set("TMPDIR", c.tmp);
    AsPlainUser user;
    if (c.needs_permission_bits && (!user.active() || mkdir((dir / "ro/probe").c_str(), 0700) == 0))
      continue;  // root writes everywhere: nothing to see
    LockOutcome lock = MakeSystemPlatform()->LockSchedule(dir / "qvsched.ini");
    EXPECT_EQ(fs::path(lock.lock_file).parent_path(), c.lock_folder);
    EXPECT_EQ(lock.result, c.reason.empty() ? LockResult::kLocked : LockResult::kFailed);
    for (const std::string& text : c.reason)
      EXPECT_NE(lock.reason.find(text), std::string::npos) << lock.reason;
  }
  struct stat st;
  ASSERT_EQ(lstat((dir / "tmp/" + me).c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(Names(dir / "elsewhere"), std::vector<std::string>{});
}

// The scheduler itself: a lock it cannot make is not another scheduler.
TEST_F(ScheduleLockTest, QvschedSaysWhatIsReallyWrong) {
  fs::create_directories(dir / "ro");
  fs::copy_file(QVSCHED_PATH, dir / "ro/qvsched");
  WriteFile(dir / "ro/qvsched.ini", "[Globals]\r\n");
  chmod((dir / "ro").c_str(), 0555);

  struct Case {
    const char* name;
    std::string runtime;                // XDG_RUNTIME_DIR
    bool runs;                          // it starts; otherwise it must stop at once
    std::vector<std::string> messages;  // texts its standard error holds
  };
  const Case cases[] = {
      {"program folder read-only", runtime, true, {"running headless"}},
      {"runtime folder missing", dir / "missing", false,
       {"qvsched: cannot create the lock file " + (dir / "missing/qvsched-"),
        std::strerror(ENOENT)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string err = dir / "stderr.txt";
    fs::remove(err);
    pid_t pid = fork();
    if (pid == 0) {
      // Root keeps no privilege across the exec, so the folder's permission
      // bits bind the scheduler as they bind a user.
      if (geteuid() == 0 && prctl(PR_SET_SECUREBITS, SECBIT_NOROOT | SECBIT_NOROOT_LOCKED) != 0)
        _exit(126);
      if (!freopen(err.c_str(), "w", stderr)) _exit(125);
      setenv("XDG_RUNTIME_DIR", c.runtime.c_str(), 1);
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      std::string exe = dir / "ro/qvsched";
      execl(exe.c_str(), exe.c_str(), "--headless", static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    bool ended = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        ended = true;
        break;
      }
      if (c.runs && ReadFile(err).find(c.messages[0]) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    if (ended && WIFEXITED(status) && WEXITSTATUS(status) == 126) {
      GTEST_SKIP() << "cannot run the scheduler without root's privileges";
    }
    const std::string message = ReadFile(err);
    EXPECT_EQ(ended, !c.runs) << message;
    if (!c.runs) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << message;
    }
    for (const std::string& text : c.messages)
      EXPECT_NE(message.find(text), std::string::npos) << message;
    EXPECT_EQ(message.find("already running"), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace qv::platform
