// The platform's folders and whole files of the user: private folders made on
// demand, files replaced at once and open to the user alone, and what each
// failure comes back as.
#include <sys/stat.h>

#include <filesystem>
#include <string>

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
namespace fs = std::filesystem;

#ifndef _WIN32
// Answers only the permission bits, setuid, setgid and sticky included, or 0 when stat fails, so a
// missing path never matches an expected mode.
unsigned Mode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}
#endif

TEST(UserFiles, FoldersAreMadeForTheUserAlone) {
  TempDir dir;
  WriteFile(dir / "file", "");
  fs::create_directories(dir / "open");
  // Opened to 0755 first, so the check below shows that CreateFolder leaves the mode of an
  // existing folder alone.
  chmod((dir / "open").c_str(), 0755);
  auto platform = MakeSystemPlatform();
  const struct {
    const char* name;
    std::string folder;
    int error;
  } cases[] = {
      {"new, with its parents", dir / "a/b/c/", 0},
      {"one that exists keeps its mode", dir / "open", 0},
      {"a file in the way", dir / "file/sub", kErrPathNotFound},
      {"a file by the name", dir / "file", kErrPathNotFound},
  };
  for (const auto& c : cases) EXPECT_EQ(platform->CreateFolder(c.folder), c.error) << c.name;
#ifndef _WIN32  // Windows keeps access lists, not permission bits
  // Every folder made on the way, the parents as well as the last, gets 0700.
  for (const char* made : {"a", "a/b", "a/b/c"}) EXPECT_EQ(Mode(dir / made), 0700u) << made;
  EXPECT_EQ(Mode(dir / "open"), 0755u);
#endif
  // CanCreateFiles is true only for an existing folder: a plain file or a missing path answers
  // false.
  EXPECT_TRUE(platform->CanCreateFiles(dir / "a/b/c"));
  EXPECT_FALSE(platform->CanCreateFiles(dir / "file"));
  EXPECT_FALSE(platform->CanCreateFiles(dir / "missing"));

#ifndef _WIN32
  fs::create_directories(dir / "ro");
  // 0555 takes write away from everyone, the owner too.
  chmod((dir / "ro").c_str(), 0555);
  qv::testing::AsPlainUser user;
  // The probe mkdir shows whether the bits bind for the user in effect, since they may not. If it
  // succeeds, or no plain user is in effect, the checks below would prove nothing.
  if (!user.active() || mkdir((dir / "ro/probe").c_str(), 0700) == 0) GTEST_SKIP() << "permission bits do not bind";
  EXPECT_FALSE(platform->CanCreateFiles(dir / "ro"));
  EXPECT_EQ(platform->CreateFolder(dir / "ro/sub"), kErrPermissionDenied);
  // ReplaceFile in a folder without write permission fails the same way CreateFolder does.
  EXPECT_EQ(platform->ReplaceFile(dir / "ro/f", "x"), kErrPermissionDenied);
#endif
}

TEST(UserFiles, AFileIsReplacedWholeAndRemoved) {
  TempDir dir;
  auto platform = MakeSystemPlatform();
  const std::string file = dir / "entry";
  // The old text is longer than the new one, so a tail left by an overwrite in place would show up
  // in the read below.
  WriteFile(file, "an older and longer text\n");
  chmod(file.c_str(), 0644);
  ASSERT_EQ(platform->ReplaceFile(file, "new\n"), 0);
  EXPECT_EQ(ReadFile(file), "new\n");
#ifndef _WIN32
  // The mode goes from 0644 to 0600, so ReplaceFile sets the mode rather than keeping the old
  // file's.
  EXPECT_EQ(Mode(file), 0600u);  // it may hold a command
#endif
  // Exactly one entry is left in the folder, so no temporary file stays behind after the replace.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);  // no leftovers
  EXPECT_EQ(platform->ReplaceFile(dir / "missing/entry", "x"), kErrPathNotFound);

  EXPECT_EQ(platform->RemoveFile(file), 0);
  EXPECT_FALSE(fs::exists(file));
  // A second removal of the same file is reported as kErrFileNotFound, not as success.
  EXPECT_EQ(platform->RemoveFile(file), kErrFileNotFound);
}

}  // namespace
}  // namespace qv::platform
