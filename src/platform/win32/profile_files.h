// Profile files on Windows: our profile engine over the wide-character file
// functions, with a cache of the most recently used files, kept until the
// file changes on disk, and a crash-safe replacement on every write.
//
// A file is not held open between calls, so that other programs (and our
// own replacement) may rename over it; whether it changed is told by its
// volume, file index, size and write time, read in one query.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/profile_document.h"
#include "platform/profile_rules.h"
#include "runtime/text.h"

namespace qv::platform::win32 {

class ProfileFiles {
 public:
  // See Platform::GetPrivateProfileString and Platform::WritePrivateProfileString.
  std::string Get(const Text& section, const Text& key, const Text& default_value, size_t size,
                  std::string_view path);
  // A plain file is replaced: a temporary file beside it, flushed, then
  // renamed over it with MoveFileEx (replace, write-through). A file that
  // cannot be replaced that way (more than one hard link, a reparse point, a
  // folder we may not create files in, a file another program holds open
  // without sharing its deletion) is rewritten in place.
  int Write(const Text& section, const Text& key, const Text& value, std::string_view path);
  // See Platform::HoldProfile.
  void Hold(std::string_view path, bool hold);

  // The identity of one version of a file.
  struct Identity {
    uint32_t volume = 0;
    uint64_t index = 0;
    uint64_t size = 0;
    uint64_t written = 0;  // last write time, 100 ns units
    uint32_t links = 0;
    uint32_t attributes = 0;
    bool operator==(const Identity& o) const {
      return volume == o.volume && index == o.index && size == o.size && written == o.written;
    }
  };

 private:
  // The encoding a file was read in, kept so a save writes it back alike.
  enum class Encoding { kBytes, kUtf16 };
  struct Entry {
    std::string path;  // as asked for
    Identity identity;
    Encoding encoding = Encoding::kBytes;
    std::shared_ptr<ProfileDocument> document;
    bool checked_in_hold = false;  // compared with the disk since its hold began
  };
  enum class LoadStatus { kLoaded, kMissing, kUnreadable, kNotAFile };
  struct Loaded {
    LoadStatus status = LoadStatus::kMissing;
    std::shared_ptr<ProfileDocument> document;  // null unless loaded
    Identity identity;
    Encoding encoding = Encoding::kBytes;
  };

  Loaded Load(std::string_view path, bool for_read);
  void Remember(std::string_view path, const Loaded& loaded);
  void Forget(std::string_view path);

  static constexpr size_t kCacheSize = 4;
  std::list<Entry> cache_;  // most recently used first
  ProfileHolds holds_;
};

// The text of a profile file's bytes, as the engine reads it: a file that
// starts with the UTF-16 (little-endian) byte-order mark is converted to
// UTF-8; anything else is taken byte for byte. `*utf16` says which.
std::string DecodeProfileBytes(std::string bytes, bool* utf16);
// The bytes to store for the text `content` of a file read as UTF-16: the
// byte-order mark and the UTF-16 form.
std::string EncodeUtf16File(std::string_view content);

// Replaces the whole of `path` by `bytes` through a temporary file beside
// it: a reader sees the old file or the new one. Returns 0 or the run-time
// error number.
int ReplaceWhole(const std::string& path, std::string_view bytes);

// Replaces the whole of `path` by `bytes`, crash-safe where the file allows
// it and in place otherwise (see ProfileFiles::Write). `old_bytes` is what
// the file held, written back when an in-place write fails half way.
// Returns 0 or the run-time error number.
int SaveFile(const std::string& path, std::string_view bytes, std::string_view old_bytes);

// See Platform::RemoveStaleTemporaries: a save's temporary file is "." + the
// file's name + "." + six characters, held open without sharing until its
// rename; one that can be deleted was left by a writer that died.
int RemoveStaleTemporaries(const std::string& file);

}  // namespace qv::platform::win32
