// Our saves of a profile file while another program saves it too, as an
// editor does: one that saves by renaming a new file over it, and one that
// truncates the file and writes it again. Both are careful the way a good
// editor is (they look at the file again before and after their save and
// redo it when it changed), so every change of theirs and every one of ours
// must survive, and the file must never be shorter than either left it.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "test_support.h"

namespace qv::platform {
namespace {

using qv::testing::ReadFile;
using qv::testing::TempDir;
using qv::testing::WriteFile;

enum class EditorSaves { kByRename, kInPlace };

std::string ReadFd(int fd) {
  std::string out;
  char buf[65536];
  ssize_t n;
  while ((n = pread(fd, buf, sizeof buf, static_cast<off_t>(out.size()))) > 0)
    out.append(buf, static_cast<size_t>(n));
  return out;
}

bool SameVersion(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The editor's change `n`: a new key at the top of its own section.
std::string WithEditorKey(std::string text, int n) {
  const std::string header = "[Editor]\r\n";
  const size_t at = text.find(header);
  if (at == std::string::npos) return text;
  return text.insert(at + header.size(), "e" + std::to_string(n) + "=" + std::to_string(n) + "\r\n");
}

class EditorRace {
 public:
  EditorRace(std::string file, EditorSaves how) : file_(std::move(file)), how_(how) {}

  // Saves change `n`, again on a fresh read until it holds. Returns the size
  // it left.
  off_t Save(int n) {
    for (;;) {
      const int fd = open(file_.c_str(), how_ == EditorSaves::kInPlace ? O_RDWR : O_RDONLY);
      if (fd < 0) continue;
      struct stat read_as;
      fstat(fd, &read_as);
      const std::string text = WithEditorKey(ReadFd(fd), n);
      const bool saved = how_ == EditorSaves::kByRename ? SaveByRename(fd, read_as, text)
                                                        : SaveInPlace(fd, read_as, text);
      close(fd);
      if (saved) return static_cast<off_t>(text.size());
    }
  }

  // Odd while the in-place editor's file is truncated and not yet written.
  std::atomic<unsigned> writing{0};

 private:
  // Exchanges the new file with the old, then makes sure it was the old one
  // it read; else puts it back and tries again.
  bool SaveByRename(int fd, const struct stat& read_as, const std::string& text) {
    const std::string temp = file_ + ".editor";
    WriteFile(temp, text);
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, file_.c_str(), RENAME_EXCHANGE) != 0) return false;
    struct stat now, moved;
    const bool ours = fstat(fd, &now) == 0 && lstat(temp.c_str(), &moved) == 0 &&
                      moved.st_ino == read_as.st_ino && SameVersion(now, read_as);
    if (!ours) renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, file_.c_str(), RENAME_EXCHANGE);
    unlink(temp.c_str());
    return ours;
  }

  bool SaveInPlace(int fd, const struct stat& read_as, const std::string& text) {
    struct stat now, named;
    if (fstat(fd, &now) != 0 || !SameVersion(now, read_as) || stat(file_.c_str(), &named) != 0 ||
        named.st_ino != read_as.st_ino)
      return false;
    ++writing;
    const bool written = ftruncate(fd, 0) == 0 &&
                         pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
    ++writing;
    // Still the file under its name: our write did not land in a file
    // replaced meanwhile.
    return written && stat(file_.c_str(), &named) == 0 && named.st_ino == read_as.st_ino;
  }

  std::string file_;
  EditorSaves how_;
};

TEST(ProfileSaveRaceTest, NoChangeOfEitherWriterIsLostWhileBothSave) {
  constexpr int kOurs = 60, kTheirs = 40;
  for (EditorSaves how : {EditorSaves::kByRename, EditorSaves::kInPlace}) {
    SCOPED_TRACE(how == EditorSaves::kByRename ? "editor saves by rename" : "editor saves in place");
    TempDir dir;
    const std::string file = dir / "qvsched.ini";
    std::string initial = "[Globals]\r\nMaxEventID=" + std::to_string(kOurs) + "\r\n[Editor]\r\n";
    for (int i = 1; i <= kOurs; ++i)
      initial += "[Event" + std::to_string(i) + "]\r\nProgram=/bin/true\r\nNote=" + std::string(40, 'n') + "\r\n";
    WriteFile(file, initial);
    std::unique_ptr<Platform> platform = MakeSystemPlatform();
    EditorRace editor(file, how);

    // The size each writer left last; the file is never found below it
    // (both only add keys, and our additions are the longer ones).
    std::atomic<off_t> floor{static_cast<off_t>(initial.size())};
    auto raise_floor = [&](off_t size) {
      off_t at = floor.load();
      while (size > at && !floor.compare_exchange_weak(at, size)) {
      }
    };
    std::atomic<bool> done{false};
    std::vector<std::string> shorter;
    std::thread sampler([&] {
      while (!done) {
        const unsigned before = editor.writing;
        const off_t least = floor;
        struct stat st;
        const bool seen = stat(file.c_str(), &st) == 0;
        if (before % 2 == 0 && editor.writing == before && seen && st.st_size < least)
          shorter.push_back(std::to_string(st.st_size) + " < " + std::to_string(least));
        std::this_thread::yield();
      }
    });
    std::thread their_side([&] {
      for (int n = 1; n <= kTheirs; ++n) {
        raise_floor(editor.Save(n));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    std::vector<int> errors;
    for (int i = 1; i <= kOurs; ++i) {
      // As the scheduler records a start: a read of the event, then its LastRun.
      platform->GetPrivateProfileString("Event" + std::to_string(i), "Program", "", 256, file);
      if (int e = platform->WritePrivateProfileString("Event" + std::to_string(i), "LastRun",
                                                      "2026-12-13 12:00:" + std::to_string(10 + i % 50), file))
        errors.push_back(e);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    their_side.join();
    done = true;
    sampler.join();

    EXPECT_TRUE(errors.empty()) << errors.size() << " writes failed, the first with " << errors.front();
    EXPECT_TRUE(shorter.empty()) << "the file was found shorter than a writer left it: " << shorter.front();
    const std::string final_text = ReadFile(file);
    int theirs_lost = 0, ours_lost = 0;
    for (int n = 1; n <= kTheirs; ++n)
      if (final_text.find("\r\ne" + std::to_string(n) + "=" + std::to_string(n) + "\r\n") == std::string::npos)
        ++theirs_lost;
    for (int i = 1; i <= kOurs; ++i) {
      const std::string want = "2026-12-13 12:00:" + std::to_string(10 + i % 50);
      if (platform->GetPrivateProfileString("Event" + std::to_string(i), "LastRun", "", 64, file) != want)
        ++ours_lost;
    }
    EXPECT_EQ(theirs_lost, 0) << "editor changes overwritten";
    EXPECT_EQ(ours_lost, 0) << "LastRun values lost";
  }
}

}  // namespace
}  // namespace qv::platform
