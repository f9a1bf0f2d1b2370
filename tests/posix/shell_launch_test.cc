// Starting programs and documents: argument splitting, the state a started
// program finds itself in, error codes, document associations and reaping.
#include "platform/posix/shell_launch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "test_support.h"

namespace qv::platform::posix {
namespace {

using qv::testing::EnvironmentGuard;
using qv::testing::ReadFile;
using qv::testing::TempDir;
using qv::testing::WriteFile;
namespace fs = std::filesystem;

// ---- Starting programs ------------------------------------------------------

bool WaitForFile(const std::string& path,
                 std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Values of "key:value" lines; repeated keys are collected in order.
std::map<std::string, std::vector<std::string>> Fields(const std::string& text) {
  std::map<std::string, std::vector<std::string>> fields;
  for (const std::string& line : Lines(text)) {
    size_t colon = line.find(':');
    if (colon != std::string::npos) fields[line.substr(0, colon)].push_back(line.substr(colon + 1));
  }
  return fields;
}

void MakeExecutable(const std::string& path, const std::string& content) {
  WriteFile(path, content);
  ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

class ShellOpenTest : public ::testing::Test {
 protected:
  TempDir dir;

  // A script that records what it was started with in `marker` (written to
  // a side file first and renamed, so a present marker is complete).
  std::string RecordingScript(const std::string& name, const std::string& marker) {
    std::string path = dir / name;
    MakeExecutable(path,
                   "#!/bin/sh\n"
                   "{\n"
                   "  for a in \"$@\"; do printf 'arg:%s\\n' \"$a\"; done\n"
                   "  printf 'pwd:%s\\n' \"$(pwd -P)\"\n"
                   "  for fd in $(ls /proc/self/fd); do printf 'fd:%s\\n' \"$fd\"; done\n"
                   "  printf 'stdin:%s\\n' \"$(readlink /proc/$$/fd/0)\"\n"
                   "  printf 'pid:%s\\n' $$\n"
                   "  printf 'ppid:%s\\n' $PPID\n"
                   "  printf 'sid:%s\\n' \"$(cut -d' ' -f6 /proc/$$/stat)\"\n"
                   "  grep -E '^Sig(Blk|Ign):' /proc/$$/status | tr -d '\\t'\n"
                   "} > '" +
                       marker +
                       ".part'\n"
                       "mv '" +
                       marker + ".part' '" + marker + "'\n");
    return path;
  }
};

TEST_F(ShellOpenTest, StartsProgramWithItsArgumentsInTheWorkingDirectory) {
  std::string marker = dir / "marker";
  std::string script = RecordingScript("record.sh", marker);
  fs::create_directories(dir / "work dir");

  // Through the platform, as the scheduler calls it.
  std::unique_ptr<Platform> platform = MakeSystemPlatform();
  uint32_t result = platform->ShellExecute(
      script, R"(START(A.MIS,B.MIS) "with  blank" a\"b "" C:\x\ CLOSE)", dir / "work dir");
  EXPECT_GT(result, 31u);
  ASSERT_TRUE(WaitForFile(marker));

  auto f = Fields(ReadFile(marker));
  EXPECT_EQ(f["arg"], (std::vector<std::string>{"START(A.MIS,B.MIS)", "with  blank", "a\"b", "",
                                                "C:\\x\\", "CLOSE"}));
  EXPECT_EQ(f["pwd"], std::vector<std::string>{fs::canonical(dir / "work dir").string()});
  // The platform follows it to its end, which leaves no zombie behind.
  std::vector<ProgramEnd> ends;
  for (int i = 0; i < 500 && ends.empty(); ++i) {
    ends = platform->TakeEndedPrograms();
    if (ends.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].code, 0);
}

TEST_F(ShellOpenTest, StartedProgramInheritsNoDescriptorsMaskOrIgnoredSignals) {
  std::string marker = dir / "marker";
  std::string script = RecordingScript("record.sh", marker);

  // Descriptors the program must not see: one low, one high, neither CLOEXEC.
  int low = open("/dev/null", O_RDONLY);
  ASSERT_GE(low, 0);
  int high = fcntl(low, F_DUPFD, 60);
  ASSERT_GE(high, 60);
  // A blocked and an ignored signal the program must not inherit.
  sigset_t block, old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR2);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &block, &old_mask), 0);
  struct sigaction ignore = {}, old_action;
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGUSR1, &ignore, &old_action), 0);

  uint32_t result = ShellOpen(script, "", dir.path());

  sigaction(SIGUSR1, &old_action, nullptr);
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  close(high);
  close(low);

  EXPECT_GT(result, 31u);
  ASSERT_TRUE(WaitForFile(marker));
  auto f = Fields(ReadFile(marker));
  // 0, 1, 2 and the one ls opens for reading /proc/self/fd.
  EXPECT_EQ(f["fd"], (std::vector<std::string>{"0", "1", "2", "3"}));
  EXPECT_EQ(f["stdin"], std::vector<std::string>{"/dev/null"});
  EXPECT_EQ(f["SigBlk"], std::vector<std::string>{"0000000000000000"});
  EXPECT_EQ(f["SigIgn"], std::vector<std::string>{"0000000000000000"});
  // Its own session, and not a child of ours.
  ASSERT_EQ(f["pid"].size(), 1u);
  EXPECT_EQ(f["sid"], f["pid"]);
  ASSERT_EQ(f["ppid"].size(), 1u);
  EXPECT_NE(std::stoi(f["ppid"][0]), getpid());
}

