#include "platform/posix/profile_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/profile_encoding.h"
#include "platform/profile_rules.h"
#include "runtime/ascii.h"
#include "runtime/errors.h"

namespace qv::platform::posix {
namespace {

int64_t Nanoseconds(const struct timespec& ts) { return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec; }

// Reads the rest of `fd` into `*out`, but never more than `limit` bytes in
// all: a file that grows past it while it is read is refused as well.
// Returns 0, an errno value, or EFBIG for a file beyond the limit.
int ReadAll(int fd, std::string* out, size_t limit) {
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (static_cast<size_t>(n) > limit - std::min(limit, out->size())) return EFBIG;
    out->append(buf, static_cast<size_t>(n));
  }
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The temporary file of a save of the file `name` is "." + name + "." and
// six characters mkostemp chose.
std::string TemporaryPrefix(const std::string& name) { return "." + name + "."; }

bool IsTemporaryOf(std::string_view entry, const std::string& prefix) {
  if (entry.size() != prefix.size() + 6 || entry.substr(0, prefix.size()) != prefix) return false;
  return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entry.end(),
                     [](char c) {
                       return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
                     });
}

// The file a write to `path` lands in: `path` with the symbolic links of its
// last part followed (those among its folders the system follows anyway). A
// link to a missing file gives the missing file. Returns 0 or an errno value.
int FollowLinks(std::string path, std::string* file) {
  for (int hops = 0; hops < 40; ++hops) {  // the system's own limit for a path
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *file = std::move(path);
      return 0;
    }
    std::string target(PATH_MAX, '\0');
    ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return errno;
    if (static_cast<size_t>(n) >= target.size()) return ENAMETOOLONG;
    target.resize(static_cast<size_t>(n));
    path = !target.empty() && target.front() == '/' ? target : JoinPath(FolderOf(path), target);
  }
  return ELOOP;
}

// A version of a file: the file read or saved, held open, what tells it from
// the next version, and the encoding a save writes back.
class HeldFile final : public ProfileVersion {
 public:
  explicit HeldFile(int fd) : fd_(fd) {}
  ProfileEncoding encoding = ProfileEncoding::kBytes;
  ~HeldFile() override { close(fd_); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtime_ns = 0;
    int64_t ctime_ns = 0;
    bool operator==(const Identity&) const = default;
  };

