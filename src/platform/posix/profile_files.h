// Profile files on a POSIX file system: how they are read, told apart and
// saved, with atomic replacement on every write where that keeps the file
// what it was (see PosixProfileStore::Save).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/profile_cache.h"

namespace qv::platform::posix {

// The profile files under the shared cache (see ProfileCache). A file read
// stays open, so that telling whether it changed costs one fstat instead of
// a path look-up: a change in place shows in its size and time stamps, a
// replacement or deletion in its link count dropping to 0. A name missing
// as asked for is looked for in other letter cases, as Windows would find it.
// A file that starts with a UTF-16 byte-order mark is read as UTF-16 and
// written back so (see profile_encoding.h).
class PosixProfileStore final : public ProfileStore {
 public:
  ProfileRead Read(std::string_view path) override;
  bool Unchanged(std::string_view path, ProfileVersion& version) override;
  // Refuses (70) a file that has no write permission bit at all, or none for
  // us; a symbolic link is judged by the file it leads to.
  int Writable(const std::string& found, const ProfileVersion* version) override;
  // Writes through symbolic links to their target. A new file, or a plain
  // file with one link in a folder we may write, is replaced atomically
  // (temporary file, fsync, rename, fsync of the folder). Any other file (more
  // than one hard link, a folder we may not write, an owner we cannot give a
  // new file) is rewritten in place, keeping its inode, owner and mode.
  // Either way only while the file is still `version`: compared before the
  // temporary is written and right before the rename, and on Linux, where
  // the rename is an exchange of the two names, once more on the old file
  // after it, which is put back when another program saved it in between
  // (kSaveStale).
  int Save(const std::string& found, const ProfileVersion* version, std::string_view content,
           std::string_view old_content, std::shared_ptr<ProfileVersion>* saved) override;
};

// The name under which `path` exists: `path` itself, or a name in its folder
// that differs only in letter case (as the Windows file system would find it).
std::string ResolveNoCase(const std::string& path);

// `name` in `folder`, with one "/" between them.
std::string JoinPath(std::string_view folder, std::string_view name);

// The run-time error number for an errno value.
int ErrorFromErrno(int err);

// See Platform::RemoveStaleTemporaries. A save writes its temporary file
// beside the file, under "." + the file's name + "." + six characters, and
// holds an exclusive flock on it until the rename; one whose lock can be
// taken was left by a writer that died.
int RemoveStaleTemporaries(const std::string& file);

}  // namespace qv::platform::posix
