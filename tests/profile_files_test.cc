// The profile functions of the platform layer on the real file system.
#include <fcntl.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <csignal>
#include <random>
#include <thread>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "runtime/errors.h"
#ifdef _WIN32
#include "win32/process_support.h"
#else
#include "posix/posix_support.h"
#endif
#include "test_support.h"

namespace qv::platform {
namespace {

using qv::testing::ReadFile;
using qv::testing::TempDir;
using qv::testing::WriteFile;

// Each test gets a fresh temporary folder and a system platform, and its profile is qvsched.ini in
// that folder.
class ProfileFilesTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::unique_ptr<Platform> platform = MakeSystemPlatform();
  std::string file = dir / "qvsched.ini";

  // The default size of 2046 allows results of up to 2045 characters, since a result is cut to the
  // size less one.
  std::string Get(const Text& section, const Text& key, const Text& def = "dflt", size_t size = 2046) {
    return platform->GetPrivateProfileString(section, key, def, size, file);
  }
  int Set(const Text& section, const Text& key, const Text& value) {
    return platform->WritePrivateProfileString(section, key, value, file);
  }
};

TEST_F(ProfileFilesTest, MissingFileSectionOrKeyGiveTheDefault) {
  EXPECT_EQ(Get("S", "k"), "dflt");
  WriteFile(file, "[S]\r\nk=\r\nj=v\r\n");
  EXPECT_EQ(Get("T", "k"), "dflt");
  EXPECT_EQ(Get("S", "x"), "dflt");
  EXPECT_EQ(Get("S", "k"), "");  // present and empty: not the default
  // The default is trimmed only at its end. With leading blanks its quotes do not enclose the
  // whole and stay; without them the trailing blanks go and the pair of quotes is dropped.
  EXPECT_EQ(Get("S", "x", "  \"q\"  "), "  \"q\"");
  EXPECT_EQ(Get("S", "x", "\"q\"  "), "q");
  // An absent default reads as the empty string.
  EXPECT_EQ(Get("S", "x", Text::Absent()), "");
}

TEST_F(ProfileFilesTest, ResultIsCutToTheBufferLessOne) {
  WriteFile(file, "[S]\nk=" + std::string(3000, 'a') + "b\n");
  // The 3001-character value is cut to 2045, so the b at its end never shows.
  EXPECT_EQ(Get("S", "k"), std::string(2045, 'a'));
  // A size of one leaves room for nothing but the terminator.
  EXPECT_EQ(Get("S", "k", "", 1), "");
  EXPECT_EQ(Get("S", "k", "", 0), "");
  // The default is cut the same way: size 3 keeps "ab".
  EXPECT_EQ(Get("S", "x", "abcdef", 3), "ab");
}

TEST_F(ProfileFilesTest, ListsSectionsAndKeysWhenNamesAreAbsent) {
  WriteFile(file, "[A]\na=1\nb=2\n[B]\n");
  // Each name is followed by a NUL; the length 4 keeps the NULs in the expected string.
  EXPECT_EQ(Get(Text::Absent(), Text::Absent()), std::string("A\0B\0", 4));
  EXPECT_EQ(Get("a", Text::Absent()), std::string("a\0b\0", 4));
}

TEST_F(ProfileFilesTest, WritesCreateReplaceAndDelete) {
  EXPECT_EQ(Set("Globals", "MaxEventID", "1"), 0);
  // A new file is written with CR LF line ends.
  EXPECT_EQ(ReadFile(file), "[Globals]\r\nMaxEventID=1\r\n");
  EXPECT_EQ(Set("Event1", "Program", "/opt/qv/qv.exe"), 0);
  // Names match regardless of case, and the file keeps the case it already has.
  EXPECT_EQ(Set("globals", "maxeventid", "2"), 0);
  // An empty value keeps the key, and it reads as "" rather than as the default.
  EXPECT_EQ(Set("Event1", "LineItem", ""), 0);
  EXPECT_EQ(ReadFile(file),
            "[Globals]\r\nMaxEventID=2\r\n[Event1]\r\nProgram=/opt/qv/qv.exe\r\nLineItem=\r\n");
  EXPECT_EQ(Get("Event1", "LineItem"), "");
  EXPECT_EQ(Set("Event1", "Program", Text::Absent()), 0);  // absent value: the key goes
  EXPECT_EQ(Get("Event1", "Program"), "dflt");
  EXPECT_EQ(Set("Event1", Text::Absent(), Text::Absent()), 0);  // absent key: the section goes
  EXPECT_EQ(ReadFile(file), "[Globals]\r\nMaxEventID=2\r\n");
}

TEST_F(ProfileFilesTest, DeletingWhatDoesNotExistCreatesNoFile) {
  EXPECT_EQ(Set("S", "k", Text::Absent()), 0);
  EXPECT_EQ(Set("S", Text::Absent(), Text::Absent()), 0);
  EXPECT_FALSE(std::filesystem::exists(file));
}

// Fifty writes, each read back at once: a read that returned an earlier value fails at that
// iteration.
TEST_F(ProfileFilesTest, EveryWriteIsSeenByTheNextRead) {
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(Set("S", "k", std::to_string(i)), 0);
    ASSERT_EQ(Get("S", "k"), std::to_string(i));
  }
}