  static Identity IdentityOf(const struct stat& st) {
    return Identity{st.st_dev, st.st_ino, st.st_size, Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
  }

  // The file's identity now; false when it was replaced or deleted.
  bool IdentityNow(Identity* id) const {
    struct stat st;
    if (fstat(fd_, &st) != 0 || st.st_nlink == 0) return false;
    *id = IdentityOf(st);
    return true;
  }

  // Takes the descriptor `fd` as the version of its file as it is now; null
  // when that cannot be told (the file is gone already).
  static std::shared_ptr<HeldFile> Of(int fd) {
    auto held = std::make_shared<HeldFile>(fd);
    if (!held->IdentityNow(&held->identity_)) return nullptr;
    return held;
  }
  // Takes `fd` as the version whose status was `st`, taken before its
  // content was read: a change while it was read then shows as a change.
  static std::shared_ptr<HeldFile> Of(int fd, const struct stat& st) {
    auto held = std::make_shared<HeldFile>(fd);
    if (st.st_nlink == 0) return nullptr;
    held->identity_ = IdentityOf(st);
    return held;
  }
  // Takes `fd`, our replacement now in the file's place, as the version we
  // wrote: its size and modification time as `written` found them before
  // the rename, so that another program's write into it between the rename
  // and now shows as a change (the rename itself changes only its change
  // time, taken now).
  static std::shared_ptr<HeldFile> Written(int fd, const struct stat& written) {
    auto held = Of(fd);
    if (held) {
      held->identity_.size = written.st_size;
      held->identity_.mtime_ns = Nanoseconds(written.st_mtim);
    }
    return held;
  }

  bool Unchanged() const {
    Identity now;
    return IdentityNow(&now) && now == identity_;
  }

  // After our replacement was exchanged into the file's place, the file
  // moved out to `moved` must be this version still: the same file, with
  // the same size and modification time (the move itself changes its
  // change time). False when another program saved it in between.
  bool MovedTo(const std::string& moved) const {
    struct stat st, at;
    return fstat(fd_, &st) == 0 && lstat(moved.c_str(), &at) == 0 && at.st_dev == identity_.dev &&
           at.st_ino == identity_.ino && st.st_dev == identity_.dev && st.st_ino == identity_.ino &&
           st.st_size == identity_.size && Nanoseconds(st.st_mtim) == identity_.mtime_ns;
  }

  // The file `fd` (opened by its name again) is still this version.
  bool Is(int fd) const {
    struct stat st;
    return fstat(fd, &st) == 0 && st.st_dev == identity_.dev && st.st_ino == identity_.ino && Unchanged();
  }

 private:
  int fd_;
  Identity identity_;
};

// ReplaceFile's answer when the file must be written in place instead.
constexpr int kReplaceRefused = -1;

// Puts the finished temporary file `temp` in the place of `path`. `read` is
// the version the content was built on (null when the file is created, or
// when its version could not be told): the save goes through only while
// the file is still that version. Returns 0, an errno value, or kSaveStale.
//
// The check is as close to the replacement as the system allows: the
// temporary is written and synced first, the version is compared right
// before the rename, and where the system can exchange two names in one
// step the old file is looked at once more after the exchange, and put
// back when another program saved it in between (it then held our content
// for that moment only). A file created is put in place only where no file
// appeared meanwhile. `out` is our replacement, held open, and `written` its
// status before the rename: when another program also wrote into it after
// the exchange, that write is the newest and it stays in place; the caller
// then applies its edit again onto it.
//
// The temporary is removed whatever happens, except where an exchange could
// not be undone: it then holds the other program's version, which stays.
int PutInPlace(const std::string& temp, const std::string& path, const HeldFile* read, bool created,
               int out, const struct stat& written) {
  int err = 0;
  if (read && !read->Unchanged()) {
    unlink(temp.c_str());
    return kSaveStale;
  }
#ifdef __linux__
  if (read) {
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
      if (read->MovedTo(temp)) {
        unlink(temp.c_str());  // the version we read, now replaced
        return 0;
      }
      struct stat now;
      if (fstat(out, &now) == 0 &&
          (now.st_size != written.st_size || Nanoseconds(now.st_mtim) != Nanoseconds(written.st_mtim))) {
        // Both changed: an in-place writer saved into the old file before the
        // exchange and into ours after it (or two writers did). Ours holds
        // the later save, which its writer was told had landed; putting the
        // old one back would lose it.
        unlink(temp.c_str());
        return kSaveStale;
      }
      // Theirs goes back; ours, now under the temporary name, goes away.
      if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0)
        return errno;  // theirs is kept under the temporary name
      unlink(temp.c_str());
      return kSaveStale;
    }
    err = errno;
    if (err == ENOENT) {  // removed since the check: gone, not ours to create blindly
      unlink(temp.c_str());
      return kSaveStale;
    }
  } else if (created) {
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
    err = errno;
    if (err == EEXIST) {
      unlink(temp.c_str());
      return kSaveStale;
    }
  }
#else
  (void)created;
  (void)out;
  (void)written;
#endif
  // No exchange on this system or file system: the check just before the
  // rename is all there is.
  if (err == 0 || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP)
    err = rename(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
  if (err) unlink(temp.c_str());
  return err;
}

// Writes `content` to a temporary file beside `path` and renames it over
// `path`, so the file on disk is always either the old or the new version
// whole, even after a crash. `old` is the existing file's status, or null
// when it is created; `read` the version the content was built on (see
// PutInPlace). Returns 0 with the new file open in `*fd` and its status
// before the rename in `*written`, an error number,
// kSaveStale, or kReplaceRefused when the folder lets us write the file but
// not replace it (no write permission on the folder, a sticky folder, or an
// owner we cannot give the new file): the file is then written in place.
int ReplaceFile(const std::string& path, std::string_view content, const struct stat* old,
                const HeldFile* read, int* fd, struct stat* written) {
  std::string folder = FolderOf(path);
  std::string temp = JoinPath(folder, TemporaryPrefix(NameOf(path)) + "XXXXXX");
  int out = mkostemp(temp.data(), O_CLOEXEC);
  if (out < 0) {
    if (old && (errno == EACCES || errno == EPERM || errno == EROFS)) return kReplaceRefused;
    return ErrorFromErrno(errno);
  }
  // Held until the rename: a temporary file whose lock can be taken belongs
  // to a save that died, and the next start removes it (RemoveStaleTemporaries).
  (void)flock(out, LOCK_EX | LOCK_NB);
  mode_t mode = 0;
  if (old) {
    mode = old->st_mode & 07777;
  } else {
    // The schedule holds command lines the scheduler runs: only its owner
    // may change it, whatever the umask allows.
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask & ~mode_t{022};
  }
  int error = 0;
  // Keep the owner; where we may not give it away, the file keeps it by being
  // written in place.
  if (old && (old->st_uid != geteuid() || old->st_gid != getegid()) &&
      fchown(out, old->st_uid, old->st_gid) != 0)
    error = kReplaceRefused;
  if (!error && fchmod(out, mode) != 0 && errno != EPERM) error = ErrorFromErrno(errno);
  if (!error && !WriteAll(out, content)) error = ErrorFromErrno(errno);
  if (!error && fsync(out) != 0) error = ErrorFromErrno(errno);
  if (!error && fstat(out, written) != 0) error = ErrorFromErrno(errno);
  if (!error) {
    // From here the temporary is PutInPlace's to remove.
    const int put = PutInPlace(temp, path, read, old == nullptr, out, *written);
    if (put != 0) {
      close(out);
      if (put == kSaveStale) return kSaveStale;
      return old && (put == EACCES || put == EPERM) ? kReplaceRefused : ErrorFromErrno(put);
    }
  }
  if (error) {
    close(out);
    unlink(temp.c_str());
    return error;
  }
  // The rename lives in the folder: without this a crash can bring back the
  // old name pointing at the old file, or no file at all. The new contents
  // are in place either way, so a folder that cannot be synced (some file
  // systems refuse) does not turn the write into a failure.
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)fsync(dir);
    close(dir);
  }
  (void)flock(out, LOCK_UN);
  *fd = out;
  return 0;
}

