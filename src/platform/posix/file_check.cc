#include "platform/posix/file_check.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/posix/profile_files.h"
#include "platform/profile_rules.h"
#include "runtime/errors.h"

namespace qv::platform::posix {
namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string RealPath(const std::string& path) {
  char real[PATH_MAX];
  return realpath(path.c_str(), real) ? std::string(real) : std::string();
}

std::string UserName(uid_t uid) {
  if (const passwd* pw = getpwuid(uid); pw && pw->pw_name) return pw->pw_name;
  return "the user with id " + std::to_string(uid);
}

const char* KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return " (a FIFO)";
  if (S_ISSOCK(mode)) return " (a socket)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return " (a device)";
  return "";
}

// Whether the group `gid` holds nobody but us: root's group, or our own
// private group (named as we are, with no other member listed). Another
// user whose primary group it is would be named as that group's owner
// anyway, so the members listed are enough.
bool OnlyOurGroup(gid_t gid) {
  if (gid == 0) return true;
  const passwd* pw = getpwuid(geteuid());
  if (!pw || !pw->pw_name) return false;
  const std::string me = pw->pw_name;
  const group* gr = getgrgid(gid);
  if (!gr || !gr->gr_name || me != gr->gr_name) return false;
  for (char** member = gr->gr_mem; member && *member; ++member)
    if (me != *member) return false;
  return true;
}

// The write bits of the classes (group, others) that can reach `folder`,
// that is search every folder from the root down to it. A file others may
// write in a folder they cannot enter is still closed to them.
mode_t ClassesReaching(const std::string& folder) {
  const std::string real = RealPath(folder);
  if (real.empty()) return 0;
  mode_t reach = S_IXGRP | S_IXOTH;
  for (std::string at = real;; at = FolderOf(at)) {
    struct stat st;
    if (stat(at.c_str(), &st) != 0) return 0;
    reach &= st.st_mode;
    if (at == "/" || reach == 0) break;
  }
  return ((reach & S_IXGRP) ? S_IWGRP : 0) | ((reach & S_IXOTH) ? S_IWOTH : 0);
}

// The write bits of the entry `st` in `folder` another user may use.
mode_t OthersWrite(const struct stat& st, const std::string& folder) {
  mode_t bits = st.st_mode & (S_IWGRP | S_IWOTH);
  if ((bits & S_IWGRP) && OnlyOurGroup(st.st_gid)) bits &= ~mode_t{S_IWGRP};
  return bits ? bits & ClassesReaching(folder) : 0;
}

void Open(FileCheck& check, const std::string& at, const struct stat& st, OpenPart part, bool by_owner) {
  check.open_to_others = at;
  check.open_mode = static_cast<int>(st.st_mode & 07777);
  check.open_part = part;
  check.other_owner = by_owner ? UserName(st.st_uid) : "";
}

// The entry `at` (in the real folder `folder`): open when another user owns
// it or may write it.
bool EntryOpen(FileCheck& check, const std::string& at, const std::string& folder,
               const struct stat& st, OpenPart part) {
  if (!OursOrRoots(st.st_uid)) {
    Open(check, at, st, part, true);
    return true;
  }
  // A link's own bits mean nothing: nobody writes a link.
  if (part != OpenPart::kLink && OthersWrite(st, folder)) {
    Open(check, at, st, part, false);
    return true;
  }
  return false;
}

// The real folder `at` and every folder above it, the entry below it owned
// by `below`: open when another user owns one, or may write one (for a
// sticky folder: and the entry below it is not ours or root's, which it
// keeps from being replaced).
bool FoldersOpen(FileCheck& check, std::string at, uid_t below) {
  for (;;) {
    struct stat st;
    if (lstat(at.c_str(), &st) != 0) return false;
    if (!OursOrRoots(st.st_uid)) {
      Open(check, at, st, OpenPart::kFolder, true);
      return true;
    }
    const bool keeps_ours = (st.st_mode & S_ISVTX) && OursOrRoots(below);
    if (!keeps_ours && OthersWrite(st, at)) {
      Open(check, at, st, OpenPart::kFolder, false);
      return true;
    }
    if (at == "/") return false;
    below = st.st_uid;
    at = FolderOf(at);
  }
}

