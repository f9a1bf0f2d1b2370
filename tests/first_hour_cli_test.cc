// The built programs as a new user meets them in the first hour: the set-up
// and run scripts, wrong command lines, a display without a server, the
// headless start's first words, a window scheduler stopped by SIGTERM, the
// help texts and the manual pages beside them. Each run is the real program,
// its output and its exit status.
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "test_support.h"
#include "x_server.h"

namespace qv {
namespace {

using qv::testing::ReadFile;
using qv::testing::TempDir;
using qv::testing::WriteFile;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct Ran {
  int status = -1;       // the exit status; -1 when it did not exit by itself
  int signal = 0;        // the signal that ended it, 0 when it exited
  bool stopped = false;  // the test sent SIGTERM
  std::string out, err;
};

// Runs `args` in `cwd` with `env` changed, standard input /dev/null. Once
// standard error holds `stop_when` (when given) it is sent SIGTERM, as a
// service manager would; past `limit` it is killed.
Ran RunProgram(const std::vector<std::string>& args, const std::string& cwd, const Environment& env = {},
               const std::string& stop_when = "", std::chrono::milliseconds limit = 20s) {
  TempDir io;
  const std::string out = io / "out", err = io / "err";
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    for (const auto& [name, value] : env) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, STDIN_FILENO);
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Ran r;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  bool ended = false;
  while (!ended) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    if (!r.stopped && !stop_when.empty() && ReadFile(err).find(stop_when) != std::string::npos) {
      kill(pid, SIGTERM);
      r.stopped = true;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      r.out = ReadFile(out);
      r.err = ReadFile(err) + "[killed: still running after the limit]";
      return r;
    }
    std::this_thread::sleep_for(10ms);
  }
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  return r;
}

// The names in `dir`, to show that a refused command line made nothing.
std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

std::string Try(const char* program) {
  return std::string("Try '") + program + " --help' for more information.\n";
}

TEST(FirstHourCli, AWrongCommandLineIsRefusedInOneLineAndStartsNothing) {
  const struct {
    const char* program;  // its path
    const char* name;
    std::vector<std::string> args;
    std::string said;  // the first line, without the program's name
  } cases[] = {
      {QVSCHED_PATH, "qvsched", {"--bogus"}, "unknown option '--bogus'"},
      {QVSCHED_PATH, "qvsched", {"-V"}, "unknown option '-V'"},
      // A mistyped option must not start the scheduler on the default schedule.
      {QVSCHED_PATH, "qvsched", {"--headless", "--schedul=/x.ini"}, "unknown option '--schedul=/x.ini'"},
      {QVSCHED_PATH, "qvsched", {"--headless", "--schedule"}, "--schedule needs a file"},
      {QVSCHED_PATH, "qvsched", {"--window", "--headless"}, "--window and --headless exclude each other"},
      {QVSCHED_PATH, "qvsched", {"--autostart", "maybe"}, "--autostart takes on or off"},
      {QVMONITOR_PATH, "qvmonitor", {"--bogus"}, "unknown option '--bogus'"},
      {QVMONITOR_PATH, "qvmonitor", {"a", "b", "c"}, "one SOCKET at most: 'b' is one too many"},
      {QVSCHEDCTL_PATH, "qvschedctl", {"frobnicate"}, "unknown command \"frobnicate\""},
      {QVSCHEDCTL_PATH, "qvschedctl", {"list", "--force"}, "unknown option \"--force\""},
      {QVSCHEDCTL_PATH, "qvschedctl", {"add", "--colour", "red"}, "unknown option \"--colour\""},
  };
  for (const auto& c : cases) {
    std::string line = c.name;
    for (const std::string& a : c.args) line += " " + a;
    SCOPED_TRACE(line);
    TempDir cwd;
    std::vector<std::string> args{c.program};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ran r = RunProgram(args, cwd.path(), {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string(c.name) + ": " + c.said + "\n" + Try(c.name));
    EXPECT_TRUE(Names(cwd.path()).empty()) << "a refused command line made a file";
  }
}

TEST(FirstHourCli, WordsWithoutADashStillReachTheScheduler) {
  TempDir dir;
  const std::string schedule = dir / "qvsched.ini";
  const Ran r = RunProgram({QVSCHED_PATH, "--headless", "DESIGNMODE", "--schedule", schedule, "anything"},
                           dir.path(), {}, "running headless");
  EXPECT_TRUE(r.stopped) << r.err;
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(FirstHourCli, QvmonitorAnswersVersionAndHelpWithoutListening) {
  TempDir cwd;
  Ran r = RunProgram({QVMONITOR_PATH, "--version"}, cwd.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "qvmonitor " QV_VERSION "\n");
  EXPECT_EQ(r.err, "");
  r = RunProgram({QVMONITOR_PATH, "--help"}, cwd.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--version"), std::string::npos) << r.out;
  EXPECT_TRUE(Names(cwd.path()).empty()) << "no socket is made for --version or --help";

  // A socket name that starts with a dash follows "--".
  r = RunProgram({QVMONITOR_PATH, "--", "-odd"}, cwd.path(), {}, "listening on");
  EXPECT_NE(r.err.find("qvmonitor: listening on -odd"), std::string::npos) << r.err;
  EXPECT_EQ(r.status, 0);
}

// A display number no X server of this machine has taken.
std::string FreeDisplay() {
  for (int n = 4000 + getpid() % 1000;; ++n)
    if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) && !fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
      return ":" + std::to_string(n);
}

TEST(FirstHourCli, ADisplayWithoutAServerRunsHeadlessOrIsRefusedWithWindow) {
  TempDir dir;
  const std::string schedule = dir / "qvsched.ini";
  const std::string display = FreeDisplay();
  const Environment env{{"DISPLAY", display}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::nullopt}};

  Ran r = RunProgram({QVSCHED_PATH, "--schedule", schedule}, dir.path(), env, "running headless");
  EXPECT_TRUE(r.stopped) << r.err;
  EXPECT_EQ(r.signal, 0) << "the toolkit aborted: " << r.err;
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
            "qvsched: no X server answers on the display " + display + ": running headless on " + schedule +
                " (Ctrl+C stops it)\n");

  r = RunProgram({QVSCHED_PATH, "--window", "--schedule", schedule}, dir.path(), env);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "qvsched: no X server answers on the display " + display +
                       " (DISPLAY): start one, or run qvsched --headless\n");
}

