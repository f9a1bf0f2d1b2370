// What the scheduler says at its start and at a start of an event, where it
// used to run on without a word: a schedule file it cannot use or that
// other users may change, regional settings it cannot use, a MaxEventID
// below 0, a value the read cut, and what a document's opener said. Also
// what interrupted saves left, removed at the start.
#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include "platform/win32/win32_support.h"
#else
#include <sys/file.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
#include "win32/access_lists.h"
#include "win32/process_support.h"
#else
#include "posix/posix_support.h"
#endif
#include "scheduler_support.h"

namespace qv {
namespace {

using qv::testing::At;
using qv::testing::ReadFile;
using qv::testing::Scheduler;
using qv::testing::WriteFile;
namespace fs = std::filesystem;

std::vector<std::string> Texts(const qv::testing::ScriptedUi& ui) {
  std::vector<std::string> texts;
  for (const auto& box : ui.boxes) {
    EXPECT_EQ(box.title, "qvsched");
    EXPECT_EQ(box.icon, forms::MsgIcon::kExclamation);
    texts.push_back(box.text);
  }
  return texts;
}

TEST(SchedulerStart, SaysWhyTheScheduleFileCannotBeUsed) {
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
    std::string said;  // after "The schedule file "...""; "" for silence
  } cases[] = {
      {"missing: a first run", [](const std::string&) {}, ""},
      {"folder", [](const std::string& f) { fs::create_directory(f); }, " is a folder: no event is loaded."},
      {"2 GB", [](const std::string& f) { qv::testing::WriteSparseFile(f, qv::testing::kTwoGigabytes); },
       " is 2147483648 bytes, larger than the 64 MB such a file may hold (make it smaller or choose another "
       "file): no event is loaded."},
#ifndef _WIN32  // no FIFOs and no symbolic links for everyone there
      {"FIFO", [](const std::string& f) { mkfifo(f.c_str(), 0600); },
       " is not a regular file (a FIFO): no event is loaded."},
      {"loop of links",
       [](const std::string& f) {
         fs::create_symlink(f + ".2", f);
         fs::create_symlink(f, f + ".2");
       },
       " is a loop of symbolic links: no event is loaded."},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scheduler s;
    c.make(s.ini);
    // In a child: a start that blocks on the file must fail the test, not hang it.
    const std::string said = s.tp.dir / "said";
    const int status = qv::testing::ExitStatusWithin(std::chrono::seconds(5), [&] {
      s.Start();
      std::string texts;
      for (const std::string& t : Texts(s.ui)) texts += t + "\n";
      WriteFile(said, texts);
      return s.schedule.TableAllocated() || !s.errors.empty() ? 1 : 0;
    });
    EXPECT_EQ(status, 0) << "-1: blocked";
    EXPECT_EQ(ReadFile(said), c.said.empty() ? "" : "The schedule file \"" + s.ini + "\"" + c.said + "\n");
  }

#ifndef _WIN32  // permission bits
  Scheduler s;
  s.Write("[Globals]\r\nMaxEventID=1\r\n");
  chmod(s.ini.c_str(), 0);
  qv::testing::AsPlainUser user;
  if (const int fd = open(s.ini.c_str(), O_RDONLY); !user.active() || fd >= 0) {
    if (fd >= 0) close(fd);
    GTEST_SKIP() << "permission bits do not bind";
  }
  s.Start();
  EXPECT_EQ(Texts(s.ui),
            std::vector<std::string>{"The schedule file \"" + s.ini + "\" cannot be read: no event is loaded."});
#endif
}

// Windows keeps who may change a file in its access list, which the
// platform's check does not read.
#ifndef _WIN32
TEST(SchedulerStart, WarnsOfAScheduleOtherUsersMayChange) {
  const struct {
    const char* name;
    unsigned file_mode, folder_mode;
    std::string said;  // "{file}" and "{folder}" stand for the paths
  } cases[] = {
      {"private", 0644, 0755, ""},
      {"file open to everyone",
       0666, 0755,
       "Other users can change the schedule file \"{file}\" (mode 0666), and with it the commands "
       "it runs: chmod go-w \"{file}\""},
      {"folder open to the group", 0644, 0775,
       "Other users can replace the schedule file \"{file}\" through its folder \"{folder}\" (mode "
       "0775), and with it the commands it runs: chmod go-w \"{folder}\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scheduler s;
    s.Write("[Globals]\r\nMaxEventID=0\r\n");
    chmod(s.tp.dir.path().c_str(), 0755);
    // The group's write bit counts for a group that holds other users:
    // root gives the folder to nogroup; another user's own group is theirs.
    if (geteuid() == 0) {
      ASSERT_EQ(chown(s.program_dir.c_str(), static_cast<uid_t>(-1), 65534), 0);
    }
    chmod(s.ini.c_str(), c.file_mode);
    chmod(s.program_dir.c_str(), c.folder_mode);
    if (!c.said.empty() && s.platform.CheckFile(s.ini).open_to_others.empty())
      GTEST_SKIP() << "the temporary folder is closed to other users";
    s.Start();
    std::string said = c.said;
    for (auto [mark, path] : {std::pair{std::string("{file}"), s.ini}, {"{folder}", s.program_dir}})
      for (size_t at; (at = said.find(mark)) != std::string::npos;) said.replace(at, mark.size(), path);
    EXPECT_EQ(Texts(s.ui), said.empty() ? std::vector<std::string>{} : std::vector<std::string>{said});
  }
}
#endif

#ifdef _WIN32
TEST(SchedulerStart, WarnsOfAScheduleOtherUsersMayChangeByItsAccessList) {
  const struct {
    const char* name;
    bool open_file, open_folder;
    std::string said;  // "{file}" and "{folder}" stand for the paths
  } cases[] = {
      {"private", false, false, ""},
      {"file open to everyone", true, false,
       "Other users (Everyone) can change the schedule file \"{file}\", and with it the commands it "
       "runs: icacls \"{file}\" /inheritance:d /remove:g *S-1-1-0"},
      {"folder open to everyone", false, true,
       "Other users (Everyone) can replace the schedule file \"{file}\" through its folder \"{folder}\", "
       "and with it the commands it runs: icacls \"{folder}\" /inheritance:d /remove:g *S-1-1-0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scheduler s;
    s.Write("[Globals]\r\nMaxEventID=0\r\n");
    if ((c.open_file && !qv::testing::OpenToEveryone(s.ini)) ||
        (c.open_folder && !qv::testing::OpenToEveryone(s.program_dir)))
      GTEST_SKIP() << "this system does not keep an access list that was set";
    s.Start();
    std::string said = c.said;
    for (auto [mark, path] : {std::pair{std::string("{file}"), s.ini}, {"{folder}", s.program_dir}})
      for (size_t at; (at = said.find(mark)) != std::string::npos;) said.replace(at, mark.size(), path);
    EXPECT_EQ(Texts(s.ui), said.empty() ? std::vector<std::string>{} : std::vector<std::string>{said});
  }
}
#endif

// A live save keeps its temporary file locked (POSIX) or unshared (Windows)
// until its rename.
class HeldLikeALiveSave {
 public:
  explicit HeldLikeALiveSave(const std::string& path) {
#ifdef _WIN32
    handle_ = CreateFileW(platform::win32::WidePath(path).c_str(), GENERIC_READ, 0, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    held_ = handle_ != INVALID_HANDLE_VALUE;
#else
    fd_ = open(path.c_str(), O_RDONLY);
    held_ = flock(fd_, LOCK_EX) == 0;
#endif
  }
  ~HeldLikeALiveSave() {
#ifdef _WIN32
    CloseHandle(handle_);
#else
    close(fd_);
#endif
  }
  bool held() const { return held_; }

 private:
#ifdef _WIN32
  HANDLE handle_;
#else
  int fd_;
#endif
  bool held_;
};

TEST(SchedulerStart, RemovesTheTemporaryFilesNoLiveSaveHolds) {
  Scheduler s;
  s.Write("[Globals]\r\nMaxEventID=0\r\n");
  const std::string dir = s.program_dir;
  for (const char* name : {".qvsched.ini.a1B2c3", ".qvsched.ini.Held99", ".qvsched.ini.toolong7",
                           ".other.ini.a1B2c3", "qvsched.ini.a1B2c3"})
    WriteFile(dir + platform::kPathSeparator + name, "[Globals]\r\nMaxEventID=");
  HeldLikeALiveSave held(dir + platform::kPathSeparator + ".qvsched.ini.Held99");
  ASSERT_TRUE(held.held());
  s.Start();
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{".qvsched.ini.Held99", ".qvsched.ini.toolong7", ".other.ini.a1B2c3",
                                          "qvsched.ini.a1B2c3", "qvsched.ini"}));
}

TEST(SchedulerStart, NamesWhatLoadsNothingOrLessThanTheFileSays) {
  // MaxEventID below 0: the load finds nothing, which used to look like an empty schedule.
  {
    Scheduler s;
    s.Write("[Globals]\r\nMaxEventID=-1\r\n[EventList]\r\nEvent1=one\r\n");
    s.Start();
    EXPECT_EQ(Texts(s.ui), std::vector<std::string>{"Globals: MaxEventID \"-1\" is not a number from 0 to "
                                                    "32767: no event of " + s.ini + " is loaded."});
  }
  // Regional settings it cannot use: one warning for all of them.
  qv::testing::TestPlatform tp;
  WriteFile(tp.WinIni(), "[intl]\r\nsShortDate=zzz\r\nsTime=12\r\n");
  qv::testing::FakeClock clock(At(1998, 12, 7, 22, 30, 0));
  qv::testing::ScriptedUi ui;
  Services services(*tp.platform, clock, ui);
  ScheduleGlobal schedule(services);
  frmScheduleGrid grid(services, schedule, "");
  grid.RaiseLoad();
  EXPECT_EQ(grid.Caption(), "Quorvex Scheduler:  12/7/1998 10:30:00 PM");
  const std::string win_ini = tp.WinIni();
  EXPECT_EQ(Texts(ui),
            std::vector<std::string>{
                "Regional settings that cannot be used give way to their defaults:\n" + win_ini +
                " [intl] sShortDate \"zzz\" is not a date picture with a day, a month and a year; "
                "\"M/d/yyyy\" is used\n" +
                win_ini + " [intl] sTime \"12\" is not one to three characters without digits or "
                          "letters; \":\" is used"});
}

TEST(SchedulerStart, AnEventStartSaysWhatItsCommandLineAndItsOpenerDoNotShow) {
  Scheduler s;
  s.Write("[Globals]\r\nMaxEventID=1\r\n[EventList]\r\nEvent1=long\r\n[Event1]\r\nProgram=/bin/true\r\n"
          "CommandLine=" + std::string(200000, 'c') + "\r\nStartTime=10:30 PM\r\n");
  s.platform.opener_said = "xdg-open: no method available for opening 'report.qvdoc'\n";
  s.Start();
  EXPECT_TRUE(s.ui.boxes.empty());
  s.grid.TickTimer_Timer();
  ASSERT_EQ(s.platform.launches.size(), 1u);
  EXPECT_EQ(s.platform.launches[0].parameters, std::string(2045, 'c'));
  EXPECT_EQ(Texts(s.ui),
            (std::vector<std::string>{
                "Event1: CommandLine is longer than 2,045 characters: the program gets only the first 2,045",
                "Event1: the opener said: xdg-open: no method available for opening 'report.qvdoc'"}));
}

}  // namespace
}  // namespace qv