TEST_F(ProfileFilesTest, ChangesByOthersAreSeen) {
  WriteFile(file, "[S]\nk=1\n");
  EXPECT_EQ(Get("S", "k"), "1");
  // The content changes while the size stays the same, so the size alone could not show this
  // change.
  WriteFile(file, "[S]\nk=2\n");  // in place, same size
  EXPECT_EQ(Get("S", "k"), "2");
  std::string other = dir / "other.ini";
  WriteFile(other, "[S]\nk=3\n");
  std::filesystem::rename(other, file);  // replaced, as editors save
  EXPECT_EQ(Get("S", "k"), "3");
  // Once the file is removed the default comes back; once it is written again the new value reads.
  std::filesystem::remove(file);
  EXPECT_EQ(Get("S", "k"), "dflt");
  WriteFile(file, "[S]\nk=4\n");
  EXPECT_EQ(Get("S", "k"), "4");
}

TEST_F(ProfileFilesTest, AHeldFileReadsAsOneVersionUntilTheHoldEnds) {
  WriteFile(file, "[S]\nk=1\nj=1\n");
  {
    // The hold lasts until the closing brace below ends its scope.
    ProfileHold hold(*platform, file);
    EXPECT_EQ(Get("S", "k"), "1");
    WriteFile(file, "[S]\nk=22\nj=22\n");  // changed by another program mid-load
    // j still reads 1, from the version the hold saw first.
    EXPECT_EQ(Get("S", "j"), "1");
    // A write still compares with the disk, and its result is read at once.
    ASSERT_EQ(Set("S", "k", "3"), 0);
    // The write started from the disk's content, so j shows the other program's 22, and the result
    // is read without waiting for the hold to end.
    EXPECT_EQ(Get("S", "j"), "22");
    EXPECT_EQ(Get("S", "k"), "3");
    WriteFile(file, "[S]\nk=4\nj=4\n");
    // Still 3 under the hold, though the disk now says 4.
    EXPECT_EQ(Get("S", "k"), "3");
  }
  // With the hold gone, the read compares with the disk again.
  EXPECT_EQ(Get("S", "k"), "4");
}

