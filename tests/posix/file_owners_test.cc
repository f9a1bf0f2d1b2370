// A schedule or an error log another user controls, as root meets them:
// that user's file, a folder of theirs on the way (the file's own or one
// above it), a link of theirs or one whose target lies in their folder.
// `qvschedctl check` and the scheduler's start refuse the schedule and name
// the owner and the fix; the log takes no record. Root acts for the
// scheduler; nobody (65534) is the other user, given files by chown.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "posix/posix_support.h"
#include "schedule/schedule_location.h"
#include "schedule/schedule_report.h"
#include "scheduler_support.h"

namespace qv {
namespace {

using qv::testing::ReadFile;
using qv::testing::WriteFile;
namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

std::string NobodyName() {
  const passwd* pw = getpwuid(kNobody);
  return pw ? pw->pw_name : "the user with id 65534";
}

void GiveToNobody(const std::string& path) { ASSERT_EQ(lchown(path.c_str(), kNobody, kNobody), 0) << path; }

// "{d}" stands for the test's folder, "{nobody}" for the other user's name.
std::string Filled(std::string text, const std::string& dir) {
  for (auto [mark, value] : {std::pair{std::string("{d}"), dir}, {"{nobody}", NobodyName()}})
    for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), value);
  return text;
}

class FileOwners : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "acting for another user needs root";
    chmod(tp.dir.path().c_str(), 0755);
    Reset();
  }
  // The scene every case starts from: a sticky folder open to everyone
  // ("tmp") and a folder of nobody's ("theirs"), both empty.
  void Reset() {
    for (const char* name : {"s.ini", "mine.ini", "tmp", "theirs"}) fs::remove_all(tp.dir / name);
    fs::create_directory(tp.dir / "tmp");
    chmod((tp.dir / "tmp").c_str(), 01777);
    fs::create_directory(tp.dir / "theirs");
    GiveToNobody(tp.dir / "theirs");
  }
  qv::testing::TestPlatform tp;
};

const char kSchedule[] = "[Globals]\r\nMaxEventID=0\r\n";

