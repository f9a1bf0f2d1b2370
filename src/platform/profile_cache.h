// The cache of parsed profile files every backend shares: the most recently
// used files, each kept until it changes on disk or we write it, so that a
// schedule of thousands of keys loads in one parse and every write is seen
// by the next read. What differs from one system to another (how a file is
// read and saved, and how a version of it is told from the next) sits behind
// ProfileStore; a backend writes a store and nothing of the cache.
#pragma once

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/profile_document.h"
#include "platform/profile_rules.h"
#include "runtime/text.h"

namespace qv::platform {

// One version of a file as a store read or saved it: whatever the store needs
// to tell whether the file on disk is still that version (its identity, an
// open descriptor that makes asking cheap, the encoding to write back). The
// cache keeps it beside the parsed file and hands it back to the store that
// made it, and to no other.
class ProfileVersion {
 public:
  virtual ~ProfileVersion() = default;
};

// The outcome of reading a file. kNotAFile: a folder, a pipe, a device:
// anything a profile file cannot be. kTooLarge: larger than
// kMaxProfileFileBytes, refused from its size before any of it is read.
enum class ProfileReadStatus { kLoaded, kMissing, kUnreadable, kNotAFile, kTooLarge };

struct ProfileRead {
  ProfileReadStatus status = ProfileReadStatus::kMissing;
  std::string content;  // the file's text, when loaded
  // The name the file was found under, or for a missing file the one a write
  // creates; a store that matches names by itself gives the name asked for.
  std::string found;
  // Null when the version read cannot be told from a later one: the answer is
  // then used once and not kept.
  std::shared_ptr<ProfileVersion> version;
  // The file was modified within the last kSettleMoment when it was read:
  // another program may be between truncating it and writing it again.
  bool settling = false;
};

// Save's answer when the file on disk is no longer the version the save was
// built on: nothing was written, and the cache reads the file again and
// applies its edit to what is there now.
inline constexpr int kSaveStale = -2;

// A file modified this recently may still be in the middle of another
// program's write (see ProfileRead::settling).
inline constexpr int kSettleMilliseconds = 50;

// A system's profile files on disk, under the cache.
class ProfileStore {
 public:
  virtual ~ProfileStore() = default;

  // Reads the file `path` names. Never blocks on a file that is not a
  // regular one (see ProfileReadStatus).
  virtual ProfileRead Read(std::string_view path) = 0;

  // True while the file `path` names is still `version`, which this store
  // gave for that name; false when it changed, was replaced or deleted, or
  // cannot be looked at.
  virtual bool Unchanged(std::string_view path, ProfileVersion& version) = 0;

  // 0 when the file found as `found` may be written (or created), else the
  // run-time error number: 70 for a read-only file. `version` is the version
  // read, null for a missing file. Asked before the edit, so a write that
  // would change nothing still fails on a file we may not write.
  virtual int Writable(const std::string& found, const ProfileVersion* version) = 0;

  // Makes `content` the content of the file found as `found`, which held
  // `old_content` as version `version` (null when it is created). Returns 0
  // and the version now on disk in `*saved` (null when it cannot be had), or
  // the run-time error number; a failed save leaves the old content or, where
  // the file had to be written in place, as much of it as the disk allows.
  // Returns kSaveStale, having written nothing that stays, when the file is
  // no longer `version` (or, for a file created, has appeared meanwhile): a
  // save never replaces content it was not built on.
  virtual int Save(const std::string& found, const ProfileVersion* version, std::string_view content,
                   std::string_view old_content, std::shared_ptr<ProfileVersion>* saved) = 0;
};

// The files the cache is told to trust (Platform::HoldProfile):
// holds nest, so each file keeps a count, and it is held until the count
// falls back to 0.
class ProfileHolds {
 public:
  void Change(std::string_view path, bool hold);
  bool Held(std::string_view path) const;

 private:
  std::vector<std::pair<std::string, int>> holds_;  // path as asked for, hold count
};

// The platform's profile functions over a store (see
// Platform::GetPrivateProfileString, WritePrivateProfileString, HoldProfile).
// A backend keeps one, over its own store, and forwards those three calls.
class ProfileCache {
 public:
  explicit ProfileCache(std::unique_ptr<ProfileStore> store) : store_(std::move(store)) {}