TEST_F(ProfileFilesTest, FileNamesMatchWithoutRegardToCase) {
  WriteFile(dir / "QuorVx.INI", "[Application]\nPath=/opt/qv\n");
  EXPECT_EQ(platform->GetPrivateProfileString("Application", "Path", "", 128, dir / "quorvx.ini"),
            "/opt/qv");
  EXPECT_EQ(platform->WritePrivateProfileString("Application", "Path", "/srv/qv", dir / "quorvx.ini"), 0);
  // The write goes into the existing file, keeping its LF line ends.
  EXPECT_EQ(ReadFile(dir / "QuorVx.INI"), "[Application]\nPath=/srv/qv\n");
  // One file, under the name it had.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  // One entry in the folder: no second file was made under the lower-case name.
  EXPECT_EQ(names, std::vector<std::string>{"QuorVx.INI"});
}

TEST_F(ProfileFilesTest, OddFilesReadAsTheRulesSay) {
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF[S]\r\nk=v\r\n"},
      {"CR line ends", "[S]\rk=v\r"},
      {"LF line ends", "[S]\nk=v"},
      {"NUL after the value", std::string("[S]\nk=v\0junk\n", 13)},
      {"duplicate sections and keys", "[S]\nk=v\nk=w\n[S]\nk=x\n"},
      {"lines without =", "garbage\n[S]\nnot a key\nk=v\n"},
      {"10 MB line before", "[T]\nlong=" + std::string(10 << 20, 'x') + "\n[S]\nk=v\n"},
  };
  // Each case is read, written and read again, so a save must keep every layout in a form that
  // still reads k.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(file, c.content);
    EXPECT_EQ(Get("S", "k"), "v");
    EXPECT_EQ(Set("S", "j", "w"), 0);
    EXPECT_EQ(Get("S", "j"), "w");
    EXPECT_EQ(Get("S", "k"), "v");
  }
}

TEST_F(ProfileFilesTest, RefusedWritesLeaveTheFileWhole) {
  WriteFile(file, "[S]\nk=v\n");
  // A line break in a value, an = in a key and a CR in a section name are each refused before the
  // file is touched.
  EXPECT_EQ(Set("S", "k", "a\nProgram=other"), kErrInvalidCall);
  EXPECT_EQ(Set("S", "a=b", "v"), kErrInvalidCall);
  EXPECT_EQ(Set("S\r", "k", "v"), kErrInvalidCall);
  EXPECT_EQ(ReadFile(file), "[S]\nk=v\n");

  // A file without write bits is refused, and its content is left as it was.
  chmod(file.c_str(), 0444);
  EXPECT_EQ(Set("S", "k", "w"), kErrPermissionDenied);
  EXPECT_EQ(ReadFile(file), "[S]\nk=v\n");

  std::filesystem::create_directory(dir / "folder.ini");
  // A folder named like a profile is no file: a write is refused, and a read gives the default.
  EXPECT_EQ(platform->WritePrivateProfileString("S", "k", "v", dir / "folder.ini"), kErrPathFileAccess);
  EXPECT_EQ(platform->GetPrivateProfileString("S", "k", "d", 10, dir / "folder.ini"), "d");
  // A missing parent folder gives a different error from an unusable file.
  EXPECT_EQ(platform->WritePrivateProfileString("S", "k", "v", dir / "missing/x.ini"), kErrPathNotFound);
}

// What follows is about POSIX files: size limits, permission bits and the
// umask, FIFOs, symbolic and hard links, flock. Windows has its own
// differential suite (tests/win32/profile_differential_test.cc).
#ifndef _WIN32
using qv::testing::AsPlainUser;

TEST_F(ProfileFilesTest, AFullDiskLeavesTheOldFileWhole) {
  std::string before = "[S]\nk=" + std::string(4000, 'v') + "\n";
  WriteFile(file, before);
  EXPECT_EQ(Get("S", "k").size(), 2045u);
  // Writing beyond the file size limit fails as a full disk would.
  struct rlimit old_limit;
  // The old limit is kept so it can be restored; the new soft limit of 1024 bytes keeps the hard
  // one.
  getrlimit(RLIMIT_FSIZE, &old_limit);
  // SIGXFSZ is ignored so a write beyond the limit fails with an error instead of ending the
  // process.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = {1024, old_limit.rlim_max};
  setrlimit(RLIMIT_FSIZE, &small);
  // The file is about 4000 bytes, more than the 1024 allowed, so any save of it goes beyond the
  // limit.
  int error = Set("S", "j", "w");
  // Limit and handler are restored before any check, so the checks and the tests after them run
  // without the small limit.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(error, kErrDiskFull);
  EXPECT_EQ(ReadFile(file), before);
  EXPECT_EQ(Get("S", "j"), "dflt");
  // Every entry must be the profile itself; a temporary file from the failed save would show up
  // here.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename(), "qvsched.ini") << "temporary file left behind";
}