// Children of this process that are zombies, from /proc.
std::vector<pid_t> OurZombies() {
  std::vector<pid_t> zombies;
  DIR* proc = opendir("/proc");
  if (!proc) return zombies;
  const std::string me = std::to_string(getpid());
  while (struct dirent* e = readdir(proc)) {
    std::string stat = ReadFile(std::string("/proc/") + e->d_name + "/stat");
    size_t paren = stat.rfind(')');
    if (paren == std::string::npos || paren + 4 >= stat.size()) continue;
    // After "pid (comm) ": state, then the parent's pid.
    char state = stat[paren + 2];
    std::string ppid = stat.substr(paren + 4, stat.find(' ', paren + 4) - (paren + 4));
    if (ppid == me && state == 'Z') zombies.push_back(std::stoi(e->d_name));
  }
  closedir(proc);
  return zombies;
}

TEST_F(ShellOpenTest, FailuresGiveTheShellErrorCodeAndStartNothing) {
  std::string marker = dir / "ran";
  std::string ran_script = "#!/bin/sh\ntouch '" + marker + "'\n";
  MakeExecutable(dir / "ok.sh", ran_script);
  MakeExecutable(dir / "garbage", std::string("\x01\x02garbage, not a program\n\x7f", 27));
  MakeExecutable(dir / "no-interpreter.sh", "#!/nonexistent/qv-shell\ntouch '" + marker + "'\n");
  WriteFile(dir / "plain.txt", "text");
  fs::create_directories(dir / "folder");
  fs::create_directories(dir / "locked");
  MakeExecutable(dir / "locked/ok.sh", ran_script);
  ASSERT_EQ(chmod((dir / "locked").c_str(), 0), 0);
  WriteFile(dir / "unreadable.txt", "text");
  ASSERT_EQ(chmod((dir / "unreadable.txt").c_str(), 0), 0);

  struct Case {
    const char* name;
    std::string file;
    std::string directory;
    uint32_t code;
    bool needs_permission_checks;  // root passes every permission check
  };
  const Case cases[] = {
      {"missing file", dir / "nothing.sh", dir.path(), 2, false},
      {"empty file name", "", dir.path(), 2, false},
      {"missing folder on the way", dir / "no/such/ok.sh", dir.path(), 3, false},
      {"file where a folder should be", dir / "plain.txt/ok.sh", dir.path(), 3, false},
      {"missing working directory", dir / "ok.sh", dir / "gone", 3, false},
      {"working directory is a file", dir / "ok.sh", dir / "plain.txt", 3, false},
      {"folder instead of a file", dir / "folder", dir.path(), 5, false},
      {"garbage with execute permission", dir / "garbage", dir.path(), 11, false},
      {"script whose interpreter is missing", dir / "no-interpreter.sh", dir.path(), 2, false},
      {"folder on the way not searchable", dir / "locked/ok.sh", dir.path(), 5, true},
      {"unreadable document", dir / "unreadable.txt", dir.path(), 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_permission_checks && geteuid() == 0) continue;
    EXPECT_EQ(ShellOpen(c.file, "a b", c.directory), c.code);
    // The same answers where the caller follows the program (posix_spawn).
    pid_t started = 0;
    EXPECT_EQ(ShellOpen(c.file, "a b", c.directory, nullptr, &started), c.code);
    EXPECT_EQ(started, -1);
    // The answer comes only after the started process failed, so had it run
    // its marker would be visible by now... give a stray one a moment anyway.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(fs::exists(marker));
  }
}