  std::string Get(const Text& section, const Text& key, const Text& default_value, size_t size,
                  std::string_view path);
  // Builds the edit on the file as it is on disk and saves it over that
  // version only: when another program saved the file meanwhile
  // (kSaveStale), reads it again and applies the edit to what it wrote, up to
  // kSaveTries times. A file found empty or shorter than the cache last held
  // it, and modified a moment ago (ProfileRead::settling), is waited for
  // first, at most kSettleWaitMilliseconds.
  int Write(const Text& section, const Text& key, const Text& value, std::string_view path);
  void Hold(std::string_view path, bool hold);
  // A batch of writes to `path` (see Platform::BeginProfileBatch): while one
  // is open, Write checks each write against the file as it stands and keeps
  // it, reads see it, and the last EndBatch saves them all as one edit of
  // the file, with Write's care for other programs' saves (new values of
  // keys that exist, as a tick's starts store, in one pass over the file). Returns 0 or that
  // save's run-time error number, none of the batch's writes then made.
  void BeginBatch(std::string_view path);
  int EndBatch(std::string_view path);

 private:
  struct Entry {
    std::string path;   // as asked for
    std::string found;  // the name the store found it under
    std::shared_ptr<ProfileVersion> version;
    std::shared_ptr<ProfileDocument> document;
    bool checked_in_hold = false;  // compared with the disk since its hold began
    bool settling = false;         // see ProfileRead::settling, as of the read
    size_t before = 0;             // the size of the version the cache held before this one
  };
  // One write as Write was asked to make it (an absent key or value is nothing).
  struct Edit {
    std::string section;
    std::optional<std::string> key, value;
  };
  // The writes of an open batch. Reads see them: a key from the last write
  // that touched it (found through `touched`, by section), a list from
  // `view`, the file with every write applied, built when a list is asked
  // for. Nothing else is built, so a write costs no copy of the file.
  struct Batch {
    std::string path;
    int depth = 0;
    std::vector<Edit> edits;
    std::unordered_map<std::string, std::vector<size_t>> touched;  // section (upper case) -> edits
    std::shared_ptr<ProfileDocument> view;
  };
  struct Loaded {
    ProfileReadStatus status = ProfileReadStatus::kMissing;
    std::shared_ptr<ProfileDocument> document;  // null unless loaded
    std::string found;
    std::shared_ptr<ProfileVersion> version;  // null unless loaded, and may be then
    bool settling = false;                    // see ProfileRead::settling
    size_t before = 0;                        // see Entry::before
  };

  // The parsed file, from the cache while the file is unchanged on disk.
  // A read (`for_read`) of a held file compares it with the disk only once
  // per hold; a write always does.
  Loaded Load(std::string_view path, bool for_read);
  // Keeps `document` as the content of `path` while the disk holds `version`,
  // in front, dropping the least recently used file beyond kCacheSize.
  void Remember(std::string_view path, std::string found, std::shared_ptr<ProfileVersion> version,
                std::shared_ptr<ProfileDocument> document, bool settling = false, size_t before = 0);
  void Forget(std::string_view path);
  Batch* FindBatch(std::string_view path);
  // Keeps a write in the batch after the checks the save would make first.
  int Stage(Batch& batch, Edit edit);
  // A read of a file with an open batch.
  std::string ReadBatched(Batch& batch, const Text& section, const Text& key, const Text& default_value,
                          size_t size);
  // Saves `edits` in their order as one edit of the file on disk (Write's loop).
  int SaveEdits(std::string_view path, const std::vector<Edit>& edits);
  static std::optional<std::string> EditWith(const ProfileDocument& document, const Edit& edit);
  // Applies `edits` in their order; true when any of them changed `document`.
  static bool ApplyAll(ProfileDocument& document, const std::vector<Edit>& edits);
  // The content `edits` give `document`, as applied one after another; nothing when they change nothing.
  static std::optional<std::string> EditAll(const ProfileDocument& document, const std::vector<Edit>& edits);
  // Read and write failures of a load, as a write reports them; 0 when loaded or missing.
  static int LoadError(ProfileReadStatus status);

  static constexpr size_t kCacheSize = 4;
  // How often a write reads the file again because another program changed
  // it under the save; beyond that the write fails (75) rather than go on
  // racing a program that rewrites the file without pause.
  static constexpr int kSaveTries = 16;
  // How long a write waits, in total and in steps, for a file that just got
  // shorter than we last read it to settle (see ProfileRead::settling).
  static constexpr int kSettleWaitMilliseconds = 1000;
  static constexpr int kSettleStepMilliseconds = 10;
  // The cache first: the read of a held file touches nothing else.
  std::list<Entry> cache_;  // most recently used first
  ProfileHolds holds_;
  std::vector<Batch> batches_;
  std::unique_ptr<ProfileStore> store_;
};

}  // namespace qv::platform