TEST_F(FileOwners, CheckAndTheStartRefuseAScheduleAnotherUserControls) {
  const struct {
    const char* name;
    std::function<void(const std::string& d)> make;
    std::string given;  // the schedule as named
    std::string said;   // "" when the schedule is accepted
  } cases[] = {
      {"ours", [](const std::string& d) { WriteFile(d + "/s.ini", kSchedule); }, "{d}/s.ini", ""},
      {"the file is another user's",
       [](const std::string& d) {
         WriteFile(d + "/s.ini", kSchedule);
         GiveToNobody(d + "/s.ini");
       },
       "{d}/s.ini",
       "The schedule file \"{d}/s.ini\" belongs to {nobody}, who can change the commands it runs as "
       "root: chown root \"{d}/s.ini\", or copy it to a folder of your own and use the copy"},
      {"ours in a sticky folder: nobody else may replace it",
       [](const std::string& d) { WriteFile(d + "/tmp/s.ini", kSchedule); }, "{d}/tmp/s.ini", ""},
      {"another user's in a sticky folder",
       [](const std::string& d) {
         WriteFile(d + "/tmp/s.ini", kSchedule);
         GiveToNobody(d + "/tmp/s.ini");
       },
       "{d}/tmp/s.ini",
       "The schedule file \"{d}/tmp/s.ini\" belongs to {nobody}, who can change the commands it runs "
       "as root: chown root \"{d}/tmp/s.ini\", or copy it to a folder of your own and use the copy"},
      {"ours in another user's folder",
       [](const std::string& d) { WriteFile(d + "/theirs/s.ini", kSchedule); }, "{d}/theirs/s.ini",
       "The schedule file \"{d}/theirs/s.ini\" lies in the folder \"{d}/theirs\" of {nobody}, who can "
       "replace it and with it the commands it runs as root: move it to a folder of your own"},
      {"ours in a private folder of ours inside theirs",
       [](const std::string& d) {
         fs::create_directory(d + "/theirs/mine");
         chmod((d + "/theirs/mine").c_str(), 0700);
         WriteFile(d + "/theirs/mine/s.ini", kSchedule);
       },
       "{d}/theirs/mine/s.ini",
       "The schedule file \"{d}/theirs/mine/s.ini\" lies in the folder \"{d}/theirs\" of {nobody}, "
       "who can replace it and with it the commands it runs as root: move it to a folder of your own"},
      {"our link to a file in another user's folder",
       [](const std::string& d) {
         WriteFile(d + "/theirs/s.ini", kSchedule);
         fs::create_symlink(d + "/theirs/s.ini", d + "/s.ini");
       },
       "{d}/s.ini",
       "The schedule file \"{d}/s.ini\" (a link to \"{d}/theirs/s.ini\") lies in the folder "
       "\"{d}/theirs\" of {nobody}, who can replace it and with it the commands it runs as root: move "
       "it to a folder of your own"},
      {"another user's link in a sticky folder to our file",
       [](const std::string& d) {
         WriteFile(d + "/mine.ini", kSchedule);
         fs::create_symlink(d + "/mine.ini", d + "/tmp/s.ini");
         GiveToNobody(d + "/tmp/s.ini");
       },
       "{d}/tmp/s.ini",
       "The schedule file \"{d}/tmp/s.ini\" is a symbolic link of {nobody}, who can point it at "
       "another file and with it choose the commands it runs as root: use a link or a file of your "
       "own"},
      {"not there yet, in another user's folder", [](const std::string&) {}, "{d}/theirs/new.ini",
       "The schedule file \"{d}/theirs/new.ini\" lies in the folder \"{d}/theirs\" of {nobody}, who "
       "can replace it and with it the commands it runs as root: move it to a folder of your own"},
  };
  const std::string d = tp.dir.path();
  const std::string cwd = tp.platform->CurrentDirectory();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    c.make(d);
    const std::string file = Filled(c.given, d);
    const std::string said = Filled(c.said, d);

    // check: a problem like any other, first of what it says.
    qv::testing::FakeClock clock(qv::testing::At(1998, 12, 7));
    qv::testing::ScriptedUi ui;
    Services services(*tp.platform, clock, ui);
    std::ostringstream out, err;
    const int status = RunScheduleCtl(services, {"--schedule", file, "check"}, "0", out, err);
    if (said.empty()) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(out.str(), "No problems found.\n");
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(out.str().substr(0, out.str().find('\n')), said);
    }

    // The start: the choice of the schedule fails with the same words...
    EXPECT_EQ(ChooseSchedule(*tp.platform, file).error, said);
    tp.platform->ChangeDirectory(cwd);
    if (said.empty()) continue;
    // ...and the scheduler itself says them and ends, before any event.
    const std::string stderr_file = tp.dir / "stderr.txt";
    const int started = qv::testing::ExitStatusWithin(std::chrono::seconds(10), [&] {
      std::freopen(stderr_file.c_str(), "w", stderr);
      std::freopen("/dev/null", "w", stdout);
      setenv("WINDIR", (tp.dir / "windows").c_str(), 1);
      execl(QVSCHED_PATH, QVSCHED_PATH, "--headless", "--schedule", file.c_str(), static_cast<char*>(nullptr));
      return 127;
    });
    EXPECT_EQ(started, 1);
    EXPECT_EQ(ReadFile(stderr_file), "qvsched: " + said + "\n");
  }
}

// The log takes our records, with root's rights: a link in its place (one
// another user planted in a sticky folder, aimed at a file of root's), or
// a file of another user's, even one open to everyone, takes none.
TEST_F(FileOwners, TheLogIsAppendedOnlyWhenItIsOursOrRoots) {
  const std::string d = tp.dir.path();
  const std::string secret = d + "/secret";
  const struct {
    const char* name;
    std::function<void()> make;
    std::string log;
    int error;
  } cases[] = {
      {"ours", [&] { WriteFile(d + "/ours.log", "old\n"); }, d + "/ours.log", 0},
      {"made new", [] {}, d + "/tmp/new.log", 0},
      {"another user's link in a sticky folder",
       [&] {
         fs::create_symlink(secret, d + "/tmp/err.log");
         GiveToNobody(d + "/tmp/err.log");
       },
       d + "/tmp/err.log", kErrPermissionDenied},
      {"our own link", [&] { fs::create_symlink(secret, d + "/link.log"); }, d + "/link.log",
       kErrPermissionDenied},
      {"another user's file open to everyone",
       [&] {
         WriteFile(d + "/tmp/theirs.log", "old\n");
         GiveToNobody(d + "/tmp/theirs.log");
         chmod((d + "/tmp/theirs.log").c_str(), 0666);
       },
       d + "/tmp/theirs.log", kErrPermissionDenied},
  };
  WriteFile(secret, "root's\n");
  chmod(secret.c_str(), 0600);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    c.make();
    const std::string before = fs::is_symlink(c.log) ? "" : ReadFile(c.log);
    EXPECT_EQ(tp.platform->AppendToFile(c.log, "record\n"), c.error);
    if (c.error == 0) {
      EXPECT_EQ(ReadFile(c.log), before + "record\n");
    } else if (!fs::is_symlink(c.log)) {
      EXPECT_EQ(ReadFile(c.log), before);
    }
    EXPECT_EQ(ReadFile(secret), "root's\n");
  }
}

}  // namespace
}  // namespace qv
