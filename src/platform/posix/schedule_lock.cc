#include "platform/posix/schedule_lock.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/posix/profile_files.h"
#include "runtime/ascii.h"

namespace qv::platform::posix {
namespace {

std::string SystemText(int err) { return std::strerror(err); }

// Where the schedule really is: its real folder (no links in it) and its
// name there.
struct Place {
  std::string file;       // the schedule's real path
  std::string lock_file;  // the lock file beside it
};

// 64-bit FNV-1a, for a lock file name too long to carry the schedule's.
uint64_t Hash(std::string_view text) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string LockName(const std::string& schedule_name) {
  // Folded to lower case: a scheduler given "QVSCHED.INI" reads (and saves)
  // "qvsched.ini" where only that exists, and two that start before either
  // file exists must meet all the same.
  std::string name = "." + LCase(schedule_name) + ".lock";
  if (name.size() <= NAME_MAX) return name;
  char hashed[40];
  std::snprintf(hashed, sizeof hashed, ".qvsched-%016llx.lock",
                static_cast<unsigned long long>(Hash(LCase(schedule_name))));
  return hashed;
}

// The schedule as the profile read finds it: another letter case where the
// name given is missing, symbolic links followed (even a dangling one, whose
// target a save creates), in a folder whose links are resolved too.
bool Resolve(std::string_view schedule, Place* place, std::string* reason) {
  std::string path = ResolveNoCase(std::string(schedule));
  char real[PATH_MAX];
  if (realpath(path.c_str(), real)) {
    path = real;
  } else {
    // Missing: follow what links there are by hand, then resolve the folder.
    for (int hops = 0; hops < 40; ++hops) {
      struct stat st;
      if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
      char target[PATH_MAX];
      ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
      if (n <= 0) break;
      target[n] = '\0';
      const std::string folder = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/') + 1);
      path = target[0] == '/' ? std::string(target) : JoinPath(folder, target);
    }
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
      *reason = std::string(schedule) + " names no file";
      return false;
    }
    if (!realpath(folder.c_str(), real)) {
      *reason = "the schedule's folder " + folder + ": " + SystemText(errno);
      return false;
    }
    path = JoinPath(real, name);
  }
  const size_t slash = path.rfind('/');
  place->file = path;
  place->lock_file = JoinPath(slash == 0 ? "/" : path.substr(0, slash), LockName(path.substr(slash + 1)));
  return true;
}

// A schedule's lock as held: the open files that hold it (-1: none).
struct HeldLock {
  int lock_file = -1;  // the lock file beside the schedule
  int schedule = -1;   // the schedule file itself (none while it is missing)
  std::string file;    // the schedule's real path
};

// Every lock this process holds, by handle: any thread may save.
std::mutex g_mutex;
std::map<int, HeldLock> g_held;
int g_next_handle = 1;

// flock() without waiting: 0, or the error.
int TryLock(int fd) {
  int locked;
  while ((locked = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  return locked == 0 ? 0 : errno;
}

// Opens `path` without following a final link and without blocking on a
// FIFO; -1 with errno set, ENOTSUP for anything but a plain file.
int OpenPlain(const std::string& path, int flags, mode_t mode = 0) {
  int fd = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = ENOTSUP;
    return -1;
  }
  return fd;
}

// The process holding a flock on the file open in `fd`: the system's table
// of locks names it wherever it runs (Linux); else the id the lock file
// `lock_fd` holds, written there by its holder; 0 when neither tells.
long HolderOf(int fd, int lock_fd) {
  struct stat st;
  if (fstat(fd, &st) == 0) {
    if (FILE* locks = std::fopen("/proc/locks", "re")) {
      char line[256];
      long found = 0;
      while (!found && std::fgets(line, sizeof line, locks)) {
        if (std::strstr(line, "->")) continue;  // a waiter, not a holder
        char kind[16];
        long pid = 0;
        unsigned dev_major = 0, dev_minor = 0;
        unsigned long inode = 0;
        if (std::sscanf(line, "%*d: %15s %*s %*s %ld %x:%x:%lu", kind, &pid, &dev_major, &dev_minor, &inode) ==
                5 &&
            std::strcmp(kind, "FLOCK") == 0 && pid > 0 && dev_major == major(st.st_dev) &&
            dev_minor == minor(st.st_dev) && inode == st.st_ino)
          found = pid;
      }
      std::fclose(locks);
      if (found) return found;
    }
  }
  if (lock_fd < 0) return 0;
  char text[32] = {};
  if (pread(lock_fd, text, sizeof text - 1, 0) <= 0) return 0;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  return pid > 0 && end != text && *end == '\n' ? pid : 0;
}

}  // namespace

std::string LockFilePath(std::string_view schedule) {
  Place place;
  std::string reason;
  return Resolve(schedule, &place, &reason) ? place.lock_file : "";
}

LockOutcome LockSchedule(std::string_view schedule, int* handle) {
  LockOutcome outcome;
  if (schedule.empty() || schedule.find('\0') != std::string_view::npos) {
    outcome.reason = "the schedule file name is not valid";
    return outcome;
  }
  Place place;
  if (!Resolve(schedule, &place, &outcome.reason)) return outcome;
  outcome.lock_file = place.lock_file;

  // The lock file: ours to write where we can, else opened to read only,
  // which still lets a lock on it be taken, or be seen taken.
  bool writable = true;
  int lock = OpenPlain(place.lock_file, O_RDWR | O_CREAT, 0644);
  int open_error = lock < 0 ? errno : 0;
  if (lock < 0 && errno == EACCES) {
    writable = false;
    lock = OpenPlain(place.lock_file, O_RDONLY);
    // Missing: the folder refused to take it, and that is what to say.
    if (lock < 0 && errno != ENOENT) open_error = errno;
  }
  std::string lock_fault =
      lock >= 0 ? "" : open_error == ENOTSUP || open_error == ELOOP ? "not a plain file" : SystemText(open_error);
  struct stat lock_st;
  if (lock >= 0 && (fstat(lock, &lock_st) != 0 || lock_st.st_nlink != 1)) {
    // A second name may be another user's hard link to a file of ours we
    // must neither write nor lock.
    lock_fault = "it has more than one name";
    close(lock);
    lock = -1;
  }
  if (lock >= 0) {
    if (const int err = TryLock(lock); err == EWOULDBLOCK) {
      outcome.result = LockResult::kHeldByOther;
      outcome.holder = HolderOf(lock, lock);
      close(lock);
      return outcome;
    } else if (err != 0) {
      lock_fault = SystemText(err);
      close(lock);
      lock = -1;
    }
  }

  // The schedule file itself; a missing one has nothing to lock yet.
  int file = OpenPlain(place.file, O_RDONLY);
  if (file >= 0) {
    if (const int err = TryLock(file); err == EWOULDBLOCK) {
      outcome.result = LockResult::kHeldByOther;
      outcome.holder = HolderOf(file, -1);
      close(file);
      if (lock >= 0) close(lock);
      return outcome;
    } else if (err != 0) {
      close(file);
      file = -1;
    }
  }

  if (lock >= 0) {
    if (writable && lock_st.st_uid == geteuid()) {
      // Readable by all whatever the umask: another user's scheduler reads
      // the id it is refused with.
      if ((lock_st.st_mode & 07777) != 0644) (void)fchmod(lock, 0644);
      const std::string id = std::to_string(getpid()) + "\n";
      if (ftruncate(lock, 0) != 0 || pwrite(lock, id.data(), id.size(), 0) != static_cast<ssize_t>(id.size())) {
        // The id only names us in another scheduler's refusal; the lock holds without it.
      }
    }
  } else if (file >= 0) {
    outcome.note = "cannot use the lock file " + place.lock_file + " (" + lock_fault +
                   "); a lock on the schedule file itself keeps a second qvsched off it";
  } else {
    outcome.note = "cannot use the lock file " + place.lock_file + " (" + lock_fault +
                   ") and the schedule does not exist yet: until a save makes it, nothing keeps a second qvsched off it";
  }
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    *handle = g_next_handle++;
    g_held[*handle] = HeldLock{lock, file, place.file};
  }
  outcome.result = LockResult::kLocked;
  return outcome;
}

