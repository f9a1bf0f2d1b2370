#include "platform/profile_cache.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "runtime/errors.h"

namespace qv::platform {

void ProfileHolds::Change(std::string_view path, bool hold) {
  auto it = std::find_if(holds_.begin(), holds_.end(), [&](const auto& h) { return h.first == path; });
  if (hold) {
    if (it != holds_.end()) ++it->second;
    else holds_.emplace_back(std::string(path), 1);
  } else if (it != holds_.end() && --it->second == 0) {
    holds_.erase(it);
  }
}

bool ProfileHolds::Held(std::string_view path) const {
  return std::any_of(holds_.begin(), holds_.end(), [&](const auto& h) { return h.first == path; });
}

void ProfileCache::Hold(std::string_view path, bool hold) {
  holds_.Change(path, hold);
  // A new hold checks the disk once more; so does every read after the last one ends.
  for (Entry& e : cache_)
    if (e.path == path) e.checked_in_hold = false;
}

ProfileCache::Loaded ProfileCache::Load(std::string_view path, bool for_read) {
  size_t before = 0;
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (it->path != path) continue;
    if ((for_read && it->checked_in_hold) || store_->Unchanged(path, *it->version)) {
      if (it != cache_.begin()) cache_.splice(cache_.begin(), cache_, it);
      Entry& e = cache_.front();
      e.checked_in_hold = holds_.Held(path);
      return {ProfileReadStatus::kLoaded, e.document, e.found, e.version, e.settling, e.before};
    }
    before = it->document->content().size();
    cache_.erase(it);
    break;
  }

  ProfileRead read = store_->Read(path);
  if (read.status != ProfileReadStatus::kLoaded) return {read.status, nullptr, std::move(read.found), nullptr};
  auto document = std::make_shared<ProfileDocument>(std::move(read.content));
  if (read.version) Remember(path, read.found, read.version, document, read.settling, before);
  return {ProfileReadStatus::kLoaded, std::move(document), std::move(read.found), std::move(read.version),
          read.settling, before};
}

void ProfileCache::Forget(std::string_view path) {
  for (auto it = cache_.begin(); it != cache_.end(); ++it)
    if (it->path == path) {
      cache_.erase(it);
      return;
    }
}

void ProfileCache::Remember(std::string_view path, std::string found,
                            std::shared_ptr<ProfileVersion> version,
                            std::shared_ptr<ProfileDocument> document, bool settling,
                            size_t before) {
  Forget(path);
  // What we just compared with the disk, or wrote to it ourselves, is what a
  // hold trusts.
  cache_.push_front(Entry{std::string(path), std::move(found), std::move(version), std::move(document),
                          holds_.Held(path), settling, before});
  if (cache_.size() > kCacheSize) cache_.pop_back();
}

std::string ProfileCache::Get(const Text& section, const Text& key, const Text& default_value,
                              size_t size, std::string_view path) {
  // The file read last, still held: the common case of a load reading key
  // after key, answered without touching the disk or copying anything.
  if (!cache_.empty() && cache_.front().checked_in_hold && cache_.front().path == path)
    return ReadProfile(cache_.front().document.get(), section, key, default_value, size);
  // A buffer with no room answers "" whatever the file holds: it is not looked at.
  if (size == 0) return "";
  const Loaded loaded = Load(path, true);
  return ReadProfile(loaded.document.get(), section, key, default_value, size);
}

int ProfileCache::Write(const Text& section, const Text& key, const Text& value,
                        std::string_view path) {
  if (int refused = CheckProfileWrite(section, key, value, path)) return refused;

  // The largest size we held of the file while this write went on: a file
  // found empty or shorter than that, and modified a moment ago, is likely
  // another program's save caught between its truncation and its write.
  size_t known = 0;
  int waited = 0;
  for (int tries = 1;;) {
    Loaded loaded = Load(path, false);
    if (loaded.status == ProfileReadStatus::kUnreadable) return kErrPermissionDenied;
    if (loaded.status == ProfileReadStatus::kNotAFile || loaded.status == ProfileReadStatus::kTooLarge)
      return kErrPathFileAccess;
    known = std::max(known, loaded.before);
    const size_t size = loaded.document ? loaded.document->content().size() : 0;
    if (loaded.settling && loaded.document && (size == 0 || size < known) &&
        waited < kSettleWaitMilliseconds) {
      // Wait for it to settle, in small steps and at most
      // kSettleWaitMilliseconds in all: a save built on the truncated file
      // would replace the file the other program is about to write into,
      // and its write would be lost with the old file. A file still
      // changing after the bound is saved on as it then is: the version
      // check of the save still keeps us from replacing content we did not
      // read, and a writer paused that long cannot be told from a user who
      // made the file shorter on purpose.
      std::this_thread::sleep_for(std::chrono::milliseconds(kSettleStepMilliseconds));
      waited += kSettleStepMilliseconds;
      known = std::max(known, size);
      Forget(path);  // read it again, and judge it again
      continue;
    }
    if (int refused = store_->Writable(loaded.found, loaded.version.get())) return refused;
    std::shared_ptr<ProfileDocument> doc =
        loaded.document ? std::move(loaded.document) : std::make_shared<ProfileDocument>();

    std::optional<std::string> edited = EditProfile(*doc, section, key, value);
    if (!edited) return 0;  // nothing changes: the file is not touched (nor created)

    std::shared_ptr<ProfileVersion> saved;
    const int error = store_->Save(loaded.found, loaded.version.get(), *edited, doc->content(), &saved);
    // Whether it failed or not, the version we read is gone: a failed save may
    // have left the file in any state the disk allowed, which the next read
    // looks at afresh.
    Forget(path);
    loaded.version.reset();
    if (error == kSaveStale) {
      // Another program saved the file after we read it: our edit goes onto
      // what it wrote, never over it.
      if (++tries > kSaveTries) return kErrPathFileAccess;
      known = std::max(known, doc->content().size());
      continue;
    }
    if (error) return error;
    // The document is brought up to date rather than parsed again when nothing
    // else holds it: a save into a large file then costs little beyond the
    // write itself.
    if (doc.use_count() == 1) {
      doc->ApplyEdit(std::move(*edited));
    } else {
      doc = std::make_shared<ProfileDocument>(std::move(*edited));
    }
    if (saved) Remember(path, std::move(loaded.found), std::move(saved), std::move(doc));
    return 0;
  }
}

}  // namespace qv::platform