// Writes `content` over the existing file `path`, keeping its inode, owner,
// mode and every other name it has. Not atomic: when the write fails half
// way, the old content (`old_content`) is put back as far as the disk lets us.
// Only while the file opened is still `read`, the version the content was
// built on (when known); else nothing is written and kSaveStale returned.
int WriteInPlace(const std::string& path, std::string_view content, std::string_view old_content,
                 const HeldFile* read, int* fd) {
  // Not blocking: a FIFO put in the file's place must not hang the save.
  int out = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (out < 0) return errno == ENXIO ? kErrPathFileAccess : ErrorFromErrno(errno);
  struct stat st;
  if (fstat(out, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(out);
    return kErrPathFileAccess;
  }
  if (read && !read->Is(out)) {
    close(out);
    return kSaveStale;
  }
  int error = 0;
  if (!WriteAll(out, content) || ftruncate(out, static_cast<off_t>(content.size())) != 0)
    error = ErrorFromErrno(errno);
  if (error) {
    if (lseek(out, 0, SEEK_SET) == 0 && WriteAll(out, old_content))
      (void)!ftruncate(out, static_cast<off_t>(old_content.size()));
    (void)fsync(out);
    close(out);
    return error;
  }
  if (fsync(out) != 0) {
    error = ErrorFromErrno(errno);
    close(out);
    return error;
  }
  *fd = out;
  return 0;
}

}  // namespace

int ErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return kErrPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return kErrPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrDiskFull;
    case ENOMEM:
      return kErrOutOfMemory;
    case ENAMETOOLONG:
    case EINVAL:
      return kErrBadFileName;
    case EIO:
      return kErrDeviceUnavailable;
    default:
      return kErrPathFileAccess;
  }
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (out.empty() || out.back() != '/') out += '/';
  out.append(name);
  return out;
}

std::string ResolveNoCase(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) return path;
  std::string folder = FolderOf(path);
  std::string name = path.substr(path.find_last_of('/') == std::string::npos
                                     ? 0
                                     : path.find_last_of('/') + 1);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return path;
  std::string found;
  while (struct dirent* e = readdir(dir)) {
    if (EqualsNoCase(e->d_name, name) && (found.empty() || LessNoCase(e->d_name, found)))
      found = e->d_name;
  }
  closedir(dir);
  if (found.empty()) return path;
  return JoinPath(folder, found);
}

int RemoveStaleTemporaries(const std::string& file) {
  // The temporary files lie beside the file a save replaces: the target of
  // the name's symbolic links.
  std::string target;
  if (FollowLinks(ResolveNoCase(file), &target) != 0) return 0;
  const std::string folder = FolderOf(target);
  const std::string prefix = TemporaryPrefix(NameOf(target));
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  std::vector<std::string> candidates;
  while (struct dirent* e = readdir(dir))
    if (IsTemporaryOf(e->d_name, prefix)) candidates.push_back(e->d_name);
  closedir(dir);

  int removed = 0;
  for (const std::string& name : candidates) {
    const std::string temp = JoinPath(folder, name);
    int fd = open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, now;
    // A live save holds its lock until its rename: a lock we can take means
    // the writer is gone. The name must still be the file we locked, not
    // the name of a file renamed meanwhile.
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(temp.c_str(), &now) == 0 &&
        now.st_dev == held.st_dev && now.st_ino == held.st_ino && unlink(temp.c_str()) == 0)
      ++removed;
    close(fd);
  }
  return removed;
}

