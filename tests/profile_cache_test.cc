// The profile cache every backend shares, over a store in memory that counts
// what the cache asks of the disk: the promises about cost (one parse per
// version, one comparison per hold) show only there.
#include "platform/profile_cache.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/errors.h"

namespace qv::platform {
namespace {

struct Generation final : ProfileVersion {
  explicit Generation(int number) : n(number) {}
  int n;
};

// Files as texts with a generation that every change bumps.
class MemoryStore final : public ProfileStore {
 public:
  struct File {
    std::string content;
    int generation = 0;
    bool read_only = false;
    bool versioned = true;  // false: the store cannot tell this file's versions apart
    bool settling = false;  // read as modified a moment ago
    bool too_large = false;
  };
  std::map<std::string, File> files;
  int reads = 0, checks = 0, saves = 0;
  int fail_saves_with = 0;
  std::vector<const ProfileVersion*> saved_over;  // the version each save was given
  std::vector<std::string> old_contents;          // and the content it replaced
  // Another program at work: called at every read, and before every save
  // (after the cache built its content, before the store compares versions).
  std::function<void()> on_read, before_save;

  void Change(const std::string& path, std::string content) {
    files[path].content = std::move(content);
    ++files[path].generation;
  }

  ProfileRead Read(std::string_view path) override {
    ++reads;
    if (on_read) on_read();
    auto it = files.find(std::string(path));
    if (it == files.end()) return {ProfileReadStatus::kMissing, {}, std::string(path), nullptr};
    if (it->second.too_large) return {ProfileReadStatus::kTooLarge, {}, std::string(path), nullptr};
    std::shared_ptr<ProfileVersion> version;
    if (it->second.versioned) version = std::make_shared<Generation>(it->second.generation);
    return {ProfileReadStatus::kLoaded, it->second.content, std::string(path), version, it->second.settling};
  }
  bool Unchanged(std::string_view path, ProfileVersion& version) override {
    ++checks;
    auto it = files.find(std::string(path));
    return it != files.end() && static_cast<Generation&>(version).n == it->second.generation;
  }
  int Writable(const std::string& found, const ProfileVersion*) override {
    auto it = files.find(found);
    return it != files.end() && it->second.read_only ? kErrPermissionDenied : 0;
  }
  int Save(const std::string& found, const ProfileVersion* version, std::string_view content,
           std::string_view old_content, std::shared_ptr<ProfileVersion>* saved) override {
    ++saves;
    saved_over.push_back(version);
    old_contents.emplace_back(old_content);
    if (fail_saves_with) return fail_saves_with;
    if (before_save) before_save();
    if (version && static_cast<const Generation*>(version)->n != files[found].generation) return kSaveStale;
    Change(found, std::string(content));
    *saved = std::make_shared<Generation>(files[found].generation);
    return 0;
  }
};

class ProfileCacheTest : public ::testing::Test {
 protected:
  MemoryStore* store = new MemoryStore;
  ProfileCache cache{std::unique_ptr<ProfileStore>(store)};

