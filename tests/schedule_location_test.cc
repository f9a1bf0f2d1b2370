// Where the schedule lives: beside a program whose folder takes new files,
// in the user's configuration folder otherwise; --schedule chooses
// explicitly; the scheduler and qvschedctl always agree. And the autostart
// entry that qvsched --autostart writes and removes.
#include "schedule/schedule_location.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "posix/posix_support.h"
#include "platform/posix/autostart.h"
#include "schedule/schedule_report.h"
#include "scheduler_support.h"

namespace qv {
namespace {

using qv::testing::AsPlainUser;
using qv::testing::EnvironmentGuard;
using qv::testing::ReadFile;
using qv::testing::TempDir;
using qv::testing::WriteFile;
namespace fs = std::filesystem;
using platform::posix::AutostartEntry;
using platform::posix::DesktopExecArgument;

// A program at a path of the test's choosing.
class ProgramAt : public platform::ForwardingPlatform {
 public:
  ProgramAt(platform::Platform& inner, std::string path) : ForwardingPlatform(inner), path_(std::move(path)) {}
  std::string ProgramPath() override { return path_; }

 private:
  std::string path_;
};

// Whether permission bits bind this process (they do not for root with its
// capabilities); `folder` must be read-only.
bool PermissionsBind(const std::string& folder) {
  return mkdir((folder + "/probe").c_str(), 0700) != 0;
}

// A schedule of one event, due daily at 10:30 PM.
constexpr char kDailySchedule[] =
    "[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=e\r\n"
    "[Event1]\r\nProgram=/bin/true\r\nFrequency=DAILY\r\nStartTime=10:30 PM\r\nLastRun=0\r\n";

TEST(ScheduleLocation, TheDefaultFileAndWhoAgreesOnIt) {
  enum Program { kWritable, kReadOnly, kInstalled };
  const struct {
    const char* name;
    Program program;
    std::optional<std::string> xdg;  // XDG_CONFIG_HOME; "{t}" is the test's folder
    std::string expected;            // "{t}" as above
    // The program's folder holds a schedule of this name that its user may
    // read but not write, as another user's copy is; "" none.
    std::string beside = "";
    bool used = false;  // the scheduler and qvschedctl read that schedule
  } cases[] = {
      {"a writable program folder keeps it beside the program", kWritable, "{t}/xdg",
       "{t}/program/qvsched.ini"},
      {"a read-only program folder that holds no schedule puts it in XDG_CONFIG_HOME", kReadOnly, "{t}/xdg",
       "{t}/xdg/quorvex/qvsched.ini"},
      {"a read-only program folder that holds a schedule keeps it", kReadOnly, "{t}/xdg",
       "{t}/program/qvsched.ini", "qvsched.ini", true},
      {"a schedule of another name is not the scheduler's", kReadOnly, "{t}/xdg",
       "{t}/xdg/quorvex/qvsched.ini", "other.ini"},
      {"without XDG_CONFIG_HOME, in ~/.config", kReadOnly, std::nullopt,
       "{t}/home/.config/quorvex/qvsched.ini"},
      {"a relative XDG_CONFIG_HOME is ignored", kReadOnly, "xdg", "{t}/home/.config/quorvex/qvsched.ini"},
      {"the installed program's folder counts as read-only, also for root", kInstalled, "{t}/xdg",
       "{t}/xdg/quorvex/qvsched.ini"},
  };
  {
    TempDir probe;
    chmod(probe.path().c_str(), 0555);
    AsPlainUser user;
    if (!user.active() || !PermissionsBind(probe.path())) GTEST_SKIP() << "permission bits do not bind";
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qv::testing::TestPlatform tp;
    auto fill = [&](std::string text) {
      for (size_t at; (at = text.find("{t}")) != std::string::npos;) text.replace(at, 3, tp.dir.path());
      return text;
    };
    EnvironmentGuard env;
    env.Set("HOME", tp.dir / "home");
    env.Set("XDG_CONFIG_HOME", c.xdg ? std::optional(fill(*c.xdg)) : std::nullopt);
    const std::string program = c.program == kInstalled
                                    ? std::string(InstalledProgramFolder()) + "/qvsched"
                                    : tp.dir / "program/qvsched";
    ProgramAt at(*tp.platform, program);
    if (!c.beside.empty()) {
      WriteFile(tp.dir / ("program/" + c.beside), kDailySchedule);
      chmod((tp.dir / ("program/" + c.beside)).c_str(), 0444);
    }
    if (c.program == kReadOnly) chmod((tp.dir / "program").c_str(), 0555);
    AsPlainUser user;
    const std::string expected = fill(c.expected);
    EXPECT_EQ(DefaultScheduleFile(at), expected);

    // The scheduler takes it when nothing chose another file...
    qv::testing::FakeClock clock(qv::testing::At(1998, 12, 7));
    qv::testing::ScriptedUi ui;
    Services services(at, clock, ui);
    ScheduleGlobal schedule(services);
    frmScheduleGrid grid(services, schedule, "");
    grid.RaiseLoad();
    EXPECT_EQ(schedule.ScheduleFile, expected);
    // ...and qvschedctl reads it.
    std::ostringstream out, err;
    if (c.used) {
      EXPECT_EQ(schedule.EventCount(), 1);
      EXPECT_EQ(RunScheduleCtl(services, {"list"}, "0", out, err), 0);
      EXPECT_NE(out.str().find("\n1      DAILY      10:30:00 PM"), std::string::npos) << out.str();
    } else {
      EXPECT_EQ(RunScheduleCtl(services, {"check"}, "0", out, err), 1);
      EXPECT_EQ(out.str(), "The schedule file \"" + expected + "\" does not exist.\n");
    }
  }
}

// The schedule beside a program in a folder that takes no new files is read
// and its events start; each start then fails to record itself, as any
// schedule its user cannot write does: one error (70) per start, and the
// start's time is kept in memory so it does not run again at once.
TEST(ScheduleLocation, AScheduleBesideAReadOnlyProgramRunsAndReportsEachUnrecordedStart) {
  qv::testing::Scheduler s;
  s.Write(kDailySchedule);
  chmod(s.ini.c_str(), 0444);
  chmod(s.program_dir.c_str(), 0555);
  struct Restore {
    std::string folder;
    ~Restore() { chmod(folder.c_str(), 0755); }
  } restore{s.program_dir};
  AsPlainUser user;
  if (!user.active() || !PermissionsBind(s.program_dir)) GTEST_SKIP() << "permission bits do not bind";
  EXPECT_EQ(DefaultScheduleFile(s.platform), s.ini);
  s.clock.Set(qv::testing::At(1998, 12, 7, 22, 30, 1));
  s.Start();
  ASSERT_EQ(s.schedule.EventCount(), 1);
  for (int day = 1; day <= 2; ++day) {
    SCOPED_TRACE(day);
    s.grid.TickTimer.Fire();
    s.grid.TickTimer.Fire();  // the same moment again: the start is not repeated
    EXPECT_EQ(s.platform.launches.size(), static_cast<size_t>(day));
    ASSERT_EQ(s.errors.size(), static_cast<size_t>(day));
    EXPECT_EQ(s.errors.back().number, kErrPermissionDenied);
    s.clock.Set(qv::testing::At(1998, 12, 8, 22, 30, 1));
  }
  EXPECT_EQ(ReadFile(s.ini), kDailySchedule);
}

TEST(ScheduleLocation, TheSchedulerChoosesOnceAtStart) {
  TempDir dir;
  EnvironmentGuard env;
  env.Set("XDG_CONFIG_HOME", dir / "xdg");
  fs::create_directories(dir / "program");
  fs::create_directories(dir / "elsewhere");
  chmod((dir / "program").c_str(), 0555);
  auto system = platform::MakeSystemPlatform();
  const std::string cwd = system->CurrentDirectory();
  struct Restore {
    platform::Platform& p;
    std::string cwd;
    ~Restore() { p.ChangeDirectory(cwd); }
  } restore{*system, cwd};
  ProgramAt at(*system, dir / "program/qvsched");

  const struct {
    const char* name;
    std::optional<std::string> given;  // --schedule
    std::string file;                  // the choice; "" when it fails
    std::string error;                 // what the failure says
  } cases[] = {
      {"the default is made in a private folder", std::nullopt, dir / "xdg/quorvex/qvsched.ini", ""},
      {"a relative --schedule is taken from the current directory", "../../elsewhere/rel.ini",
       dir / "xdg/quorvex/../../elsewhere/rel.ini", ""},
      {"--schedule wins", dir / "elsewhere/mine.ini", dir / "elsewhere/mine.ini", ""},
      {"a named folder is never made", dir / "missing/x.ini", "",
       "cannot use the folder " + (dir / "missing") + " of the schedule: Path not found"},
  };
  AsPlainUser user;
  if (!user.active() || !PermissionsBind(dir / "program")) GTEST_SKIP() << "permission bits do not bind";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScheduleChoice choice = ChooseSchedule(at, c.given);
    EXPECT_EQ(choice.error, c.error);
    if (!c.error.empty()) continue;
    EXPECT_EQ(choice.file, c.file);
    // Relative paths in the schedule are found from its folder from now on.
    EXPECT_EQ(fs::canonical(system->CurrentDirectory()), fs::canonical(ScheduleFolderOf(c.file)));
  }
  struct stat st {};
  ASSERT_EQ(stat((dir / "xdg/quorvex").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((dir / "xdg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(ScheduleLocation, StartedProgramsAndTheEditorUseTheSchedulesFolder) {
  qv::testing::Scheduler s;
  const std::string folder = s.tp.dir / "config";
  fs::create_directories(folder);
  s.schedule.ScheduleFile = folder + "/qvsched.ini";
  WriteFile(s.schedule.ScheduleFile,
            "[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=e\r\n"
            "[Event1]\r\nProgram=/bin/true\r\nFrequency=DAILY\r\nStartTime=10:30 PM\r\nLastRun=0\r\n");
  s.Start();
  EXPECT_EQ(s.schedule.ScheduleFile, folder + "/qvsched.ini");  // the choice made before the load stays
  s.grid.RunEvent(s.schedule.Event(1));
  ASSERT_EQ(s.platform.launches.size(), 1u);
  EXPECT_EQ(s.platform.launches[0].directory, folder);

  const struct {
    std::string file;
    std::string folder;
  } folders[] = {{"/a/b/qvsched.ini", "/a/b"}, {"//qvsched.ini", "/"}, {"/x.ini", "/"}, {"x.ini", "."}};
  for (const auto& f : folders) EXPECT_EQ(ScheduleFolderOf(f.file), f.folder) << f.file;
}

struct ShellRun {
  int status;
  std::string out, err;
};

// Runs `command` through the shell with its output in `dir`.
ShellRun Shell(const TempDir& dir, const std::string& command) {
  const std::string out = dir / "stdout", err = dir / "stderr";
  const int raw = std::system((command + " >'" + out + "' 2>'" + err + "'").c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
}

std::string LastLine(const std::string& text) {
  const size_t end = text.find_last_not_of('\n');
  const size_t start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

TEST(ScheduleLocation, BothBuiltProgramsNameTheSameFile) {
  TempDir dir;
  fs::create_directories(dir / "program");
  fs::copy_file(QVSCHED_PATH, dir / "program/qvsched");
  fs::copy_file(QVSCHEDCTL_PATH, dir / "program/qvschedctl");
  const std::string env = "cd '" + dir.path() + "' && XDG_CONFIG_HOME='" + (dir / "xdg") + "' ";

  ShellRun r = Shell(dir, env + "program/qvsched --help");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(LastLine(r.out), "Schedule file: " + (dir / "program/qvsched.ini"));
  r = Shell(dir, env + "program/qvschedctl --help");
  EXPECT_EQ(LastLine(r.out), "Default schedule file: " + (dir / "program/qvsched.ini"));
  r = Shell(dir, env + "program/qvsched --help --schedule=mine.ini");
  EXPECT_EQ(LastLine(r.out), "Schedule file: " + (dir / "mine.ini"));

  r = Shell(dir, env + "program/qvsched --headless --schedule missing/x.ini");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "qvsched: cannot use the folder " + (dir / "missing") + " of the schedule: Path not found\n");
  r = Shell(dir, env + "program/qvsched --schedule");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "qvsched: --schedule needs a file\nTry 'qvsched --help' for more information.\n");
}

TEST(Autostart, ExecArgumentsAreQuotedAndEscaped) {
  const struct {
    const char* arg;
    const char* exec;  // as the Exec value holds it
  } cases[] = {
      {"/usr/bin/qvsched", "/usr/bin/qvsched"},
      {"/home/a b/s.ini", "\"/home/a b/s.ini\""},
      {"/tmp/100%.ini", "/tmp/100%%.ini"},
      {"/tmp/$HOME \"q\"`", "\"/tmp/\\\\$HOME \\\\\"q\\\\\"\\\\`\""},
      {"/tmp/back\\slash", "\"/tmp/back\\\\\\\\slash\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(DesktopExecArgument(c.arg), c.exec) << c.arg;
}

TEST(Autostart, OnWritesTheEntryAndOffRemovesIt) {
  TempDir dir;
  const std::string qvsched = fs::canonical(QVSCHED_PATH);
  const bool validator = std::system("command -v desktop-file-validate >/dev/null 2>&1") == 0;
  const struct {
    const char* name;
    const char* xdg;  // XDG_CONFIG_HOME under the test's folder; "" unset (HOME is {t}/home)
    const char* args;
    int status;
    std::string out;                 // "{file}" is the entry's path
    std::optional<std::string> entry;  // what the file holds afterwards; nothing: no file
    std::string err = "";            // the first line on standard error, if any
  } cases[] = {
      {"on", "xdg", "--autostart on", 0, "Autostart is on: {file} starts " + qvsched + " when you log in.\n",
       AutostartEntry(qvsched, std::nullopt)},
      {"on again", "xdg", "--autostart=on", 0,
       "Autostart is on: {file} starts " + qvsched + " when you log in.\n", AutostartEntry(qvsched, std::nullopt)},
      {"off", "xdg", "--autostart off", 0, "Autostart is off: removed {file}.\n", std::nullopt},
      {"off again", "xdg", "--autostart off", 0, "Autostart was already off: there is no {file}.\n", std::nullopt},
      {"with a schedule, in ~/.config", "", "--schedule 'my sched.ini' --autostart on", 0,
       "Autostart is on: {file} starts " + qvsched + " on " + (dir / "my sched.ini") + " when you log in.\n",
       AutostartEntry(qvsched, dir / "my sched.ini")},
      {"neither on nor off", "", "--autostart maybe", 2, "", AutostartEntry(qvsched, dir / "my sched.ini"),
       "qvsched: --autostart takes on or off"},
      // A file where the autostart folder goes.
      {"cannot be written", "blocked", "--autostart on", 1, "", std::nullopt,
       "qvsched: cannot write {file}: Path not found"},
  };
  fs::create_directories(dir / "blocked");
  WriteFile(dir / "blocked/autostart", "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file =
        *c.xdg ? dir / (std::string(c.xdg) + "/autostart/qvsched.desktop") : dir / "home/.config/autostart/qvsched.desktop";
    const std::string xdg = *c.xdg ? "XDG_CONFIG_HOME='" + (dir / c.xdg) + "'" : "-u XDG_CONFIG_HOME";
    const ShellRun r = Shell(dir, "cd '" + dir.path() + "' && env " + xdg + " HOME='" + (dir / "home") + "' '" +
                                 qvsched + "' " + c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    std::string out = c.out, err = c.err;
    for (std::string* text : {&out, &err})
      if (size_t at = text->find("{file}"); at != std::string::npos) text->replace(at, 6, file);
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), err);
    EXPECT_EQ(fs::exists(file), c.entry.has_value());
    if (!c.entry || !fs::exists(file)) continue;
    EXPECT_EQ(ReadFile(file), *c.entry);
    // It holds a command: the user's alone.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    if (validator) {
      const ShellRun v = Shell(dir, "desktop-file-validate '" + file + "'");
      EXPECT_EQ(v.status, 0) << v.out << v.err;
    }
  }
}

}  // namespace
}  // namespace qv