ProfileRead PosixProfileStore::Read(std::string_view requested) {
  // Not blocking, then only a regular file is read: opening a FIFO for
  // reading would wait for a writer that may never come. A name that differs
  // only in letter case is looked for when the name asked for is missing.
  std::string path(requested);
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
  int fd = open(path.c_str(), kFlags);
  if (fd < 0 && errno == ENOENT) {
    std::string other = ResolveNoCase(path);
    if (other != path) {
      path = other;
      fd = open(path.c_str(), kFlags);
    }
  }
  if (fd < 0)
    return {errno == ENOENT || errno == ENOTDIR ? ProfileReadStatus::kMissing
                                                : ProfileReadStatus::kUnreadable,
            {}, std::move(path), nullptr};
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return {ProfileReadStatus::kNotAFile, {}, std::move(path), nullptr};
  }
  // Judged by its size before a byte is read: a huge (or sparse) file costs
  // one fstat, not its size in memory.
  if (st.st_size > kMaxProfileFileBytes) {
    close(fd);
    return {ProfileReadStatus::kTooLarge, {}, std::move(path), nullptr};
  }
  std::string content;
  content.reserve(static_cast<size_t>(st.st_size));
  if (int err = ReadAll(fd, &content, static_cast<size_t>(kMaxProfileFileBytes))) {
    close(fd);
    return {err == EFBIG ? ProfileReadStatus::kTooLarge : ProfileReadStatus::kUnreadable, {},
            std::move(path), nullptr};
  }
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const bool settling = Nanoseconds(now) - Nanoseconds(st.st_mtim) < int64_t{kSettleMilliseconds} * 1000000;
  ProfileEncoding encoding;
  content = DecodeProfileBytes(std::move(content), &encoding);
  // The version is the file as it was before the read: a change while it
  // was read makes it stale at once.
  std::shared_ptr<HeldFile> version = HeldFile::Of(fd, st);
  if (version) version->encoding = encoding;
  return {ProfileReadStatus::kLoaded, std::move(content), std::move(path), std::move(version), settling};
}

bool PosixProfileStore::Unchanged(std::string_view, ProfileVersion& version) {
  return static_cast<const HeldFile&>(version).Unchanged();
}

int PosixProfileStore::Writable(const std::string& found, const ProfileVersion*) {
  // Write through symbolic links to the file they name, so a link stays a
  // link; a link whose target is missing creates the target.
  std::string path;
  if (int err = FollowLinks(found, &path)) return ErrorFromErrno(err);
  struct stat st;
  // The read-only attribute: no write permission bit at all, or no access for us.
  if (stat(path.c_str(), &st) == 0 && ((st.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0))
    return kErrPermissionDenied;
  return 0;
}

int PosixProfileStore::Save(const std::string& found, const ProfileVersion* version, std::string_view content,
                            std::string_view old_content, std::shared_ptr<ProfileVersion>* saved) {
  std::string path;
  if (int err = FollowLinks(found, &path)) return ErrorFromErrno(err);
  struct stat st;
  const bool exists = stat(path.c_str(), &st) == 0;
  // A file that appeared or went away since it was read is another
  // program's doing: read it again.
  const auto* read = static_cast<const HeldFile*>(version);
  if (exists ? read == nullptr : read != nullptr && errno == ENOENT) return kSaveStale;
  // Changed already: no temporary is written for nothing.
  if (read && !read->Unchanged()) return kSaveStale;
  // A file read as UTF-16 is written back so, mark and byte order kept.
  const ProfileEncoding encoding = read ? read->encoding : ProfileEncoding::kBytes;
  std::string encoded, old_encoded;
  if (encoding != ProfileEncoding::kBytes) {
    encoded = EncodeProfileText(content, encoding);
    old_encoded = EncodeProfileText(old_content, encoding);
    content = encoded;
    old_content = old_encoded;
  }
  // Replacing is the safe way, but it leaves any other hard link with the old
  // contents and needs write access to the folder. Those files, and anything
  // that is not a plain file, are written in place instead, as the platform
  // itself writes them: a writable file in a read-only folder stays writable.
  int fd = -1;
  int error = kReplaceRefused;
  if (!exists || (S_ISREG(st.st_mode) && st.st_nlink == 1)) {
    struct stat written;
    error = ReplaceFile(path, content, exists ? &st : nullptr, read, &fd, &written);
    if (!error) {
      std::shared_ptr<HeldFile> now = HeldFile::Written(fd, written);
      if (now) now->encoding = encoding;
      *saved = std::move(now);
      return 0;
    }
  }
  if (error == kReplaceRefused) error = WriteInPlace(path, content, old_content, read, &fd);
  if (error) return error;
  // The descriptor now refers to the file on disk: it is the new version.
  std::shared_ptr<HeldFile> now = HeldFile::Of(fd);
  if (now) now->encoding = encoding;
  *saved = std::move(now);
  return 0;
}

}  // namespace qv::platform::posix