// Who may change the file at `path`: the links of its last part one by one,
// then the file. Fills check.open_to_others and check.target.
void CheckOwners(FileCheck& check, const std::string& path) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {  // the system's own limit for a path
    const std::string folder = RealPath(FolderOf(at));
    if (folder.empty()) return;  // no folder: nothing is there to change
    struct stat st;
    if (lstat(at.c_str(), &st) != 0) {
      // A file not there yet is made by us: its folders decide.
      FoldersOpen(check, folder, geteuid());
      return;
    }
    const OpenPart part = S_ISLNK(st.st_mode) ? OpenPart::kLink : OpenPart::kFile;
    if (EntryOpen(check, at, folder, st, part) || FoldersOpen(check, folder, st.st_uid)) return;
    if (part != OpenPart::kLink) return;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = readlink(at.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return;
    target.resize(static_cast<size_t>(n));
    at = target.front() == '/' ? target : JoinPath(folder, target);
    check.target = at;
  }
}

}  // namespace

bool OursOrRoots(uid_t owner) { return owner == 0 || owner == geteuid(); }

FileCheck CheckFile(const std::string& path) {
  FileCheck check;
  check.user = UserName(geteuid());
  struct stat st;
  // The owners are judged without following a link (CheckOwners reads
  // them), also where the system refuses to follow one for us.
  CheckOwners(check, path);
  if (stat(path.c_str(), &st) != 0) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) return check;
    check.exists = true;
    check.unusable = err == ELOOP ? "is a loop of symbolic links" : "cannot be reached";
    check.error = ErrorFromErrno(err);
    return check;
  }
  check.exists = true;
  if (S_ISDIR(st.st_mode)) {
    check.unusable = "is a folder";
    check.error = kErrPathFileAccess;
  } else if (!S_ISREG(st.st_mode)) {
    check.unusable = std::string("is not a regular file") + KindOf(st.st_mode);
    check.error = kErrPathFileAccess;
  } else if (int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); fd < 0) {
    check.unusable = "cannot be read";
    check.error = ErrorFromErrno(errno);
  } else {
    close(fd);
    if (st.st_size > kMaxProfileFileBytes) {
      check.unusable = TooLargeText(st.st_size);
      check.error = kErrPathFileAccess;
    }
    // As a save judges it: a file without any write bit is read-only even
    // for root, who passes the access check.
    check.writable = (st.st_mode & 0222) != 0 && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
  }
  return check;
}

int AppendToFile(std::string_view path, std::string_view text, bool durable) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return kErrBadFileName;
  // Opened for each record and closed after it, so a log never stays
  // locked. Not blocking, and only a regular file: a FIFO without a reader
  // would hold the program at its first error. A link in the log's place is
  // not followed: one planted by another user would take our records (and
  // with root's rights) into a file that user chose.
  const int fd = open(std::string(path).c_str(),
                      O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == ENXIO) return kErrPathFileAccess;
    return errno == ELOOP ? kErrPermissionDenied : ErrorFromErrno(errno);
  }
  struct stat st;
  int error = 0;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) error = kErrPathFileAccess;
  // Another user's file, even one we may write, takes nothing of ours.
  else if (!OursOrRoots(st.st_uid)) error = kErrPermissionDenied;
  while (!error && !text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error = n < 0 ? ErrorFromErrno(errno) : kErrDiskFull;
    else text.remove_prefix(static_cast<size_t>(n));
  }
  // The data alone: the file's times need not reach the disk with it.
  if (durable && !error && fdatasync(fd) != 0) error = ErrorFromErrno(errno);
  if (close(fd) != 0 && !error) error = ErrorFromErrno(errno);
  return error;
}

}  // namespace qv::platform::posix
