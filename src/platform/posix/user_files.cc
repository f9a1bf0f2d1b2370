/*
 * Finds the user's configuration and state folders from the XDG variables or the home folder, and
 * wraps the POSIX calls that make folders and change to them and that read, replace, rename and
 * remove whole files. Empty paths and paths with an embedded NUL are refused at once
 * (kErrBadFileName, or false), since the C calls would see only the part before the NUL. Failures
 * come back through ErrorFromErrno, with ENOENT turned into kErrFileNotFound where a missing file
 * is its own answer. No state is kept between calls.
 */
#include "platform/posix/user_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix/profile_files.h"
#include "runtime/errors.h"

namespace qv::platform::posix {
namespace {

bool HasNul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

// A lone "/" is kept so the root stays a path: "//" gives "/", "/a/b//" gives "/a/b".
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

namespace {

std::string HomeDirectory() {
  std::string home;
  // An empty HOME counts as unset.
  if (const char* h = std::getenv("HOME"); h && *h) {
    home = h;
  } else if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir) {
    // A service manager or cron may start us without HOME.
    home = pw->pw_dir;
  }
  return home;
}

}  // namespace

std::string ConfigDirectory() {
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/')
    return WithoutTrailingSlashes(x);
  return WithoutTrailingSlashes(JoinPath(HomeDirectory(), ".config"));
}

std::string StateDirectory() {
  if (const char* x = std::getenv("XDG_STATE_HOME"); x && x[0] == '/')
    return WithoutTrailingSlashes(x);
  return WithoutTrailingSlashes(JoinPath(HomeDirectory(), ".local/state"));
}

bool CanCreateFiles(std::string_view folder) {
  if (folder.empty() || HasNul(folder)) return false;
  const std::string path(folder);
  struct stat st;
  // stat follows links, so a link to a folder counts as a folder.
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // The effective identity decides, as it does for the writes that follow;
  // EROFS comes back here for a read-only mount.
  return faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

int CreateFolder(std::string_view folder) {
  if (folder.empty() || HasNul(folder)) return kErrBadFileName;
  const std::string path = WithoutTrailingSlashes(std::string(folder));
  // Each level from the top: only the missing ones are made.
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    struct stat st;
    if (stat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return kErrPathNotFound;
    } else if (errno != ENOENT) {
      return ErrorFromErrno(errno);
    } else if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      return ErrorFromErrno(errno);
    }
    if (end == std::string::npos) break;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return ErrorFromErrno(errno);
  return S_ISDIR(st.st_mode) ? 0 : kErrPathNotFound;
}

int ChangeDirectory(std::string_view folder) {
  if (folder.empty() || HasNul(folder)) return kErrBadFileName;
  return chdir(std::string(folder).c_str()) == 0 ? 0 : ErrorFromErrno(errno);
}

int ReplaceFile(std::string_view path, std::string_view text) {
  if (path.empty() || HasNul(path)) return kErrBadFileName;
  const std::string target(path);
  std::string temp = target + ".XXXXXX";
  // mkostemp fills in the X's; keeping the temporary file in the target's folder keeps the rename
  // on one file system.
  const int fd = mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return ErrorFromErrno(errno);
  int error = 0;
  while (!error && !text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes is taken as ENOSPC, so the loop cannot spin.
    if (n <= 0) error = ErrorFromErrno(n < 0 ? errno : ENOSPC);
    else text.remove_prefix(static_cast<size_t>(n));
  }
  // Synced before the rename, so the name never points at unwritten data after a crash.
  if (!error && fsync(fd) != 0) error = ErrorFromErrno(errno);
  if (close(fd) != 0 && !error) error = ErrorFromErrno(errno);
  if (!error && rename(temp.c_str(), target.c_str()) != 0) error = ErrorFromErrno(errno);
  // On any failure only the temporary file goes; the target stays as it was.
  if (error) unlink(temp.c_str());
  return error;
}

int RemoveFile(std::string_view path) {
  if (path.empty() || HasNul(path)) return kErrBadFileName;
  if (unlink(std::string(path).c_str()) == 0) return 0;
  // Any other errno comes back through ErrorFromErrno.
  return errno == ENOENT ? kErrFileNotFound : ErrorFromErrno(errno);
}

int ReadWholeFile(std::string_view path, std::string* text) {
  text->clear();
  if (path.empty() || HasNul(path)) return kErrBadFileName;
  const int fd = open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return kErrFileNotFound;
    return errno == ELOOP ? kErrPathFileAccess : ErrorFromErrno(errno);
  }
  struct stat st;
  int error = 0;
  if (fstat(fd, &st) != 0) error = ErrorFromErrno(errno);
  else if (!S_ISREG(st.st_mode)) error = kErrPathFileAccess;
  // The size is only a hint; reading goes on to end of file whatever it says.
  if (!error) text->reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  while (!error) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = ErrorFromErrno(errno);
    if (n <= 0) break;
    text->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  // A failed read leaves `text` empty rather than partial.
  if (error) text->clear();
  return error;
}

int RenameFile(std::string_view from, std::string_view to) {
  if (from.empty() || to.empty() || HasNul(from) || HasNul(to)) return kErrBadFileName;
  if (rename(std::string(from).c_str(), std::string(to).c_str()) == 0) return 0;
  return errno == ENOENT ? kErrFileNotFound : ErrorFromErrno(errno);
}

}  // namespace qv::platform::posix