TEST_F(ProfileFilesTest, KeepsTheFilesMode) {
  WriteFile(file, "[S]\nk=v\n");
  chmod(file.c_str(), 0640);
  EXPECT_EQ(Set("S", "k", "w"), 0);
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // The save may put a new file in place of the old one, yet the old mode must remain.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(ProfileFilesTest, OnlyRegularFilesAreReadOrWritten) {
  // A FIFO nobody writes: opening it to read, or to write, would wait for ever.
  const std::string fifo = dir / "fifo.ini";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder.log");
  // The steps run under ExitStatusWithin with a five-second limit; the message below reads -1 as
  // blocked and any other non-zero value as the step that failed.
  const int status = qv::testing::ExitStatusWithin(std::chrono::seconds(5), [&] {
    auto p = MakeSystemPlatform();
    if (p->GetPrivateProfileString("S", "k", "d", 10, fifo) != "d") return 10;
    if (p->WritePrivateProfileString("S", "k", "v", fifo) != kErrPathFileAccess) return 11;
    if (p->AppendToFile(fifo, "record\n") != kErrPathFileAccess) return 12;
    if (p->AppendToFile(dir / "folder.log", "record\n") != kErrPathFileAccess) return 13;
    if (p->AppendToFile(dir / "missing/errors.log", "record\n") != kErrPathNotFound) return 14;
    return 0;
  });
  EXPECT_EQ(status, 0) << "-1: blocked; otherwise the step that failed";
  struct stat st;
  // lstat examines the path itself, so a save that had put a regular file there would show.
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "replaced by a save";
}

TEST_F(ProfileFilesTest, CheckFileSaysWhyAFileCannotBeUsed) {
  WriteFile(file, "[S]\nk=v\n");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder");
  std::filesystem::create_symlink("loop2", dir / "loop1");
  std::filesystem::create_symlink("loop1", dir / "loop2");
  // A dangling link counts as a missing file, not as an error.
  std::filesystem::create_symlink("nowhere", dir / "dangling");
  const struct {
    std::string path;
    bool exists;
    std::string unusable;
    int error;
  } cases[] = {
      {file, true, "", 0},
      {dir / "missing", false, "", 0},
      {dir / "dangling", false, "", 0},
      {dir / "folder", true, "is a folder", kErrPathFileAccess},
      {dir / "fifo", true, "is not a regular file (a FIFO)", kErrPathFileAccess},
      {dir / "loop1", true, "is a loop of symbolic links", kErrPathFileAccess},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const FileCheck check = platform->CheckFile(c.path);
    EXPECT_EQ(check.exists, c.exists);
    EXPECT_EQ(check.unusable, c.unusable);
    EXPECT_EQ(check.error, c.error);
  }
  chmod(file.c_str(), 0);
  AsPlainUser user;
  // If the switch to a plain user did not happen, or the file still opens with mode 0, the bits do
  // not bind and the checks below could not hold.
  if (const int fd = open(file.c_str(), O_RDONLY); !user.active() || fd >= 0) {
    if (fd >= 0) close(fd);
    GTEST_SKIP() << "permission bits do not bind";
  }
  EXPECT_EQ(platform->CheckFile(file).unusable, "cannot be read");
  EXPECT_EQ(platform->CheckFile(file).error, kErrPermissionDenied);
}