void FollowLockedSchedules() {
  std::lock_guard<std::mutex> guard(g_mutex);
  for (auto& [handle, held] : g_held) {
    struct stat now, locked;
    if (stat(held.file.c_str(), &now) != 0 || !S_ISREG(now.st_mode)) continue;
    if (held.schedule >= 0 && fstat(held.schedule, &locked) == 0 && locked.st_dev == now.st_dev &&
        locked.st_ino == now.st_ino)
      continue;
    const int file = OpenPlain(held.file, O_RDONLY);
    if (file < 0) continue;
    // Taken by someone else already: nothing to move to; the old lock stays.
    if (TryLock(file) != 0) {
      close(file);
      continue;
    }
    if (held.schedule >= 0) close(held.schedule);
    held.schedule = file;
  }
}

namespace {

class HeldEditLock final : public EditLock {
 public:
  explicit HeldEditLock(int fd) : fd_(fd) {}
  ~HeldEditLock() override { close(fd_); }  // the lock ends with its file description
  HeldEditLock(const HeldEditLock&) = delete;
  HeldEditLock& operator=(const HeldEditLock&) = delete;

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<EditLock> LockScheduleForEdit(std::string_view schedule, int wait_ms) {
#ifdef F_OFD_SETLK
  if (schedule.empty() || schedule.find('\0') != std::string_view::npos) return nullptr;
  Place place;
  std::string reason;
  if (!Resolve(schedule, &place, &reason)) return nullptr;
  const int fd = OpenPlain(place.lock_file, O_RDWR | O_CREAT, 0644);
  if (fd < 0) return nullptr;
  struct stat st;
  // Another user's hard link is not ours to lock (see LockSchedule).
  if (fstat(fd, &st) != 0 || st.st_nlink != 1) {
    close(fd);
    return nullptr;
  }
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  // Polled rather than waited for, so that the wait has a bound.
  constexpr int kStepMs = 5;
  for (int waited = 0;; waited += kStepMs) {
    if (fcntl(fd, F_OFD_SETLK, &whole) == 0) return std::make_unique<HeldEditLock>(fd);
    if ((errno != EAGAIN && errno != EACCES && errno != EINTR) || waited >= wait_ms) break;
    usleep(kStepMs * 1000);
  }
  close(fd);
#else
  (void)schedule;
  (void)wait_ms;
#endif
  return nullptr;
}

void ReleaseSchedule(int handle) {
  std::lock_guard<std::mutex> guard(g_mutex);
  auto held = g_held.find(handle);
  if (held == g_held.end()) return;
  for (int fd : {held->second.lock_file, held->second.schedule})
    if (fd >= 0) close(fd);
  g_held.erase(held);
}

}  // namespace qv::platform::posix
