// The single-instance lock of a schedule file: one scheduler per file however
// it is reached, where it can always be taken, and what a refusal says.
#include <fcntl.h>
#include <grp.h>
#include <linux/securebits.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "posix_support.h"
#include "test_support.h"

namespace qv::platform {
namespace {

using qv::testing::AsPlainUser;
using qv::testing::EnvironmentGuard;
using qv::testing::ExitStatusWithin;
using qv::testing::ReadFile;
using qv::testing::TempDir;
using qv::testing::WriteFile;
namespace fs = std::filesystem;
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

constexpr uid_t kNobody = 65534;

// Drops this process to the user nobody for good; false where that cannot be.
bool BecomeNobody() {
  return setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0 &&
         setresuid(kNobody, kNobody, kNobody) == 0;
}

// A real scheduler, started headless on a schedule with an environment of
// its own (and as the user nobody when asked); stopped when it goes.
class Scheduler {
 public:
  Scheduler(const std::string& exe, const std::string& schedule, const std::string& err,
            const Environment& env, bool as_nobody)
      : err_(err) {
    fs::remove(err);
    pid_ = fork();
    if (pid_ == 0) {
      if (!freopen(err.c_str(), "w", stderr) || !freopen("/dev/null", "w", stdout)) _exit(125);
      for (const auto& [name, value] : env) {
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
      }
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      if (as_nobody && !BecomeNobody()) _exit(126);
      execl(exe.c_str(), exe.c_str(), "--headless", "--schedule", schedule.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Scheduler() {
    if (ended_ || pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (!WaitFor("", std::chrono::seconds(5))) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
    }
  }
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  pid_t pid() const { return pid_; }
  // Waits until the scheduler says `text` on standard error (true), or ends
  // or the time runs out (false).
  bool WaitFor(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (!text.empty() && Said().find(text) != std::string::npos) return true;
      if (!ended_ && waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
      if (ended_) return !text.empty() && Said().find(text) != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // The exit status once it ended by itself within the limit; -1 otherwise.
  int ExitStatus() {
    WaitFor("", std::chrono::seconds(20));
    return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  std::string Said() const { return ReadFile(err_); }

 private:
  std::string err_;
  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
};

class ScheduleLockTest : public ::testing::Test {
 protected:
  TempDir dir;
  EnvironmentGuard env;

  void SetUp() override {
    // Open to every user, as a shared folder of schedules is.
    chmod(dir.path().c_str(), 0755);
  }

  // The scheduler, copied where every user may run it.
  std::string Program() {
    const std::string program = dir / "qvsched";
    if (!fs::exists(program)) fs::copy_file(QVSCHED_PATH, program);
    return program;
  }
};

// Every name of one file meets one lock: through links, letter case, hard
// links and bind mounts, and before the file exists.
TEST_F(ScheduleLockTest, EveryNameOfOneFileMeetsOneLock) {
  for (const char* folder : {"a", "b", "c"}) fs::create_directories(dir / folder);
  fs::create_directory_symlink(dir / "a", dir / "alias");
  WriteFile(dir / "a/qvsched.ini", "[Globals]\r\n");
  fs::create_symlink(dir / "a/qvsched.ini", dir / "b/link.ini");
  fs::create_hard_link(dir / "a/qvsched.ini", dir / "a/hard.ini");
  fs::create_hard_link(dir / "a/qvsched.ini", dir / "c/hard.ini");
  std::unique_ptr<Platform> first = MakeSystemPlatform();
  std::unique_ptr<Platform> second = MakeSystemPlatform();

  const LockOutcome mine = first->LockSchedule(dir / "a/qvsched.ini");
  ASSERT_EQ(mine.result, LockResult::kLocked) << mine.reason;
  EXPECT_EQ(mine.note, "");
  for (const std::string& name :
       {dir / "a/qvsched.ini", dir / "b/../a/./qvsched.ini", dir / "alias/qvsched.ini", dir / "b/link.ini",
        dir / "a/QVSCHED.INI", dir / "alias/QvSched.Ini", dir / "a/hard.ini", dir / "c/hard.ini"}) {
    SCOPED_TRACE(name);
    const LockOutcome other = second->LockSchedule(name);
    EXPECT_EQ(other.result, LockResult::kHeldByOther);
    EXPECT_EQ(other.holder, getpid());
    EXPECT_EQ(other.reason, "");
  }
  // The lock file beside the schedule names its holder to everyone.
  struct stat st;
  ASSERT_EQ(lstat((dir / "a/.qvsched.ini.lock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(ReadFile(dir / "a/.qvsched.ini.lock"), std::to_string(getpid()) + "\n");

  // Schedules not there yet: two names the profile read would take for one.
  EXPECT_EQ(second->LockSchedule(dir / "b/NEW.INI").result, LockResult::kLocked);
  EXPECT_EQ(first->LockSchedule(dir / "b/new.ini").result, LockResult::kHeldByOther);
  EXPECT_EQ(first->LockSchedule(dir / "b/other.ini").result, LockResult::kLocked);

  // A lock ends with the platform holding it, as it ends with its process.
  first.reset();
  EXPECT_EQ(second->LockSchedule(dir / "alias/qvsched.ini").result, LockResult::kLocked);
}

// Our saves (by any platform object of the process) replace a file with one
// link by a new one, rewrite a file with more in place, and make a missing one: every name still meets the running
// lock afterwards, a hard link made after the save included.
TEST_F(ScheduleLockTest, TheLockHoldsAcrossOurOwnSaves) {
  struct Case {
    const char* name;
    bool exists;                          // whether "a/qvsched.ini" is there at the start
    std::vector<std::string> hard_links;  // made before the start
    bool same_file;                       // whether the save keeps the file (its inode)
  };
  const Case cases[] = {
      {"one link", true, {}, false},
      {"hard links in this folder and another", true, {"a/hard.ini", "c/hard.ini"}, true},
      {"not there at the start", false, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    for (const char* folder : {"a", "c"}) fs::create_directories(root / folder);
    fs::create_directory_symlink(root / "a", root / "alias");
    const std::string schedule = root / "a/qvsched.ini";
    if (c.exists) WriteFile(schedule, "[Globals]\r\n");
    for (const std::string& link : c.hard_links) fs::create_hard_link(schedule, root / link);
    std::unique_ptr<Platform> running = MakeSystemPlatform();
    ASSERT_EQ(running->LockSchedule(schedule).result, LockResult::kLocked);
    struct stat before = {}, after = {};
    stat(schedule.c_str(), &before);
    // Saved through a platform of its own, as the window saves.
    ASSERT_EQ(MakeSystemPlatform()->WritePrivateProfileString("Event1", "LastRun", "12/13/2026 11:00:00", schedule),
              0);
    ASSERT_EQ(stat(schedule.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino == before.st_ino, c.same_file);
    fs::create_hard_link(schedule, root / "c/later.ini");
    std::vector<std::string> names = {"alias/qvsched.ini", "a/QVSCHED.INI", "c/later.ini"};
    names.insert(names.end(), c.hard_links.begin(), c.hard_links.end());
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      EXPECT_EQ(MakeSystemPlatform()->LockSchedule(root / name).result, LockResult::kHeldByOther);
    }
  }
}

TEST_F(ScheduleLockTest, ABindMountOfTheFolderMeetsTheSameLock) {
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "bound");
  WriteFile(dir / "a/qvsched.ini", "[Globals]\r\n");
  std::unique_ptr<Platform> holder = MakeSystemPlatform();
  ASSERT_EQ(holder->LockSchedule(dir / "a/qvsched.ini").result, LockResult::kLocked);
  const pid_t me = getpid();
  const std::string source = dir / "a", target = dir / "bound";
  const int status = ExitStatusWithin(std::chrono::seconds(20), [&] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return 3;
    const LockOutcome other = MakeSystemPlatform()->LockSchedule(target + "/qvsched.ini");
    return other.result == LockResult::kHeldByOther && other.holder == me ? 0 : 1;
  });
  if (status == 3) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(status, 0);
}

// The real scheduler: whatever the environment or the user, a second one on
// a schedule is refused, naming the process that runs it.
TEST_F(ScheduleLockTest, ASecondSchedulerIsRefusedWhateverItsEnvironmentOrUser) {
  const bool root = geteuid() == 0;
  const std::string qvsched = Program();
  for (const char* folder : {"rt", "t1", "t2"}) fs::create_directories(dir / folder);
  chmod((dir / "rt").c_str(), 0700);

  // Each case has a folder of its own, so that no lock file is left from
  // another: the user nobody cannot make one in ours, and the lock on the
  // schedule file alone must keep us off.
  struct Case {
    const char* name;
    Environment first_env, second_env;
    const char* second_name;  // the name the second one is given
    bool first_nobody = false, second_nobody = false;
  };
  const Case cases[] = {
      {"the same path", {}, {}, "qvsched.ini"},
      {"runtime folder set, then unset", {{"XDG_RUNTIME_DIR", dir / "rt"}}, {{"XDG_RUNTIME_DIR", std::nullopt}},
       "qvsched.ini"},
      {"two temporary folders",
       {{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", dir / "t1"}},
       {{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", dir / "t2"}},
       "qvsched.ini"},
      {"another letter case", {}, {}, "QVSCHED.INI"},
      {"another user after us", {}, {{"XDG_RUNTIME_DIR", std::nullopt}}, "qvsched.ini", false, true},
      {"we after another user", {{"XDG_RUNTIME_DIR", std::nullopt}}, {}, "qvsched.ini", true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if ((c.first_nobody || c.second_nobody) && !root) continue;  // only root can be another user
    const std::string folder = dir / ("s" + std::to_string(++n));
    fs::create_directories(folder);
    WriteFile(folder + "/qvsched.ini", "[Globals]\r\n");
    chmod((folder + "/qvsched.ini").c_str(), 0644);
    Scheduler first(qvsched, folder + "/qvsched.ini", dir / "first.txt", c.first_env, c.first_nobody);
    ASSERT_TRUE(first.WaitFor("running headless")) << first.Said();
    Scheduler second(qvsched, folder + "/" + c.second_name, dir / "second.txt", c.second_env, c.second_nobody);
    EXPECT_EQ(second.ExitStatus(), 1) << second.Said();
    EXPECT_NE(second.Said().find("qvsched: another qvsched (process " + std::to_string(first.pid()) +
                                 ") is already running on "),
              std::string::npos)
        << second.Said();
  }
}

// Another user's folder where our private runtime folder would be made: it
// decides nothing about who runs, and the scheduler starts.
TEST_F(ScheduleLockTest, ASquattedRuntimeFolderDoesNotStopTheScheduler) {
  fs::create_directories(dir / "tmp");
  const std::string squatted = dir / ("tmp/qvsched-" + std::to_string(geteuid()));
  fs::create_directories(squatted);
  chmod(squatted.c_str(), 0777);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(squatted.c_str(), kNobody, kNobody), 0);
  }
  WriteFile(dir / "qvsched.ini", "[Globals]\r\n");
  Scheduler scheduler(Program(), dir / "qvsched.ini", dir / "err.txt",
                      {{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", dir / "tmp"}}, false);
  EXPECT_TRUE(scheduler.WaitFor("running headless")) << scheduler.Said();
  EXPECT_EQ(scheduler.Said().find("not private"), std::string::npos) << scheduler.Said();
}

TEST_F(ScheduleLockTest, ScheduleFoldersWeCannotWriteDoNotStopTheScheduler) {
  // A read-only folder, and a folder where another user's lock file sits
  // where ours would be.
  fs::create_directories(dir / "ro");
  WriteFile(dir / "ro/qvsched.ini", "[Globals]\r\n");
  chmod((dir / "ro").c_str(), 0555);
  fs::create_directories(dir / "shared");
  WriteFile(dir / "shared/qvsched.ini", "[Globals]\r\n");
  const bool others_lock = geteuid() == 0 && [&] {
    WriteFile(dir / "shared/.qvsched.ini.lock", "");
    return chown((dir / "shared/.qvsched.ini.lock").c_str(), kNobody, kNobody) == 0 &&
           chmod((dir / "shared/.qvsched.ini.lock").c_str(), 0644) == 0;
  }();

  AsPlainUser user;
  if (!user.active() || mkdir((dir / "ro/probe").c_str(), 0700) == 0) {
    GTEST_SKIP() << "permission bits do not bind this process";
  }
  std::unique_ptr<Platform> platform = MakeSystemPlatform();
  std::unique_ptr<Platform> other = MakeSystemPlatform();
  // No lock file can be made: the lock on the file itself still holds, and
  // the user is told.
  const LockOutcome ro = platform->LockSchedule(dir / "ro/qvsched.ini");
  EXPECT_EQ(ro.result, LockResult::kLocked);
  EXPECT_NE(ro.note.find("cannot use the lock file " + (dir / "ro/.qvsched.ini.lock")), std::string::npos)
      << ro.note;
  EXPECT_NE(ro.note.find(std::strerror(EACCES)), std::string::npos) << ro.note;
  EXPECT_EQ(other->LockSchedule(dir / "ro/qvsched.ini").result, LockResult::kHeldByOther);
  // Nothing to lock at all: a schedule not there yet, in a folder we cannot write.
  const LockOutcome none = platform->LockSchedule(dir / "ro/new.ini");
  EXPECT_EQ(none.result, LockResult::kLocked);
  EXPECT_NE(none.note.find("nothing keeps a second qvsched off it"), std::string::npos) << none.note;
  if (others_lock) {
    const LockOutcome shared = platform->LockSchedule(dir / "shared/qvsched.ini");
    EXPECT_EQ(shared.result, LockResult::kLocked);
    EXPECT_EQ(shared.note, "");
    EXPECT_EQ(other->LockSchedule(dir / "shared/qvsched.ini").result, LockResult::kHeldByOther);
  }
}

// A lock file with a second name may be another user's hard link to a file
// of ours: it is neither written nor locked, and the user is told.
TEST_F(ScheduleLockTest, ALockFileWithASecondNameIsLeftAlone) {
  fs::create_directories(dir / "linked");
  WriteFile(dir / "linked/qvsched.ini", "[Globals]\r\n");
  WriteFile(dir / "precious", "keep");
  chmod((dir / "precious").c_str(), 0600);
  fs::create_hard_link(dir / "precious", dir / "linked/.qvsched.ini.lock");
  const LockOutcome linked = MakeSystemPlatform()->LockSchedule(dir / "linked/qvsched.ini");
  EXPECT_EQ(linked.result, LockResult::kLocked);
  EXPECT_NE(linked.note.find("it has more than one name"), std::string::npos) << linked.note;
  EXPECT_EQ(ReadFile(dir / "precious"), "keep");
  struct stat precious;
  ASSERT_EQ(stat((dir / "precious").c_str(), &precious), 0);
  EXPECT_EQ(precious.st_mode & 0777, 0600u);
}

TEST_F(ScheduleLockTest, AFailureSaysWhereAndWhy) {
  // Only a schedule whose folder cannot be found leaves nothing to lock.
  const LockOutcome lock = MakeSystemPlatform()->LockSchedule(dir / "missing/qvsched.ini");
  EXPECT_EQ(lock.result, LockResult::kFailed);
  EXPECT_NE(lock.reason.find(dir / "missing"), std::string::npos) << lock.reason;
  EXPECT_NE(lock.reason.find(std::strerror(ENOENT)), std::string::npos) << lock.reason;
  EXPECT_EQ(MakeSystemPlatform()->LockSchedule("").result, LockResult::kFailed);
}

// The scheduler itself: a lock file it cannot make is not another scheduler,
// and the runtime folder's state is no reason to stop.
TEST_F(ScheduleLockTest, QvschedSaysWhatIsReallyWrong) {
  fs::create_directories(dir / "ro");
  fs::copy_file(QVSCHED_PATH, dir / "ro/qvsched");
  WriteFile(dir / "ro/qvsched.ini", "[Globals]\r\n");
  chmod((dir / "ro").c_str(), 0555);

  struct Case {
    const char* name;
    std::string runtime;                // XDG_RUNTIME_DIR
    std::vector<std::string> messages;  // texts its standard error holds
  };
  const Case cases[] = {
      {"schedule folder read-only", dir / "rt",
       {"qvsched: cannot use the lock file " + (dir / "ro/.qvsched.ini.lock"),
        "a lock on the schedule file itself keeps a second qvsched off it", "running headless"}},
      {"runtime folder missing", dir / "missing", {"running headless"}},
  };
  fs::create_directories(dir / "rt");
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
      std::string schedule = dir / "ro/qvsched.ini";
      execl(exe.c_str(), exe.c_str(), "--headless", "--schedule", schedule.c_str(), static_cast<char*>(nullptr));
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
      if (ReadFile(err).find("running headless") != std::string::npos) break;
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
    EXPECT_FALSE(ended) << message;
    for (const std::string& text : c.messages)
      EXPECT_NE(message.find(text), std::string::npos) << message;
    EXPECT_EQ(message.find("already running"), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace qv::platform