TEST_F(ProfileFilesTest, FilesBeyondTheLimitAreRefusedFromTheirSizeAlone) {
#ifndef _WIN32
  struct rusage before;
  getrusage(RUSAGE_SELF, &before);
#endif
  // One byte over 64 MB, and two gigabytes; sparse files take no room on disk.
  for (const uintmax_t bytes : {uintmax_t{64} << 20 | 1, qv::testing::kTwoGigabytes}) {
    SCOPED_TRACE(bytes);
    qv::testing::WriteSparseFile(file, bytes);
    // A read gives nothing back, the same as for a missing file.
    EXPECT_EQ(Get(Text::Absent(), Text::Absent()), "") << "read as no file, not as [Globals]";
    EXPECT_EQ(Set("Globals", "MaxEventID", "1"), kErrPathFileAccess);
    EXPECT_EQ(std::filesystem::file_size(file), bytes) << "left as it was";
    const FileCheck check = platform->CheckFile(file);
    EXPECT_EQ(check.unusable, "is " + std::to_string(bytes) +
                                  " bytes, larger than the 64 MB such a file may hold (make it smaller "
                                  "or choose another file)");
    EXPECT_EQ(check.error, kErrPathFileAccess);
  }
#ifndef _WIN32
  struct rusage after;
  getrusage(RUSAGE_SELF, &after);
  // ru_maxrss is in kB, so the growth must stay under 32 MB; a file read into memory would exceed
  // that.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32 * 1024) << "kB: none of it was read";
#endif
}

