#include "platform/profile_cache.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "runtime/ascii.h"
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

namespace {

Text OrAbsent(const std::optional<std::string>& text) { return text ? Text(*text) : Text::Absent(); }

}  // namespace

std::optional<std::string> ProfileCache::EditWith(const ProfileDocument& document, const Edit& edit) {
  return EditProfile(document, edit.section, OrAbsent(edit.key), OrAbsent(edit.value));
}

bool ProfileCache::ApplyAll(ProfileDocument& document, const std::vector<Edit>& edits) {
  bool changed = false;
  for (const Edit& edit : edits)
    if (std::optional<std::string> edited = EditWith(document, edit)) {
      document.ApplyEdit(std::move(*edited));
      changed = true;
    }
  return changed;
}

int ProfileCache::LoadError(ProfileReadStatus status) {
  if (status == ProfileReadStatus::kUnreadable) return kErrPermissionDenied;
  if (status == ProfileReadStatus::kNotAFile || status == ProfileReadStatus::kTooLarge)
    return kErrPathFileAccess;
  return 0;
}

std::optional<std::string> ProfileCache::EditAll(const ProfileDocument& document,
                                                 const std::vector<Edit>& edits) {
  if (edits.size() == 1) return EditWith(document, edits.front());
  // A tick's starts only store new values of keys that exist: one pass.
  std::vector<ProfileDocument::KeyValue> sets;
  sets.reserve(edits.size());
  for (const Edit& edit : edits) {
    if (!edit.key || !edit.value) break;
    sets.push_back({edit.section, *edit.key, *edit.value});
  }
  bool possible = false;
  if (sets.size() == edits.size())
    if (std::optional<std::string> content = document.SetExisting(sets, &possible); possible) return content;
  ProfileDocument work(document.content());
  if (!ApplyAll(work, edits)) return std::nullopt;
  return std::string(work.content());
}

std::string ProfileCache::Get(const Text& section, const Text& key, const Text& default_value,
                              size_t size, std::string_view path) {
  if (!batches_.empty())
    if (Batch* batch = FindBatch(path); batch && !batch->edits.empty())
      return ReadBatched(*batch, section, key, default_value, size);
  // The file read last, still held: the common case of a load reading key
  // after key, answered without touching the disk or copying anything.
  if (!cache_.empty() && cache_.front().checked_in_hold && cache_.front().path == path)
    return ReadProfile(cache_.front().document.get(), section, key, default_value, size);
  // A buffer with no room answers "" whatever the file holds: it is not looked at.
  if (size == 0) return "";
  const Loaded loaded = Load(path, true);
  return ReadProfile(loaded.document.get(), section, key, default_value, size);
}

std::string ProfileCache::ReadBatched(Batch& batch, const Text& section, const Text& key,
                                      const Text& default_value, size_t size) {
  if (size == 0) return "";
  if (!section.absent() && !key.absent()) {
    // The last write that decides this key: it removed the key or its
    // section, or stored the value. No write did: the file answers.
    if (auto it = batch.touched.find(UCase(TrimWhite(section.view()))); it != batch.touched.end())
      for (auto i = it->second.rbegin(); i != it->second.rend(); ++i) {
        const Edit& e = batch.edits[*i];
        if (e.key && !EqualsNoCase(TrimWhite(*e.key), TrimWhite(key.view()))) continue;
        if (!e.key || !e.value) return ReadProfile(nullptr, section, key, default_value, size);
        const ProfileDocument one(EditProfile(ProfileDocument(), e.section, *e.key, *e.value).value_or(""));
        return ReadProfile(&one, section, key, default_value, size);
      }
    const Loaded loaded = Load(batch.path, true);
    return ReadProfile(loaded.document.get(), section, key, default_value, size);
  }
  // A list of names: the file as the batch will leave it.
  if (!batch.view) {
    const Loaded loaded = Load(batch.path, true);
    batch.view = std::make_shared<ProfileDocument>(loaded.document ? loaded.document->content() : std::string());
    ApplyAll(*batch.view, batch.edits);
  }
  return ReadProfile(batch.view.get(), section, key, default_value, size);
}

int ProfileCache::Write(const Text& section, const Text& key, const Text& value,
                        std::string_view path) {
  if (int refused = CheckProfileWrite(section, key, value, path)) return refused;
  Edit edit{section.str(), key.absent() ? std::nullopt : std::optional(key.str()),
            value.absent() ? std::nullopt : std::optional(value.str())};
  if (Batch* batch = FindBatch(path)) return Stage(*batch, std::move(edit));
  return SaveEdits(path, {std::move(edit)});
}

ProfileCache::Batch* ProfileCache::FindBatch(std::string_view path) {
  for (Batch& batch : batches_)
    if (batch.path == path) return &batch;
  return nullptr;
}

void ProfileCache::BeginBatch(std::string_view path) {
  Batch* batch = FindBatch(path);
  if (!batch) batch = &batches_.emplace_back(Batch{std::string(path)});
  ++batch->depth;
}

int ProfileCache::EndBatch(std::string_view path) {
  Batch* found = FindBatch(path);
  if (!found || --found->depth > 0) return 0;
  std::vector<Edit> edits = std::move(found->edits);
  batches_.erase(batches_.begin() + (found - batches_.data()));
  return edits.empty() ? 0 : SaveEdits(path, edits);
}

int ProfileCache::Stage(Batch& batch, Edit edit) {
  // Refused now, as the save would refuse it: the caller learns of a file it
  // may not write at the write, not at the batch's end.
  const Loaded loaded = Load(batch.path, false);
  if (int error = LoadError(loaded.status)) return error;
  if (int refused = store_->Writable(loaded.found, loaded.version.get())) return refused;
  batch.touched[UCase(TrimWhite(edit.section))].push_back(batch.edits.size());
  batch.edits.push_back(std::move(edit));
  batch.view.reset();
  return 0;
}

int ProfileCache::SaveEdits(std::string_view path, const std::vector<Edit>& edits) {
  // The largest size we held of the file while this write went on: a file
  // found empty or shorter than that, and modified a moment ago, is likely
  // another program's save caught between its truncation and its write.
  size_t known = 0;
  int waited = 0;
  for (int tries = 1;;) {
    Loaded loaded = Load(path, false);
    if (int error = LoadError(loaded.status)) return error;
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

    std::optional<std::string> edited = EditAll(*doc, edits);
    if (!edited) return 0;  // nothing changes: the file is not touched (nor created)

    std::shared_ptr<ProfileVersion> saved;
    const int error = store_->Save(loaded.found, loaded.version.get(), *edited, doc->content(), &saved);
    // Whether it failed or not, the version we read is gone: a failed save may
    // have left the file in any state the disk allowed, which the next read
    // looks at afresh.
    Forget(path);
    loaded.version.reset();
    if (error == kSaveStale) {
      // Another program saved the file after we read it: our edits go onto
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
