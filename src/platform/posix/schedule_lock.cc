#include "platform/posix/schedule_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/posix/profile_files.h"

namespace qv::platform::posix {
namespace {

std::string SystemText(int err) { return std::strerror(err); }

// The path that names the schedule whichever way it is given: relative or
// absolute, through symbolic links or not. The file is replaced on every save,
// so its inode is no identity; a missing file (a first run) still has a path.
std::string CanonicalPath(std::string_view schedule) {
  std::error_code ec;
  std::filesystem::path given{std::string(schedule)};
  std::filesystem::path path = std::filesystem::weakly_canonical(given, ec);
  if (ec) path = std::filesystem::absolute(given, ec).lexically_normal();
  return path.string();
}

// 64-bit FNV-1a: short, stable across builds and machines, and more than
// enough to keep the few schedules of one user apart.
uint64_t Hash(std::string_view text) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

int OpenRuntimeFolder(std::string* folder, std::string* reason) {
  if (const char* runtime = getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    // The session's own folder: used as it is, never swapped for another.
    // A scheduler started with the variable and one started without it would
    // otherwise lock in different places and both run.
    *folder = runtime;
    int fd = open(runtime, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) *reason = "the runtime folder " + *folder + " (XDG_RUNTIME_DIR): " + SystemText(errno);
    return fd;
  }
  const char* tmp = getenv("TMPDIR");
  *folder = JoinPath(tmp && *tmp ? tmp : "/tmp", "qvsched-" + std::to_string(geteuid()));
  if (mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) {
    *reason = "cannot create the folder " + *folder + ": " + SystemText(errno);
    return -1;
  }
  // Anyone may create names in the temporary folder: what is there must be
  // a folder of ours that nobody else can enter, not a link to elsewhere.
  int fd = open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    *reason = "the folder " + *folder + ": " +
              (err == ELOOP || err == ENOTDIR ? std::string("not a folder") : SystemText(err));
    return -1;
  }
  struct stat st;
  std::string fault;
  if (fstat(fd, &st) != 0) {
    fault = SystemText(errno);
  } else if (st.st_uid != geteuid()) {
    fault = "it belongs to user " + std::to_string(st.st_uid) + ", not to us";
  } else if (st.st_mode & 077) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    fault = std::string("other users may use it (mode ") + mode + ")";
  }
  if (!fault.empty()) {
    close(fd);
    *reason = "the folder " + *folder + " is not private: " + fault;
    return -1;
  }
  return fd;
}

std::string LockFileName(std::string_view schedule) {
  char name[40];
  std::snprintf(name, sizeof name, "qvsched-%016llx.lock",
                static_cast<unsigned long long>(Hash(CanonicalPath(schedule))));
  return name;
}

LockOutcome LockSchedule(std::string_view schedule, int* fd) {
  LockOutcome outcome;
  if (schedule.empty() || schedule.find('\0') != std::string_view::npos) {
    outcome.reason = "the schedule file name is not valid";
    return outcome;
  }
  const std::string name = LockFileName(schedule);
  std::string folder;
  int dir = OpenRuntimeFolder(&folder, &outcome.reason);
  outcome.lock_file = JoinPath(folder, name);
  if (dir < 0) return outcome;

  // Never group or world writable: it sits among the user's private files.
  int file = openat(dir, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  int err = errno;
  close(dir);
  if (file < 0) {
    outcome.reason = SystemText(err);
    return outcome;
  }
  int locked;
  while ((locked = flock(file, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (locked != 0) {
    err = errno;
    close(file);
    if (err == EWOULDBLOCK) {
      outcome.result = LockResult::kHeldByOther;
    } else {
      outcome.reason = SystemText(err);
    }
    return outcome;
  }
  outcome.result = LockResult::kLocked;
  *fd = file;
  return outcome;
}

}  // namespace qv::platform::posix
