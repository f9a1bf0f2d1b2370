// Profile files on Windows: how the wide-character file functions read,
// tell apart and save them, with a crash-safe replacement on every write
// (see Win32ProfileStore::Save).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/profile_cache.h"

namespace qv::platform::win32 {

// The profile files under the shared cache (see ProfileCache). A file is
// not held open between calls, so that other programs (and our own
// replacement) may rename over it; whether it changed is told by its volume,
// file index, size and write time, read in one query. A file that starts
// with a UTF-16 byte-order mark is read as UTF-16 and written back so (see
// profile_encoding.h).
class Win32ProfileStore final : public ProfileStore {
 public:
  ProfileRead Read(std::string_view path) override;
  bool Unchanged(std::string_view path, ProfileVersion& version) override;
  // Refuses (70) a file read with the read-only attribute.
  int Writable(const std::string& found, const ProfileVersion* version) override;
  // A plain file is replaced: a temporary file beside it, flushed, then
  // renamed over it with MoveFileEx (replace, write-through). A file that
  // cannot be replaced that way (more than one hard link, a reparse point, a
  // folder we may not create files in, a file another program holds open
  // without sharing its deletion) is rewritten in place.
  int Save(const std::string& found, const ProfileVersion* version, std::string_view content,
           std::string_view old_content, std::shared_ptr<ProfileVersion>* saved) override;
};

// Replaces the whole of `path` by `bytes` through a temporary file beside
// it: a reader sees the old file or the new one. Returns 0 or the run-time
// error number.
int ReplaceWhole(const std::string& path, std::string_view bytes);

// Replaces the whole of `path` by `bytes`, crash-safe where the file allows
// it and in place otherwise (see Win32ProfileStore::Save). `old_bytes` is what
// the file held, written back when an in-place write fails half way.
// Returns 0 or the run-time error number.
int SaveFile(const std::string& path, std::string_view bytes, std::string_view old_bytes);

// See Platform::RemoveStaleTemporaries: a save's temporary file is "." + the
// file's name + "." + six characters, held open without sharing until its
// rename; one that can be deleted was left by a writer that died.
int RemoveStaleTemporaries(const std::string& file);

}  // namespace qv::platform::win32