TEST_F(ProfileFilesTest, NewFilesAreClosedToOthersWhateverTheUmask) {
  // With no umask, any bits closed on new files are closed by the platform itself.
  const mode_t old_mask = umask(0);
  const int written = Set("S", "k", "v");
  const int appended = platform->AppendToFile(dir / "errors.log", "record\n");
  WriteFile(dir / "open.ini", "[S]\nk=v\n");  // an existing file keeps what it has
  chmod((dir / "open.ini").c_str(), 0666);
  const int rewritten = platform->WritePrivateProfileString("S", "k", "w", dir / "open.ini");
  // Restored before the checks, which could otherwise leave the umask at zero for later tests.
  umask(old_mask);
  ASSERT_EQ(written, 0);
  ASSERT_EQ(appended, 0);
  ASSERT_EQ(rewritten, 0);
  for (const auto& [name, mode] : {std::pair{std::string("qvsched.ini"), 0644u}, {"errors.log", 0644u},
                                   {"open.ini", 0666u}}) {
    SCOPED_TRACE(name);
    struct stat st;
    ASSERT_EQ(stat((dir / name).c_str(), &st), 0);
    // New files get 0644 even with no umask; the existing 0666 file keeps its mode.
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
}

TEST_F(ProfileFilesTest, CheckFileTellsWhoElseMayChangeTheFile) {
  // Reachable by everyone: the folder open for search, as is every folder above it.
  chmod(dir.path().c_str(), 0755);
  struct stat tmp;
  // Every folder up to the root must let group and others search; otherwise nobody else could
  // reach the file, and the cases could not show what is open.
  for (std::string at = dir.path(); at != "/"; at = std::filesystem::path(at).parent_path().string())
    if (stat(at.c_str(), &tmp) != 0 || (tmp.st_mode & 011) != 011)
      GTEST_SKIP() << at << " is closed to others";
  const std::string sub = dir / "sub";
  // A group's write bit counts where the group holds other users than us:
  // root gives the file and its folder to nogroup (65534). Our own private
  // group (root's included) is us alone.
  const bool shared_group = geteuid() == 0;
  // Each case sets the modes of a file and its folder and names what CheckFile must report: the
  // first path through which another user could change the file, with that path's mode, or nothing
  // when a closed folder or a sticky bit keeps others out.
  const struct {
    const char* name;
    unsigned file_mode, folder_mode;
    std::string open;  // "" nobody else; else the path at fault
    unsigned open_mode;
    bool needs_shared_group;
  } cases[] = {
      {"private", 0644, 0755, "", 0, false},
      {"group may write the file", 0664, 0755, sub + "/s.ini", 0664, true},
      {"everyone may write the file", 0666, 0755, sub + "/s.ini", 0666, false},
      {"everyone may write the folder", 0644, 0777, sub, 0777, false},
      {"a sticky folder keeps our file ours", 0644, 01777, "", 0, false},
      {"a folder nobody else may enter", 0666, 0700, "", 0, false},
      {"a folder only the group may enter", 0646, 0750, "", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A group's write bit counts only where the group holds others, which this test can arrange
    // only as root.
    if (c.needs_shared_group && !shared_group) continue;
    std::filesystem::create_directory(sub);
    WriteFile(sub + "/s.ini", "[S]\nk=v\n");
    if (shared_group) {
      ASSERT_EQ(chown((sub + "/s.ini").c_str(), static_cast<uid_t>(-1), 65534), 0);
      ASSERT_EQ(chown(sub.c_str(), static_cast<uid_t>(-1), 65534), 0);
    }
    chmod((sub + "/s.ini").c_str(), c.file_mode);
    chmod(sub.c_str(), c.folder_mode);
    const FileCheck check = platform->CheckFile(sub + "/s.ini");
    EXPECT_EQ(check.open_to_others, c.open);
    EXPECT_EQ(static_cast<unsigned>(check.open_mode), c.open_mode);
    chmod(sub.c_str(), 0700);
    std::filesystem::remove_all(sub);
  }
}

// A save killed at any moment leaves the schedule as it was before the save
// or as the save made it, never anything between; the temporary file it was
// writing is left behind, and the next start removes it.
TEST_F(ProfileFilesTest, InterruptedSavesLeaveTheOldOrTheNewFileAndNoTemporary) {
  // A large schedule: a save takes long enough to be cut at every stage.
  std::string body;
  // Three thousand sections make each save large enough to be cut at any stage.
  for (int n = 1; n <= 3000; ++n)
    body += "[Event" + std::to_string(n) + "]\r\nProgram=/opt/qv/qv.exe\r\nCommandLine=START(M" +
            std::to_string(n) + ".MIS) CLOSE\r\nStartTime=10:30 PM\r\n";
  // The only contents allowed: version k differs from version 0 only in its Saved line.
  auto version = [&](long k) { return "[Globals]\r\nSaved=" + std::to_string(k) + "\r\n" + body; };
  WriteFile(file, version(0));
  // A fixed seed repeats the same kill times from run to run.
  std::mt19937 random(20240601);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(12);
  long last = 0;
  int kills = 0;
  // At most 300 kills, and no more than twelve seconds.
  for (; kills < 300 && std::chrono::steady_clock::now() < until; ++kills) {
    const pid_t child = fork();
    if (child == 0) {
      // Saves versions last+1, last+2, ... until killed.
      auto p = MakeSystemPlatform();
      // The child saves without end and never goes back to the test; only the kill stops it.
      for (long k = last + 1;; ++k) p->WritePrivateProfileString("Globals", "Saved", std::to_string(k), file);
    }
    ASSERT_GT(child, 0);
    // Up to 20 ms, so the kill falls at any point of a save.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    // SIGKILL leaves the child no chance to clean up, so its temporary file stays.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    const std::string now = ReadFile(file);
    const size_t at = now.find("Saved=");
    ASSERT_NE(at, std::string::npos) << "after kill " << kills;
    // The number starts after the six characters of "Saved=".
    const long k = std::atol(now.c_str() + at + 6);
    // A count never going down, together with a whole match to version(k), shows each file read is
    // one finished save and nothing between.
    ASSERT_GE(k, last);
    ASSERT_EQ(now, version(k)) << "after kill " << kills;
    last = k;
  }
  EXPECT_GE(kills, 100);
  EXPECT_GT(last, 0) << "no save finished";
  // Everything other than the profile counts as a temporary file left by a killed save.
  size_t left = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    left += entry.path().filename() != "qvsched.ini";
  // A save in progress holds its temporary file: the clean-up leaves it.
  const std::string live = dir / ".qvsched.ini.Live01";
  WriteFile(live, "partial");
  const int held = open(live.c_str(), O_RDONLY);
  // The lock marks a save at work; the clean-up must leave this file and report only the ones
  // counted above.
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  EXPECT_EQ(platform->RemoveStaleTemporaries(file), static_cast<int>(left));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".qvsched.ini.Live01", "qvsched.ini"}));
  // Closing the descriptor releases the lock.
  close(held);
}