TEST(FirstHourCli, AHeadlessStartSaysWhatTheScheduleHolds) {
  const struct {
    const char* name;
    const char* content;  // nullptr: no file
    std::string said;     // a line of standard error; FILE stands for the schedule
  } cases[] = {
      {"no file yet", nullptr,
       "qvsched: the schedule has no events yet: add one with qvschedctl add (it creates the file); see man "
       "qvsched\n"},
      {"no events", "[Globals]\r\nMaxEventID=0\r\n",
       "qvsched: the schedule has no events yet: add one with qvschedctl add; see man qvsched\n"},
      {"a time that is none",
       "[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=bad\r\n[Event1]\r\nProgram=/bin/true\r\n"
       "StartTime=25:99\r\n",
       "qvsched: Event1 of FILE: StartTime \"25:99\" is not a time; the load stops there, so neither it nor "
       "any event after it starts (qvschedctl check lists every problem)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string schedule = dir / "qvsched.ini";
    if (c.content) WriteFile(schedule, c.content);
    std::string said = c.said;
    if (const size_t at = said.find("FILE"); at != std::string::npos) said.replace(at, 4, schedule);
    const Ran r = RunProgram({QVSCHED_PATH, "--headless", "--schedule", schedule}, dir.path(), {}, said);
    EXPECT_TRUE(r.stopped) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    // The README's word: the file is written with the first event, not before.
    EXPECT_EQ(fs::exists(schedule), c.content != nullptr);
  }
}

using qv::testing::Installed;
using qv::testing::XServer;

TEST(FirstHourCli, SigtermEndsTheWindowSchedulerAsClosingItDoes) {
  if (!Installed("Xvfb") || !Installed("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  XServer x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
  TempDir dir;
  const std::string schedule = dir / "qvsched.ini";
  WriteFile(schedule, "[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=Daily at 10:30 PM run job\r\n"
                      "[Event1]\r\nProgram=/bin/true\r\nFrequency=DAILY\r\nStartTime=10:30 PM\r\n");
  // The desktop's own libraries keep memory to the end (a sanitizer build
  // would call that a leak and end with status 1).
  const Environment env{{"DISPLAY", x.Display()},
                        {"WAYLAND_DISPLAY", std::nullopt},
                        {"QT_QPA_PLATFORM", std::nullopt},
                        {"ASAN_OPTIONS", "detect_leaks=0"}};
  // Stopped once its window is up: with a listed event, closing it by its
  // frame would ask whether to minimise instead; a stop request does not.
  TempDir io;
  const std::string err = io / "err";
  const pid_t pid = fork();
  if (pid == 0) {
    for (const auto& [name, value] : env) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    if (!freopen(err.c_str(), "w", stderr)) _exit(126);
    execl(QVSCHED_PATH, QVSCHED_PATH, "--window", "--schedule", schedule.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::string find_window = "DISPLAY=" + x.Display() + " xdotool search --name 'Quorvex Scheduler' >/dev/null 2>&1";
  bool up = false;
  for (int i = 0; i < 150 && !up; ++i) {
    up = std::system(find_window.c_str()) == 0;
    if (!up) std::this_thread::sleep_for(100ms);
  }
  int status = 0;
  if (!up) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "no window came up: " << ReadFile(err);
  }
  kill(pid, SIGTERM);
  bool ended = false;
  for (int i = 0; i < 1000 && !ended; ++i) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(10ms);
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "still running 10 s after SIGTERM";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << ": " << ReadFile(err);
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(err);
  EXPECT_NE(ReadFile(err).find("running with its window"), std::string::npos) << ReadFile(err);
}

// The help without the files it names at its end, which are this machine's paths.
std::string HelpText(const char* program, const char* files_start) {
  TempDir cwd;
  const Ran r = RunProgram({program, "--help"}, cwd.path(),
                           {{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", std::nullopt}});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out.substr(0, r.out.find(files_start));
}

// A manual page as man shows it, wide and in plain ASCII.
std::string ManualPage(const std::string& name) {
  return qv::testing::CommandOutput("LANG=C MANWIDTH=250 man -l '" QV_SOURCE_DIR "/man/" + name +
                                    ".1' 2>/dev/null");
}

TEST(FirstHourCli, TheHelpFitsATerminalAndTheManualPageNamesEveryOption) {
  if (!Installed("man")) GTEST_SKIP() << "man is not installed";
  const struct {
    const char* program;
    const char* page;
    const char* files_start;
    bool fits;  // every line within 79 columns, whatever the system's phrases
  } programs[] = {
      {QVSCHED_PATH, "qvsched", "\nStart history:", true},
      {QVSCHEDCTL_PATH, "qvschedctl", "\nStart history of", false},
      {QVMONITOR_PATH, "qvmonitor", "\n\n", true},
  };
  const std::regex option("--[a-z][a-z-]*");
  for (const auto& p : programs) {
    SCOPED_TRACE(p.page);
    const std::string help = HelpText(p.program, p.files_start);
    const std::string page = ManualPage(p.page);
    ASSERT_FALSE(page.empty());
    std::istringstream lines(help);
    for (std::string line; p.fits && std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it)
      EXPECT_NE(page.find(it->str()), std::string::npos) << it->str() << " is in --help but not in the manual page";
  }

  // Where qvmonitor listens without XDG_RUNTIME_DIR, as both pages say it.
  const std::string help = HelpText(QVMONITOR_PATH, "\n\n");
  const std::string uid = std::to_string(geteuid());
  EXPECT_NE(help.find("defaults to /tmp/qvsched-" + uid + "/SXIPC"), std::string::npos) << help;
  EXPECT_NE(ManualPage("qvmonitor").find("/tmp/qvsched-UID/SXIPC without either"), std::string::npos);
  EXPECT_NE(ManualPage("qvsched").find("the socket SXIPC in this folder; unset, in the folder /tmp/qvsched-UID"),
            std::string::npos);
  // The startup-group label of the window, answered by --autostart on.
  EXPECT_NE(ManualPage("qvsched").find("Place Schedule Agent in your Startup Group...\" is answered here by "
                                       "qvsched --autostart on"),
            std::string::npos);
}

TEST(FirstHourCli, TheRunCommandInstallsWhatRunningNeedsAndBuildsAllThreePrograms) {
  // The scripts in a tree of their own, with cmake, dpkg-query and the built
  // program standing in: what run.sh asks of each is logged.
  TempDir tree;
  fs::create_directories(tree / "scripts");
  fs::create_directories(tree / "build/release");
  fs::create_directories(tree / "bin");
  for (const char* script : {"run.sh", "setup.sh"})
    fs::copy_file(std::string(QV_SOURCE_DIR "/scripts/") + script, tree / (std::string("scripts/") + script));
  const std::string log = tree / "log";
  auto stub = [&](const std::string& path, const std::string& body) {
    WriteFile(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all);
  };
  stub(tree / "bin/cmake", "echo \"cmake $*\" >> '" + log + "'\n");
  stub(tree / "bin/dpkg-query", "echo \"dpkg-query $*\" >> '" + log + "'\nprintf 'install ok installed'\n");
  stub(tree / "build/release/qvsched", "echo \"qvsched $*\" >> '" + log + "'\n");
  const std::string path = (tree / "bin") + ":" + getenv("PATH");
  const Ran r = RunProgram({"/bin/bash", tree / "scripts/run.sh", "--headless"}, tree.path(), {{"PATH", path}});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string done = ReadFile(log);
  EXPECT_NE(done.find("cmake --build --preset release --target qvsched qvschedctl qvmonitor\n"), std::string::npos)
      << done;
  EXPECT_NE(done.find("qvsched --headless\n"), std::string::npos) << done;
  EXPECT_NE(done.find("dpkg-query -W -f=${Status} qt6-base-dev\n"), std::string::npos) << done;

  // The test command's packages hold the run command's and the tools only
  // the tests and the Windows build use.
  auto list = [](const char* purpose) {
    std::set<std::string> names;
    std::istringstream in(qv::testing::CommandOutput("bash '" QV_SOURCE_DIR "/scripts/setup.sh' " +
                                                     std::string(purpose) + " --list"));
    for (std::string name; std::getline(in, name);) names.insert(name);
    return names;
  };
  const std::set<std::string> run = list("run"), test = list("test");
  for (const char* tool : {"wine", "g++-mingw-w64-x86-64-posix", "nsis", "lintian", "clang", "xvfb", "imagemagick"}) {
    EXPECT_EQ(run.count(tool), 0u) << tool;
    EXPECT_EQ(test.count(tool), 1u) << tool;
    EXPECT_EQ(done.find(std::string(" ") + tool + "\n"), std::string::npos) << "run.sh asked about " << tool;
  }
  for (const std::string& name : run) EXPECT_EQ(test.count(name), 1u) << name;
}

}  // namespace
}  // namespace qv
#endif  // !_WIN32