// The scheduler's way: the program stays our child, so its end can be seen,
// and starts as cleanly as a detached one.
TEST_F(ShellOpenTest, AFollowedProgramIsOurChildInACleanStateInASessionOfItsOwn) {
  std::string marker = dir / "marker";
  std::string script = RecordingScript("record.sh", marker);
  int low = open("/dev/null", O_RDONLY);  // not close-on-exec
  ASSERT_GE(low, 0);
  sigset_t block, old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR2);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &block, &old_mask), 0);
  struct sigaction ignore = {}, old_action;
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGUSR1, &ignore, &old_action), 0);

  pid_t started = -1;
  uint32_t result = ShellOpen(script, "", dir.path(), nullptr, &started);

  sigaction(SIGUSR1, &old_action, nullptr);
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  close(low);
  ASSERT_GT(result, 31u);
  ASSERT_GT(started, 0);
  ASSERT_TRUE(WaitForFile(marker));
  auto f = Fields(ReadFile(marker));
  EXPECT_EQ(f["fd"], (std::vector<std::string>{"0", "1", "2", "3"}));
  EXPECT_EQ(f["stdin"], std::vector<std::string>{"/dev/null"});
  EXPECT_EQ(f["SigBlk"], std::vector<std::string>{"0000000000000000"});
  EXPECT_EQ(f["SigIgn"], std::vector<std::string>{"0000000000000000"});
  EXPECT_EQ(f["pid"], std::vector<std::string>{std::to_string(started)});
  // Its own session: a hang-up of our terminal, or our end, does not reach it.
  EXPECT_EQ(f["sid"], f["pid"]);
  EXPECT_EQ(f["ppid"], std::vector<std::string>{std::to_string(getpid())});
  std::optional<ProgramEnd> end;
  for (int i = 0; i < 500 && !end; ++i) {
    end = ReapProgram(started, LaunchClockMs());
    if (!end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(end);
  EXPECT_EQ(end->code, 0);
}

TEST_F(ShellOpenTest, EndsOfFollowedProgramsGiveExitStatusOrSignalAndRunTime) {
  MakeExecutable(dir / "three.sh", "#!/bin/sh\nsleep 0.3\nexit 3\n");
  MakeExecutable(dir / "killed.sh", "#!/bin/sh\nsleep 0.3\nkill -KILL $$\n");
  std::unique_ptr<Platform> platform = MakeSystemPlatform();
  const struct {
    std::string file;
    bool signaled;
    int code;
  } cases[] = {{dir / "three.sh", false, 3}, {dir / "killed.sh", true, SIGKILL}};
  std::map<std::string, size_t> by_pid;
  for (size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_GT(platform->ShellExecute(cases[i].file, "", dir.path()), 31u);
    const std::string pid = platform->TakeStartedProcess();
    ASSERT_FALSE(pid.empty());
    EXPECT_EQ(platform->TakeStartedProcess(), "");  // taken
    by_pid[pid] = i;
  }
  // Never waits: both still run.
  EXPECT_TRUE(platform->TakeEndedPrograms().empty());
  std::vector<ProgramEnd> ends;
  for (int i = 0; i < 500 && ends.size() < std::size(cases); ++i) {
    for (ProgramEnd& e : platform->TakeEndedPrograms()) ends.push_back(std::move(e));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(ends.size(), std::size(cases));
  for (const ProgramEnd& e : ends) {
    ASSERT_TRUE(by_pid.count(e.process_id)) << e.process_id;
    const auto& c = cases[by_pid[e.process_id]];
    SCOPED_TRACE(c.file);
    EXPECT_EQ(e.signaled, c.signaled);
    EXPECT_EQ(e.code, c.code);
    EXPECT_GE(e.run_seconds, 0.29);
    EXPECT_LT(e.run_seconds, 5.0);
  }
  EXPECT_EQ(OurZombies(), std::vector<pid_t>{});
}

TEST_F(ShellOpenTest, ThousandStartsLeaveNoZombie) {
  std::string script = dir / "exit.sh";
  MakeExecutable(script, "#!/bin/sh\nexit 0\n");
  for (int i = 0; i < 1000; ++i) {
    uint32_t result = ShellOpen(script, "", dir.path());
    ASSERT_GT(result, 31u) << "start " << i;
  }
  // Let the last ones finish; they are not ours to wait for. (How long a
  // start takes is the benchmarks' business, not this test's.)
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(OurZombies(), std::vector<pid_t>{});
  // No child of ours is left to reap at all (0: some living child of another
  // test; never a pid, which would be a zombie we just reaped).
  errno = 0;
  pid_t reaped = waitpid(-1, nullptr, WNOHANG);
  EXPECT_TRUE(reaped == 0 || (reaped == -1 && errno == ECHILD)) << "reaped " << reaped;
}

// ---- Documents and PATH lookups ---------------------------------------------

// Stand-ins for xdg-utils on a PATH of their own, so the association path is
// tested the same with or without xdg-utils on this machine. PATH holds
// nothing else, so scripts that need more set their own.
class ShellDocumentTest : public ShellOpenTest {
 protected:
  std::string bin = dir / "bin";
  std::string doc = dir / "report.qvdoc";
  std::string opened = dir / "opened";    // written by the fake xdg-open
  std::string queries = dir / "queries";  // the fake xdg-mime's arguments
  EnvironmentGuard env;

  void SetUp() override {
    fs::create_directories(bin);
    WriteFile(doc, "not a program");
    env.Set("PATH", bin);
  }
  void FakeXdgMime(const std::string& default_answer, int status = 0) {
    MakeExecutable(bin + "/xdg-mime",
                   "#!/bin/sh\n"
                   "printf '%s\\n' \"$*\" >> '" +
                       queries +
                       "'\n"
                       "case \"$2\" in\n"
                       "  filetype) printf 'application/x-qv; charset=binary\\n' ;;\n"
                       "  default) printf '%s' '" +
                       default_answer +
                       "' ;;\n"
                       "esac\n"
                       "exit " +
                       std::to_string(status) + "\n");
  }
  // Records how it was started, then runs `then` (how it ends).
  void FakeXdgOpen(const std::string& then = "") {
    MakeExecutable(bin + "/xdg-open",
                   "#!/bin/sh\n"
                   "PATH=/usr/bin:/bin\n"
                   "{\n"
                   "  printf '%s\\n' \"$@\" \"pwd:$(pwd -P)\"\n"
                   "  read line && printf 'stdin not empty\\n'\n"
                   "} > '" +
                       opened +
                       ".part'\n"
                       "mv '" +
                       opened + ".part' '" + opened + "'\n" + then + "\n");
  }
};

TEST_F(ShellDocumentTest, AssociatedDocumentIsOpenedWithXdgOpen) {
  FakeXdgMime("qv-viewer.desktop\n");
  FakeXdgOpen();
  fs::create_directories(dir / "work");
  EXPECT_GT(ShellOpen(doc, "ignored", dir / "work"), 31u);
  ASSERT_TRUE(WaitForFile(opened));
  EXPECT_EQ(Lines(ReadFile(opened)),
            (std::vector<std::string>{doc, "pwd:" + fs::canonical(dir / "work").string()}));
  // The type is asked for without its parameters.
  EXPECT_EQ(Lines(ReadFile(queries)),
            (std::vector<std::string>{"query filetype " + doc, "query default application/x-qv"}));
}

TEST_F(ShellDocumentTest, NoAssociationGives31AndStartsNothing) {
  struct Case {
    const char* name;
    std::string default_answer;
    int status;
    bool have_xdg_mime;
    bool have_xdg_open;
  };
  const Case cases[] = {
      {"no xdg-utils", "", 0, false, false},
      {"xdg-open missing", "qv-viewer.desktop", 0, true, false},
      {"type without default application", "", 0, true, true},
      {"blank answer", " \n", 0, true, true},
      {"lookup fails", "qv-viewer.desktop", 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(bin + "/xdg-mime");
    fs::remove(bin + "/xdg-open");
    if (c.have_xdg_mime) FakeXdgMime(c.default_answer, c.status);
    if (c.have_xdg_open) FakeXdgOpen();
    EXPECT_EQ(ShellOpen(doc, "", dir.path()), 31u);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(fs::exists(opened));
  }
}

TEST_F(ShellDocumentTest, TheOpenersOwnFailureIsTheAnswer) {
  FakeXdgMime("qv-viewer.desktop\n");
  const std::string pid_file = dir / "opener.pid";
  struct Case {
    const char* name;
    std::string then;  // how the fake xdg-open ends
    std::optional<uint32_t> code;  // nothing: started
  };
  const Case cases[] = {
      {"no method available", "exit 3", 31},
      {"the chosen application failed", "exit 4", 31},
      {"bad arguments", "exit 1", 31},
      {"killed", "kill -KILL $$", 31},
      {"file not found", "exit 2", 2},
      {"no permission", "exit 5", 5},
      {"handed over and done", "exit 0", std::nullopt},
      {"application stays open", "echo $$ > '" + pid_file + "'; exec sleep 60", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(opened);
    FakeXdgOpen(c.then);
    auto start = std::chrono::steady_clock::now();
    uint32_t result = ShellOpen(doc, "", dir.path());
    // An opener that keeps running is not waited for beyond a short bound.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    if (c.code)
      EXPECT_EQ(result, *c.code);
    else
      EXPECT_GT(result, 31u);
    EXPECT_TRUE(WaitForFile(opened)) << "xdg-open did not run";
  }
  ASSERT_TRUE(WaitForFile(pid_file));
  kill(std::stoi(ReadFile(pid_file)), SIGKILL);
  EXPECT_EQ(OurZombies(), std::vector<pid_t>{});
}

TEST_F(ShellDocumentTest, WhatTheOpenerSaysComesBackAndLaterWordsHarmNobody) {
  FakeXdgMime("qv-viewer.desktop\n");
  const std::string survived = dir / "survived";
  struct Case {
    const char* name;
    std::string then;  // how the fake xdg-open ends
    std::string said;
  };
  const Case cases[] = {
      {"both streams, then a failure", "echo 'out: viewing'; echo 'err: no viewer' >&2; exit 4",
       "out: viewing\nerr: no viewer\n"},
      {"silent", "exit 0", ""},
      // Its application keeps the streams and writes long after our wait:
      // it must neither block nor die of a closed pipe.
      {"speaks again after the wait",
       "echo started >&2; sleep 1.5; i=0; while [ $i -lt 2000 ]; do echo later >&2; i=$((i+1)); done; "
       "touch '" + survived + "'",
       "started\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(opened);
    FakeXdgOpen(c.then);
    std::string said = "stale";
    ShellOpen(doc, "", dir.path(), &said);
    EXPECT_EQ(said, c.said);
    EXPECT_TRUE(WaitForFile(opened)) << "xdg-open did not run";
  }
  EXPECT_TRUE(WaitForFile(survived, std::chrono::seconds(10)));
  EXPECT_EQ(OurZombies(), std::vector<pid_t>{});
}

TEST_F(ShellDocumentTest, HungLookupIsAbandoned) {
  MakeExecutable(bin + "/xdg-mime", "#!/bin/sh\nwhile :; do :; done\n");
  FakeXdgOpen();
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ShellOpen(doc, "", dir.path()), 31u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
  EXPECT_FALSE(fs::exists(opened));
  EXPECT_EQ(OurZombies(), std::vector<pid_t>{});
}

TEST_F(ShellDocumentTest, BareProgramNameIsLookedUpInPath) {
  std::string marker = dir / "marker";
  MakeExecutable(bin + "/qv-tool", "#!/bin/sh\nprintf 'arg:%s\\n' \"$@\" > '" + marker +
                                       ".part'\n"
                                       "mv '" +
                                       marker + ".part' '" + marker + "'\n");
  env.Set("PATH", bin + ":/usr/bin:/bin");
  EXPECT_GT(ShellOpen("qv-tool", "one two", dir.path()), 31u);
  ASSERT_TRUE(WaitForFile(marker));
  EXPECT_EQ(Fields(ReadFile(marker))["arg"], (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(ShellOpen("qv-no-such-tool", "", dir.path()), 2u);
}

// The real desktop database (if xdg-utils is installed at all), emptied: an
// invented type has no application either way.
TEST_F(ShellOpenTest, InventedTypeHasNoAssociationOnThisMachine) {
  EnvironmentGuard env;
  for (const char* name :
       {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
    fs::create_directories(dir / name);
    env.Set(name, dir / name);
  }
  for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                           "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID"})
    env.Set(name, std::nullopt);
  std::string doc = dir / "data.qvnoassoc";
  WriteFile(doc, "\x01\x02\x03 nothing anyone opens");
  EXPECT_EQ(ShellOpen(doc, "", dir.path()), 31u);
}

}  // namespace
}  // namespace qv::platform::posix