// ---- Saving files that a replacement would change -----------------------------

ino_t InodeOf(const std::string& path) {
  // 0 when the path does not exist, which the kCreated case relies on.
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

bool IsSymbolicLink(const std::string& path) {
  struct stat st;
  // lstat examines the link itself, not what it points to.
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST_F(ProfileFilesTest, SavesKeepLinksWhatTheyAre) {
  const std::string old_file = "[S]\nk=old\n";
  enum How { kReplaced, kInPlace, kCreated };
  struct Case {
    const char* name;
    std::function<void(const std::string& d)> make;  // builds the files in folder d
    std::string written;                              // the name written to, in d
    std::vector<std::string> show_new;                // names in d that must read the new value
    std::string stays_link;                           // a name in d still a symbolic link after
    How how;                                          // what became of the file behind `written`
  };
  // A plain file and a symbolic link's target are replaced with a new inode; a file with a second
  // hard link is written in place so both names see the value; a dangling link gets its target
  // created.
  const Case cases[] = {
      {"plain file", [&](const std::string& d) { WriteFile(d + "/a.ini", old_file); },
       "a.ini", {"a.ini"}, "", kReplaced},
      {"hard link",
       [&](const std::string& d) {
         WriteFile(d + "/a.ini", old_file);
         ASSERT_EQ(link((d + "/a.ini").c_str(), (d + "/b.ini").c_str()), 0);
       },
       "a.ini", {"a.ini", "b.ini"}, "", kInPlace},
      {"symbolic link into another folder",
       [&](const std::string& d) {
         std::filesystem::create_directory(d + "/real");
         WriteFile(d + "/real/a.ini", old_file);
         std::filesystem::create_symlink("real/a.ini", d + "/l.ini");
       },
       "l.ini", {"l.ini", "real/a.ini"}, "l.ini", kReplaced},
      {"dangling symbolic link",
       [&](const std::string& d) {
         std::filesystem::create_directory(d + "/real");
         std::filesystem::create_symlink("real/new.ini", d + "/l.ini");
       },
       "l.ini", {"real/new.ini"}, "l.ini", kCreated},
      {"symbolic link to a link to a hard-linked file",
       [&](const std::string& d) {
         WriteFile(d + "/a.ini", old_file);
         ASSERT_EQ(link((d + "/a.ini").c_str(), (d + "/b.ini").c_str()), 0);
         // An absolute target here, and a relative one in the next link, so a chain of both kinds
         // is followed.
         std::filesystem::create_symlink(d + "/a.ini", d + "/l1.ini");
         std::filesystem::create_symlink("l1.ini", d + "/l2.ini");
       },
       "l2.ini", {"a.ini", "b.ini"}, "l2.ini", kInPlace},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string d = dir / std::to_string(++n);
    std::filesystem::create_directory(d);
    c.make(d);
    const std::string written = d + "/" + c.written;
    // stat follows links, so for link cases this is the inode of the file behind them.
    const ino_t before = InodeOf(written);
    ASSERT_EQ(platform->WritePrivateProfileString("S", "k", "new", written), 0);
    for (const std::string& name : c.show_new) {
      EXPECT_NE(ReadFile(d + "/" + name).find("k=new"), std::string::npos) << name;
      EXPECT_EQ(ReadFile(d + "/" + name).find("k=old"), std::string::npos) << name;
    }
    if (!c.stays_link.empty()) {
      EXPECT_TRUE(IsSymbolicLink(d + "/" + c.stays_link));
    }
    switch (c.how) {
      case kReplaced: EXPECT_NE(InodeOf(written), before) << "not replaced atomically"; break;
      case kInPlace: EXPECT_EQ(InodeOf(written), before) << "not written in place"; break;
      case kCreated: EXPECT_EQ(before, 0u); break;
    }
    // Read back through the same name, links included.
    EXPECT_EQ(platform->GetPrivateProfileString("S", "k", "", 16, written), "new");
  }
}

TEST_F(ProfileFilesTest, FilesWeMayWriteInFoldersWeMayNotAreWrittenInPlace) {
  // Built while we may, then seen as an ordinary user sees them.
  std::filesystem::create_directory(dir / "ro");
  WriteFile(dir / "ro/a.ini", "[S]\nk=old\n");
  chmod((dir / "ro/a.ini").c_str(), 0640);
  WriteFile(dir / "ro/r.ini", "[S]\nk=old\n");
  chmod((dir / "ro/r.ini").c_str(), 0444);
  std::filesystem::create_symlink("ro/a.ini", dir / "l.ini");
  // A file of another user that we may write: only root can set one up.
  const bool others_file = geteuid() == 0 && [&] {
    WriteFile(dir / "theirs.ini", "[S]\nk=old\n");
    return chown((dir / "theirs.ini").c_str(), 65534, 65534) == 0 &&
           chmod((dir / "theirs.ini").c_str(), 0666) == 0;
  }();
  // The folder is closed only once its files are built.
  chmod((dir / "ro").c_str(), 0555);

  AsPlainUser user;
  // If the switch failed, or a folder can still be made inside, the bits do not bind and the cases
  // would not hold.
  if (!user.active() || mkdir((dir / "ro/probe").c_str(), 0700) == 0) {
    GTEST_SKIP() << "permission bits do not bind this process";
  }

  struct Case {
    const char* name;
    std::string written;
    int result;
    std::string file;  // the file behind `written`
    bool written_new;
  };
  const Case cases[] = {
      {"writable file in a read-only folder", dir / "ro/a.ini", 0, dir / "ro/a.ini", true},
      {"symbolic link to it", dir / "l.ini", 0, dir / "ro/a.ini", true},
      {"read-only file in a read-only folder", dir / "ro/r.ini", kErrPermissionDenied,
       dir / "ro/r.ini", false},
      {"new file in a read-only folder", dir / "ro/n.ini", kErrPermissionDenied, dir / "ro/n.ini",
       false},
      {"another user's file we may write", dir / "theirs.ini", 0, dir / "theirs.ini", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.file == dir / "theirs.ini" && !others_file) continue;
    const std::string value = "v" + std::to_string(++n);
    struct stat before = {};
    // Whether the file existed decides which checks apply.
    const bool existed = stat(c.file.c_str(), &before) == 0;
    EXPECT_EQ(platform->WritePrivateProfileString("S", "k", value, c.written), c.result);
    struct stat after = {};
    // A refused new file must not be created.
    EXPECT_EQ(stat(c.file.c_str(), &after) == 0, existed);
    if (!existed) continue;
    // A refused write keeps the old content, and a written one holds only the new value.
    EXPECT_EQ(ReadFile(c.file), c.written_new ? "[S]\nk=" + value + "\n" : "[S]\nk=old\n");
    // The same file, with its owner and mode.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
  // The save went through the link to its target and left the link a link.
  EXPECT_TRUE(IsSymbolicLink(dir / "l.ini"));
}
#endif  // !_WIN32

}  // namespace
}  // namespace qv::platform
