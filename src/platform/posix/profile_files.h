// Profile files on a POSIX file system: the platform's profile functions with
// a cache of the most recently used files, kept until the file changes on
// disk, and atomic replacement on every write where that keeps the file what
// it was (see ProfileFiles::Write).
//
// A cached file stays open, so that telling whether it changed costs one
// fstat instead of a path look-up: a change in place shows in its size and
// time stamps, a replacement or deletion in its link count dropping to 0.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/profile_document.h"
#include "platform/profile_rules.h"
#include "runtime/text.h"

namespace qv::platform::posix {

class ProfileFiles {
 public:
  ProfileFiles() = default;
  ~ProfileFiles();
  ProfileFiles(const ProfileFiles&) = delete;
  ProfileFiles& operator=(const ProfileFiles&) = delete;

  // See Platform::GetPrivateProfileString and Platform::WritePrivateProfileString.
  std::string Get(const Text& section, const Text& key, const Text& default_value, size_t size,
                  std::string_view path);
  // Writes through symbolic links to their target. A new file, or a plain
  // file with one link in a folder we may write, is replaced atomically
  // (temporary file, fsync, rename, fsync of the folder). Any other file (more
  // than one hard link, a folder we may not write, an owner we cannot give a
  // new file) is rewritten in place, keeping its inode, owner and mode.
  int Write(const Text& section, const Text& key, const Text& value, std::string_view path);
  // See Platform::HoldProfile.
  void Hold(std::string_view path, bool hold);

 private:
  // What tells one version of a file from another.
  struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtime_ns = 0;
    int64_t ctime_ns = 0;
    bool operator==(const Identity&) const = default;
  };
  struct Entry {
    std::string path;   // as asked for
    std::string found;  // the name the file was found under
    int fd = -1;        // the file read, held open
    Identity identity;
    std::shared_ptr<ProfileDocument> document;
    bool checked_in_hold = false;  // compared with the disk since its hold began
  };
  // kNotAFile: a folder, a FIFO, a device: anything but a regular file.
  enum class LoadStatus { kLoaded, kMissing, kUnreadable, kNotAFile };
  struct Loaded {
    LoadStatus status = LoadStatus::kMissing;
    std::shared_ptr<ProfileDocument> document;  // null unless loaded
    std::string path;  // the name the file was found under
  };

  // The parsed file, from the cache while the file is unchanged on disk.
  // A read (`for_read`) of a held file compares it with the disk only once
  // per hold; a write always does.
  Loaded Load(std::string_view requested, bool for_read);
  void Remember(std::string_view path, std::string found, int fd,
                std::shared_ptr<ProfileDocument> document);
  void Forget(std::list<Entry>::iterator it);
  // False when the file behind `fd` was replaced or deleted.
  static bool IdentityOf(int fd, Identity* id);

  static constexpr size_t kCacheSize = 4;
  std::list<Entry> cache_;  // most recently used first
  ProfileHolds holds_;
};

// The name under which `path` exists: `path` itself, or a name in its folder
// that differs only in letter case (as the Windows file system would find it).
std::string ResolveNoCase(const std::string& path);

// `name` in `folder`, with one "/" between them.
std::string JoinPath(std::string_view folder, std::string_view name);

// The run-time error number for an errno value.
int ErrorFromErrno(int err);

// See Platform::CheckFile.
FileCheck CheckFile(const std::string& path);

// See Platform::RemoveStaleTemporaries. A save writes its temporary file
// beside the file, under "." + the file's name + "." + six characters, and
// holds an exclusive flock on it until the rename; one whose lock can be
// taken was left by a writer that died.
int RemoveStaleTemporaries(const std::string& file);

}  // namespace qv::platform::posix