  std::string Get(const std::string& key, const std::string& path = "a.ini", size_t size = 64) {
    return cache.Get("S", key, "dflt", size, path);
  }
  int Set(const std::string& key, const Text& value, const std::string& path = "a.ini") {
    return cache.Write("S", key, value, path);
  }
};

TEST_F(ProfileCacheTest, ReadsCompareAtEveryCallOutsideAHoldAndOncePerHoldWithin) {
  store->Change("a.ini", "[S]\nk=1\n");
  EXPECT_EQ(Get("k"), "1");
  EXPECT_EQ(Get("k"), "1");
  EXPECT_EQ(Get("j"), "dflt");
  EXPECT_EQ(store->reads, 1);
  EXPECT_EQ(store->checks, 2);

  store->Change("a.ini", "[S]\nk=2\n");
  EXPECT_EQ(Get("k"), "2");
  EXPECT_EQ(store->reads, 2);

  store->checks = 0;
  cache.Hold("a.ini", true);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(Get("k"), "2");
  EXPECT_EQ(store->checks, 1);
  store->Change("a.ini", "[S]\nk=3\n");
  EXPECT_EQ(Get("k"), "2") << "a held file reads as one version";
  cache.Hold("a.ini", false);
  EXPECT_EQ(Get("k"), "3");
  EXPECT_EQ(store->reads, 3);
}

TEST_F(ProfileCacheTest, AReadWithoutRoomLooksAtNothing) {
  store->Change("a.ini", "[S]\nk=1\n");
  EXPECT_EQ(Get("k", "a.ini", 0), "");
  EXPECT_EQ(Get("k", "missing.ini", 0), "");
  EXPECT_EQ(store->reads + store->checks, 0);
}

TEST_F(ProfileCacheTest, WritesCompareAlwaysAndKeepWhatTheySaved) {
  store->Change("a.ini", "[S]\nk=1\n");
  cache.Hold("a.ini", true);
  EXPECT_EQ(Get("k"), "1");
  store->Change("a.ini", "[S]\nk=1\nj=1\n");  // behind the hold's back
  ASSERT_EQ(Set("k", "2"), 0);
  EXPECT_EQ(store->files["a.ini"].content, "[S]\nk=2\nj=1\n") << "the write saw the change";
  const int reads = store->reads, checks = store->checks;
  EXPECT_EQ(Get("k"), "2");
  EXPECT_EQ(Get("j"), "1");
  EXPECT_EQ(store->reads, reads) << "what was saved is read back without a parse";
  EXPECT_EQ(store->checks, checks) << "and trusted by the hold";

  // A failed save forgets the file: the next read looks at the disk again.
  store->fail_saves_with = kErrDiskFull;
  EXPECT_EQ(Set("k", "3"), kErrDiskFull);
  EXPECT_EQ(Get("k"), "2");
  EXPECT_EQ(store->reads, reads + 1);
  cache.Hold("a.ini", false);
}

TEST_F(ProfileCacheTest, TheStoreJudgesWritesBeforeTheEditAndSavesOverTheVersionItRead) {
  store->Change("a.ini", "[S]\nk=1\n");
  store->files["a.ini"].read_only = true;
  EXPECT_EQ(Set("k", "1"), kErrPermissionDenied) << "even a write that changes nothing";
  EXPECT_EQ(Set("k", "2"), kErrPermissionDenied);
  EXPECT_EQ(Set("k", "2", ""), kErrInvalidCall) << "an empty file name never reaches the store";
  EXPECT_EQ(store->saves, 0);

  store->files["a.ini"].read_only = false;
  EXPECT_EQ(Set("k", Text::Absent(), "new.ini"), 0);  // deleting what is not there
  EXPECT_EQ(store->saves, 0);
  EXPECT_FALSE(store->files.count("new.ini")) << "creates no file";

  ASSERT_EQ(Set("k", "2"), 0);
  ASSERT_EQ(Set("k", "1", "new.ini"), 0);
  ASSERT_EQ(store->saved_over.size(), 2u);
  EXPECT_NE(store->saved_over[0], nullptr) << "a save learns how the file was read";
  EXPECT_EQ(store->saved_over[1], nullptr) << "a new file was read as nothing";
  EXPECT_EQ(store->old_contents, (std::vector<std::string>{"[S]\nk=1\n", ""}));
}

TEST_F(ProfileCacheTest, KeepsTheFourFilesUsedLastAndNoFileItCannotTellApart) {
  for (const char* name : {"1.ini", "2.ini", "3.ini", "4.ini", "5.ini"}) store->Change(name, "[S]\nk=v\n");
  for (const char* name : {"1.ini", "2.ini", "3.ini", "4.ini", "5.ini", "5.ini", "2.ini"})
    ASSERT_EQ(Get("k", name), "v");
  EXPECT_EQ(store->reads, 5);
  EXPECT_EQ(Get("k", "1.ini"), "v");  // the least recently used went
  EXPECT_EQ(store->reads, 6);

  store->Change("odd.ini", "[S]\nk=v\n");
  store->files["odd.ini"].versioned = false;
  cache.Hold("odd.ini", true);
  EXPECT_EQ(Get("k", "odd.ini"), "v");
  EXPECT_EQ(Get("k", "odd.ini"), "v");
  EXPECT_EQ(store->reads, 8);
  cache.Hold("odd.ini", false);
}

TEST_F(ProfileCacheTest, ASaveOverAnotherProgramsSaveIsBuiltAgainOnWhatItWrote) {
  store->Change("a.ini", "[S]\nk=1\n");
  int their_saves = 2;
  store->before_save = [&] {
    if (their_saves > 0) store->Change("a.ini", "[S]\nk=1\nx=" + std::to_string(their_saves--) + "\n");
  };
  ASSERT_EQ(Set("k", "2"), 0);
  EXPECT_EQ(store->files["a.ini"].content, "[S]\nk=2\nx=1\n") << "theirs kept, ours applied to it";
  EXPECT_EQ(store->saves, 3);
  EXPECT_EQ(Get("k"), "2");

  // A program that rewrites the file without pause wins after a few tries:
  // the write fails rather than race it for ever.
  int n = 0;
  store->before_save = [&] { store->Change("a.ini", "[S]\nx=" + std::to_string(++n) + "\n"); };
  EXPECT_EQ(Set("k", "3"), kErrPathFileAccess);
  EXPECT_EQ(store->files["a.ini"].content, "[S]\nx=" + std::to_string(n) + "\n");
}

TEST_F(ProfileCacheTest, AFileCaughtShortMidWriteIsWaitedForNotSavedOn) {
  const std::string full = "[S]\nk=1\nlong=" + std::string(40, 'x') + "\n";
  store->Change("a.ini", full);
  EXPECT_EQ(Get("k"), "1");
  // Another program truncated the file and has not written it yet.
  store->Change("a.ini", "");
  store->files["a.ini"].settling = true;
  int reads_while_short = 0;
  store->on_read = [&] {
    if (++reads_while_short == 3) {
      store->Change("a.ini", full + "theirs=1\n");
      store->files["a.ini"].settling = false;
    }
  };
  ASSERT_EQ(Set("k", "2"), 0);
  EXPECT_EQ(store->files["a.ini"].content, "[S]\nk=2\nlong=" + std::string(40, 'x') + "\ntheirs=1\n");
  EXPECT_EQ(store->saves, 1);

  // Shorter, but not changed a moment ago: a file made shorter on purpose.
  store->on_read = nullptr;
  store->Change("a.ini", "[S]\n");
  ASSERT_EQ(Set("k", "3"), 0);
  EXPECT_EQ(store->files["a.ini"].content, "[S]\nk=3\n");
}

TEST_F(ProfileCacheTest, AFileTooLargeReadsAsNoFileAndIsNotWritten) {
  store->Change("a.ini", "[S]\nk=1\n");
  store->files["a.ini"].too_large = true;
  EXPECT_EQ(Get("k"), "dflt");
  EXPECT_EQ(Set("k", "2"), kErrPathFileAccess);
  EXPECT_EQ(store->saves, 0);
}

// A batch: the same bytes as the writes one by one, in one save, whether
// they only store new values of keys that exist (one pass) or not; reads see
// them at once; nested batches save when the outer one ends.
TEST_F(ProfileCacheTest, ABatchSavesItsWritesOnceAsTheyWouldBeOneByOne) {
  const std::string start = "; note\n[S]\nk = 1\nj=2\nK=3\n[T]\nx=1\n";
  using Write = std::tuple<Text, Text, Text>;
  const std::vector<std::vector<Write>> cases = {
      // Keys that exist: a repeated key, a value with leading blanks, one unchanged.
      {{"T", "x", "  9"}, {"s", "K", "10"}, {"S", "j", "2"}, {" S ", "k", "12"}},
      // Added, removed, a section gone and made again.
      {{"S", "k", "10"}, {"S", "new", "n"}, {"T", Text::Absent(), Text::Absent()}, {"U", "y", "2"},
       {"S", "j", Text::Absent()}, {"T", "z", "1"}, {"S", "k", "11"}},
  };
  for (const std::vector<Write>& writes : cases) {
    MemoryStore* alone = new MemoryStore;
    ProfileCache one_by_one{std::unique_ptr<ProfileStore>(alone)};
    alone->Change("a.ini", start);
    store->Change("a.ini", start);
    store->saves = 0;
    for (const auto& [sec, key, value] : writes) ASSERT_EQ(one_by_one.Write(sec, key, value, "a.ini"), 0);

    cache.BeginBatch("a.ini");
    cache.BeginBatch("a.ini");
    for (const auto& [sec, key, value] : writes) ASSERT_EQ(cache.Write(sec, key, value, "a.ini"), 0);
    for (const char* key : {"k", "j", "new"})
      EXPECT_EQ(Get(key), one_by_one.Get("S", key, "dflt", 64, "a.ini")) << "reads see the batch: " << key;
    EXPECT_EQ(cache.Get("T", "x", "gone", 64, "a.ini"), one_by_one.Get("T", "x", "gone", 64, "a.ini"));
    EXPECT_EQ(cache.Get("S", Text::Absent(), "", 64, "a.ini"), one_by_one.Get("S", Text::Absent(), "", 64, "a.ini"));
    EXPECT_EQ(cache.EndBatch("a.ini"), 0);
    EXPECT_EQ(store->saves, 0) << "the inner batch's end saves nothing";
    EXPECT_EQ(store->files["a.ini"].content, start);
    EXPECT_EQ(cache.EndBatch("a.ini"), 0);
    EXPECT_EQ(store->saves, 1);
    EXPECT_EQ(store->files["a.ini"].content, alone->files["a.ini"].content);
  }

  // A batch that changes nothing, and one of a file that does not exist yet.
  store->saves = 0;
  cache.BeginBatch("a.ini");
  ASSERT_EQ(Set("k", "11"), 0);
  EXPECT_EQ(cache.EndBatch("a.ini"), 0);
  EXPECT_EQ(store->saves, 0);
  cache.BeginBatch("b.ini");
  ASSERT_EQ(Set("k", "1", "b.ini"), 0);
  ASSERT_EQ(Set("j", "2", "b.ini"), 0);
  EXPECT_EQ(Get("j", "b.ini"), "2");
  EXPECT_FALSE(store->files.count("b.ini"));
  EXPECT_EQ(cache.EndBatch("b.ini"), 0);
  EXPECT_EQ(store->files["b.ini"].content, "[S]\r\nk=1\r\nj=2\r\n");
  EXPECT_EQ(store->saves, 1);
}

// Another program's saves, before a batch's write or under its save, are
// kept: the batch's edits go onto what it wrote. A file the store refuses
// refuses the write itself; a save that fails makes none of the batch.
TEST_F(ProfileCacheTest, ABatchKeepsOtherProgramsSavesAndFailsAsAWhole) {
  store->Change("a.ini", "[S]\nk=1\n");
  cache.BeginBatch("a.ini");
  ASSERT_EQ(Set("k", "2"), 0);
  store->Change("a.ini", "[S]\nk=1\ntheirs=1\n");
  ASSERT_EQ(Set("j", "3"), 0);
  EXPECT_EQ(Get("theirs"), "1") << "a write after their save builds the view on it";
  store->before_save = [&] {
    store->before_save = nullptr;
    store->Change("a.ini", "[S]\nk=1\ntheirs=2\n");
  };
  EXPECT_EQ(cache.EndBatch("a.ini"), 0);
  EXPECT_EQ(store->files["a.ini"].content, "[S]\nk=2\ntheirs=2\nj=3\n");

  store->files["a.ini"].read_only = true;
  cache.BeginBatch("a.ini");
  EXPECT_EQ(Set("k", "4"), kErrPermissionDenied);
  EXPECT_EQ(Get("k"), "2");
  EXPECT_EQ(cache.EndBatch("a.ini"), 0);

  store->files["a.ini"].read_only = false;
  store->fail_saves_with = kErrDiskFull;
  const int saves = store->saves;
  cache.BeginBatch("a.ini");
  ASSERT_EQ(Set("k", "5"), 0);
  ASSERT_EQ(Set("j", "5"), 0);
  EXPECT_EQ(cache.EndBatch("a.ini"), kErrDiskFull);
  EXPECT_EQ(store->saves, saves + 1);
  store->fail_saves_with = 0;
  EXPECT_EQ(Get("k"), "2") << "nothing of a failed batch is kept";
}

}  // namespace
}  // namespace qv::platform
