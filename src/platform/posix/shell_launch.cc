#include "platform/posix/shell_launch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#include "platform/command_line.h"
#include "platform/platform.h"

extern char** environ;

namespace qv::platform::posix {
namespace {

// How long a document's opener gets to report that nothing opens the file.
// xdg-open finds that out within a fraction of a second (it exits 3 when no
// tool for the desktop is found, 4 when the application it chose fails); an
// opener still running at this bound has handed the file to an application
// that stays open, and counts as started. The scheduler's tick waits for
// the answer, and a tick begins just after a whole second: the bound keeps
// it ending before the next second, so no tick is lost to a slow opener.
constexpr int64_t kOpenerVerdictMs = 750;

// Cap on what we keep of what an opener says: a message or two, not a log.
constexpr size_t kMaxOpenerOutput = 4096;

// How long one xdg-mime lookup may take before we give up on it: the
// scheduler waits for the answer, so a hung helper must not hang it too.
constexpr int64_t kLookupTimeoutMs = 3000;
// Cap on what we keep of a helper's output; a MIME type or desktop file name
// is a single short line.
constexpr size_t kMaxLookupOutput = 64 * 1024;

// The one place where a system error becomes a shell error code.
uint32_t ShellCodeFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return kShellFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kShellPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EROFS:
      return kShellAccessDenied;
    case ENOMEM:
    case E2BIG:
    case EAGAIN:
    case EMFILE:
    case ENFILE:
      return kShellOutOfMemory;
    case ENOEXEC:
    case ELIBBAD:
    case EINVAL:  // e.g. an ELF file whose interpreter cannot be used
      return kShellBadFormat;
    default:
      return kShellOutOfResources;
  }
}

// The shell's answer for an opener that ended within its bound, from
// xdg-open's exit status: 0 done, 1 bad arguments, 2 file not found, 3 no tool
// for this desktop, 4 the chosen application failed, 5 no permission. Any
// other failure also means nothing opened the document, which the shell
// calls "no association".
uint32_t ShellCodeFromOpenerExit(int status) {
  switch (status) {
    case 0:
      return kShellStarted;
    case 2:
      return kShellFileNotFound;
    case 5:
      return kShellAccessDenied;
    default:
      return kShellNoAssociation;
  }
}

// Where the child failed, reported together with errno through the pipe.
enum ChildStage : int { kStageFork = 1, kStageChdir = 2, kStageExec = 3 };

struct ChildReport {
  int stage;
  int err;
};

// Everything a child needs, prepared before fork: between fork and exec only
// async-signal-safe calls are allowed, so no allocation happens there.
struct ChildPlan {
  const char* path = nullptr;  // what to execve
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  const char* directory = nullptr;  // chdir here when set
  int report_fd = -1;               // CLOEXEC pipe for ChildReport, or -1
  int stdout_fd = -1;               // replaces standard output when set
  bool silence_stderr = false;
  bool new_session = false;  // setsid(); otherwise a process group of its own
  int fd_limit = 0;          // upper bound for the descriptor-closing loop
  sigset_t empty_mask;
};

int DescriptorLimit() {
  struct rlimit rl;
  constexpr rlim_t kCap = 1 << 20;
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur > kCap)
    return static_cast<int>(kCap);
  return static_cast<int>(rl.rlim_cur);
}

// Keeps pipe ends clear of 0, 1 and 2, which the child rewires; matters only
// when our own standard descriptors are closed.
int MoveAboveStdio(int fd) {
  if (fd > STDERR_FILENO) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return moved;
}

bool OpenPipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  fds[0] = MoveAboveStdio(fds[0]);
  fds[1] = MoveAboveStdio(fds[1]);
  if (fds[0] >= 0 && fds[1] >= 0) return true;
  int err = errno;
  if (fds[0] >= 0) close(fds[0]);
  if (fds[1] >= 0) close(fds[1]);
  errno = err;
  return false;
}

// Child side. Closes every descriptor from 3 up except `keep`, which is
// close-on-exec and vanishes with the exec anyway.
void CloseOtherDescriptors(int keep, int fd_limit) {
#ifdef SYS_close_range
  bool closed = true;
  if (keep > 3) closed = syscall(SYS_close_range, 3u, static_cast<unsigned>(keep - 1), 0u) == 0;
  unsigned from = keep >= 3 ? static_cast<unsigned>(keep + 1) : 3u;
  if (closed && syscall(SYS_close_range, from, ~0u, 0u) == 0) return;
#endif
  for (int fd = 3; fd < fd_limit; ++fd)
    if (fd != keep) close(fd);
}

[[noreturn]] void FailInChild(const ChildPlan& plan, int stage, int err) {
  if (plan.report_fd >= 0) {
    ChildReport report{stage, err};
    // A pipe write this small is atomic; nothing to do if it fails.
    ssize_t ignored = write(plan.report_fd, &report, sizeof report);
    (void)ignored;
  }
  _exit(127);
}

// Child side: turns the forked copy of us into a clean process for the
// program. Runs with every signal blocked (see Fork below).
[[noreturn]] void ExecChild(const ChildPlan& plan) {
  // Handlers are reset by exec anyway, but "ignored" survives it; the program
  // must start with default dispositions.
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);

  if (plan.new_session)
    setsid();
  else
    setpgid(0, 0);

  int null_fd = open("/dev/null", O_RDWR);
  if (null_fd < 0) FailInChild(plan, kStageExec, errno);
  if (plan.stdout_fd >= 0) dup2(plan.stdout_fd, STDOUT_FILENO);
  if (plan.silence_stderr) dup2(null_fd, STDERR_FILENO);
  if (null_fd != STDIN_FILENO) {
    dup2(null_fd, STDIN_FILENO);
    if (null_fd > STDERR_FILENO) close(null_fd);
  }

  if (plan.directory && chdir(plan.directory) != 0) FailInChild(plan, kStageChdir, errno);
  CloseOtherDescriptors(plan.report_fd, plan.fd_limit);
  sigprocmask(SIG_SETMASK, &plan.empty_mask, nullptr);
  execve(plan.path, plan.argv, plan.envp);
  FailInChild(plan, kStageExec, errno);
}

// fork() with all signals blocked in the child until it has reset them: a
// handler of ours must never run in the copy.
pid_t Fork() {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  pid_t pid = fork();
  if (pid != 0) {
    int err = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = err;
  }
  return pid;
}

// Async-signal-safe: also used between fork and exec.
int64_t MonotonicMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

// What the intermediate child of StartDetached reports in its exit status
// when it waited for the program: the program's own exit status, or one of
// these. A program killed by a signal is an action that failed (xdg-open's 4).
constexpr int kStillRunning = 0;
constexpr int kKilled = 4;

// Intermediate child side, async-signal-safe only: waits up to `wait_ms` for
// the program `pid` to end and returns what to exit with. A program still
// running is left behind, re-parented away from us when we exit.
int AwaitProgram(pid_t pid, int64_t wait_ms) {
  const int64_t deadline = MonotonicMs() + wait_ms;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : kKilled;
    if (r < 0 && errno != EINTR) return kStillRunning;
    if (MonotonicMs() >= deadline) return kStillRunning;
    struct timespec nap = {0, 5 * 1000 * 1000};
    nanosleep(&nap, nullptr);
  }
}

void WaitForExit(pid_t pid, int* status) {
  while (waitpid(pid, status, 0) < 0 && errno == EINTR) {
  }
}

std::vector<char*> ArgvOf(std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

ChildPlan MakePlan(const std::string& path, const std::vector<char*>& argv) {
  ChildPlan plan;
  plan.path = path.c_str();
  plan.argv = argv.data();
  plan.envp = environ;
  plan.fd_limit = DescriptorLimit();
  sigemptyset(&plan.empty_mask);
  return plan;
}

// Starts `path` detached and returns kShellStarted or the error code. A double
// fork leaves the program re-parented away from us, so it can never become
// our zombie and we need no SIGCHLD handling; the intermediate child is
// reaped here. The grandchild reports a failed chdir or exec through a
// close-on-exec pipe, so end of file on it means the program is running.
//
// With `verdict_ms` above 0 the program's own exit status counts too: the
// intermediate child waits that long for the program and passes its exit
// status on in its own (see AwaitProgram), which ShellCodeFromOpenerExit
// turns into the answer. Either way it ends within the bound, so we never
// wait longer, and a program that outlives it is nobody's zombie.
// Reads what is waiting on the non-blocking `fd` into `out` (up to
// kMaxOpenerOutput kept); true once every writer has closed it.
bool ReadAvailable(int fd, std::string* out) {
  for (;;) {
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      const size_t room = kMaxOpenerOutput - std::min(out->size(), kMaxOpenerOutput);
      out->append(buf, std::min(static_cast<size_t>(n), room));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n == 0;
  }
}

// The opener's output pipe outlives our wait when the opener, or the
// application it started, is still running: they hold its write end as their
// standard output and error. Closing the read end would kill them with
// SIGPIPE at their next message, so a small detached process of its own
// reads the pipe to its end instead and throws the rest away.
void HandOffToDrain(int fd, int fd_limit) {
  pid_t pid = Fork();
  if (pid == 0) {
    if (fork() == 0) {
      struct sigaction dfl = {};
      dfl.sa_handler = SIG_DFL;
      for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
      setsid();
      // Nothing of ours beyond the pipe: a pipeline reading our standard
      // output must see its end when we end, not when the application does.
      if (int null_fd = open("/dev/null", O_RDWR); null_fd >= 0) {
        for (int target = STDIN_FILENO; target <= STDERR_FILENO; ++target) dup2(null_fd, target);
        if (null_fd > STDERR_FILENO) close(null_fd);
      }
      if (chdir("/") != 0) _exit(0);
      CloseOtherDescriptors(fd, fd_limit);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      int flags = fcntl(fd, F_GETFL);
      if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      char buf[4096];
      for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0 || (n < 0 && errno != EINTR)) break;
      }
    }
    _exit(0);
  }
  if (pid > 0) {
    int status = 0;
    WaitForExit(pid, &status);
  }
  close(fd);
}

uint32_t StartDetached(const std::string& path, std::vector<std::string> args,
                       const std::string& directory, int64_t verdict_ms = 0,
                       std::string* said = nullptr) {
  std::vector<char*> argv = ArgvOf(args);
  ChildPlan plan = MakePlan(path, argv);
  plan.new_session = true;
  if (!directory.empty()) plan.directory = directory.c_str();

  int report[2];
  if (!OpenPipe(report)) return ShellCodeFromErrno(errno);
  plan.report_fd = report[1];
  // What the opener writes while we wait for its verdict comes back to us.
  int output[2] = {-1, -1};
  if (verdict_ms > 0 && said && OpenPipe(output))
    fcntl(output[0], F_SETFL, fcntl(output[0], F_GETFL) | O_NONBLOCK);

  pid_t pid = Fork();
  if (pid == 0) {
    if (verdict_ms > 0) {
      // The wait needs the program's exit status, which an ignored SIGCHLD
      // would throw away. Our copies of the parent's descriptors go first: a
      // lock among them must not outlive the parent by the length of the wait.
      struct sigaction dfl = {};
      dfl.sa_handler = SIG_DFL;
      sigaction(SIGCHLD, &dfl, nullptr);
      if (output[1] >= 0) {
        // The program inherits these as its standard output and error.
        dup2(output[1], STDOUT_FILENO);
        dup2(output[1], STDERR_FILENO);
      }
      CloseOtherDescriptors(plan.report_fd, plan.fd_limit);
    }
    pid_t grandchild = fork();
    if (grandchild == 0) ExecChild(plan);
    if (grandchild < 0) FailInChild(plan, kStageFork, errno);
    _exit(verdict_ms > 0 ? AwaitProgram(grandchild, verdict_ms) : 0);
  }
  int fork_err = errno;
  close(report[1]);
  if (output[1] >= 0) close(output[1]);
  if (pid < 0) {
    close(report[0]);
    if (output[0] >= 0) close(output[0]);
    return ShellCodeFromErrno(fork_err);
  }
  int status = 0;
  if (output[0] < 0) {
    WaitForExit(pid, &status);
  } else {
    // The intermediate child ends within the verdict bound: read what the
    // opener says until then, and what is left in the pipe after.
    bool closed = false;
    for (;;) {
      pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid || (r < 0 && errno != EINTR)) break;
      struct pollfd p = {output[0], POLLIN, 0};
      if (!closed && poll(&p, 1, 10) > 0) closed = ReadAvailable(output[0], said);
      if (closed) {
        WaitForExit(pid, &status);
        break;
      }
    }
    if (!closed) closed = ReadAvailable(output[0], said);
    if (closed)
      close(output[0]);
    else
      HandOffToDrain(output[0], plan.fd_limit);
  }

  ChildReport failure{};
  size_t got = 0;
  while (got < sizeof failure) {
    ssize_t n = read(report[0], reinterpret_cast<char*>(&failure) + got, sizeof failure - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(report[0]);
  if (got < sizeof failure) {
    if (verdict_ms > 0 && WIFEXITED(status)) return ShellCodeFromOpenerExit(WEXITSTATUS(status));
    return kShellStarted;
  }
  // Whatever stopped us from entering the working directory, the shell calls
  // it a path that was not found.
  if (failure.stage == kStageChdir) return kShellPathNotFound;
  return ShellCodeFromErrno(failure.err);
}

// Starts the program `path` as our own child without copying us: a large
// scheduler would otherwise pay for duplicating its page tables at every
// start. The child gets a session of its own (so a terminal's hang-up or the
// scheduler's end does not reach it), /dev/null as standard input, our
// standard output and error and no other descriptor, default signal
// dispositions and an empty signal mask. We stay its parent, so its end can
// be seen and recorded (ReapProgram); until then nobody else waits for it.
std::string DirOf(const char* path) {
  std::string_view p(path);
  const size_t slash = p.find_last_of('/');
  return slash == std::string_view::npos ? "." : slash == 0 ? "/" : std::string(p.substr(0, slash));
}

uint32_t SpawnProgram(const std::string& path, std::vector<std::string> args, const std::string& directory,
                      pid_t* started, const char* mark) {
  // posix_spawn reports a failed chdir with the same numbers as a failed
  // exec; the shell calls any working folder it cannot enter "path not
  // found", so that is judged here first.
  auto folder_usable = [&] {
    struct stat st;
    return directory.empty() || (stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                                 faccessat(AT_FDCWD, directory.c_str(), X_OK, AT_EACCESS) == 0);
  };
  if (!folder_usable()) return kShellPathNotFound;
  std::vector<char*> argv = ArgvOf(args);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (int err = posix_spawn_file_actions_init(&actions); err != 0) return ShellCodeFromErrno(err);
  if (int err = posix_spawnattr_init(&attr); err != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return ShellCodeFromErrno(err);
  }
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
#if defined(__GLIBC__) && defined(__linux__)
  // glibc leaves its two internal signals (32 and 33) out of a filled set,
  // and its spawn then sets them to "ignored", which the program would keep
  // across exec. Named here by their bits, which sigaddset refuses.
  for (int sig : {32, 33}) {
    constexpr int kBits = 8 * sizeof(unsigned long);
    all.__val[(sig - 1) / kBits] |= 1UL << ((sig - 1) % kBits);
  }
#endif
  int err = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  if (!err) err = posix_spawnattr_setsigdefault(&attr, &all);
  if (!err) err = posix_spawnattr_setsigmask(&attr, &none);
  if (!err) err = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!err && !directory.empty()) err = posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  // The last step before exec: the mark exists only when the start got here.
  // A mark that cannot be made would fail the start, so only one whose
  // folder we may write is asked for.
  const bool mark_usable = mark && access(DirOf(mark).c_str(), W_OK) == 0;
  if (!err && mark_usable)
    err = posix_spawn_file_actions_addopen(&actions, STDERR_FILENO + 1, mark,
                                           O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // Lock files, the schedule's lock and the monitor's socket stay ours.
  if (!err) err = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  pid_t pid = -1;
  if (!err) err = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (err != 0) {
    // A failed exec leaves the mark behind: this start was never made.
    if (mark_usable) unlink(mark);
    return folder_usable() ? ShellCodeFromErrno(err) : kShellPathNotFound;
  }
  if (started) *started = pid;
  return kShellStarted;
}

// Runs a helper program (no shell) and returns its standard output when it
// exits with status 0 within the lookup timeout. On timeout its whole process
// group is killed: xdg-mime is a script that starts programs of its own.
std::optional<std::string> RunForOutput(const std::string& path, std::vector<std::string> args) {
  std::vector<char*> argv = ArgvOf(args);
  ChildPlan plan = MakePlan(path, argv);
  plan.silence_stderr = true;

  int out[2];
  if (!OpenPipe(out)) return std::nullopt;
  plan.stdout_fd = out[1];

  pid_t pid = Fork();
  if (pid == 0) ExecChild(plan);
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    return std::nullopt;
  }
  // Also done by the child; doing it here too closes the race with kill(-pid).
  setpgid(pid, pid);

  const int64_t deadline = MonotonicMs() + kLookupTimeoutMs;
  std::string output;
  bool timed_out = false;
  for (;;) {
    int64_t left = deadline - MonotonicMs();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    struct pollfd p = {out[0], POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    char buf[4096];
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (output.size() < kMaxLookupOutput) output.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);

  // Output is complete; the helper should be gone or about to be.
  int status = 0;
  bool exited = false;
  while (!timed_out) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      exited = true;
      break;
    }
    if (r < 0 && errno != EINTR) break;
    if (MonotonicMs() >= deadline) break;
    struct timespec nap = {0, 2 * 1000 * 1000};
    nanosleep(&nap, nullptr);
  }
  if (!exited) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    WaitForExit(pid, &status);
    return std::nullopt;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

// The first line of a helper's answer without surrounding blanks or MIME
// parameters ("text/plain; charset=us-ascii" -> "text/plain").
std::string FirstToken(const std::string& output) {
  size_t end = output.find_first_of(";\r\n");
  std::string_view v(output.data(), end == std::string::npos ? output.size() : end);
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return std::string(v);
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

// Looks a bare program name up in PATH as the shell would; an empty entry
// stands for the current directory.
std::optional<std::string> FindInPath(const std::string& name) {
  const char* env = getenv("PATH");
  std::string_view list = env ? env : "/usr/local/bin:/usr/bin:/bin";
  for (;;) {
    size_t colon = list.find(':');
    std::string_view dir = list.substr(0, colon);
    std::string candidate = (dir.empty() ? std::string(".") : std::string(dir)) + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    list.remove_prefix(colon + 1);
  }
}

std::string Absolute(const std::string& path) {
  if (path.front() == '/') return path;
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

// stat() said ENOENT: was it the file or a folder on the way to it?
uint32_t CodeForMissing(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return kShellFileNotFound;
  std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kShellPathNotFound;
  return kShellFileNotFound;
}

// A document: open it with the desktop's application for its type. Without
// one (or without xdg-utils) the shell answers "no association" and starts
// nothing, instead of letting xdg-open fail later where nobody sees it. Even
// with one, xdg-open may still find nothing that opens the file; its own
// answer counts when it comes within kOpenerVerdictMs.
uint32_t OpenDocument(const std::string& path, const std::string& directory, std::string* said) {
  std::optional<std::string> mime_tool = FindInPath("xdg-mime");
  std::optional<std::string> open_tool = FindInPath("xdg-open");
  if (!mime_tool || !open_tool) return kShellNoAssociation;

  std::optional<std::string> type =
      RunForOutput(*mime_tool, {"xdg-mime", "query", "filetype", path});
  if (!type || FirstToken(*type).empty()) return kShellNoAssociation;
  std::optional<std::string> app =
      RunForOutput(*mime_tool, {"xdg-mime", "query", "default", FirstToken(*type)});
  if (!app || FirstToken(*app).empty()) return kShellNoAssociation;

  return StartDetached(*open_tool, {"xdg-open", path}, directory, kOpenerVerdictMs, said);
}

}  // namespace

uint32_t ShellOpen(std::string_view file, std::string_view parameters, std::string_view directory,
                   std::string* said, pid_t* started, const char* mark) {
  if (said) said->clear();
  if (started) *started = -1;
  if (file.empty() || file.find('\0') != std::string_view::npos) return kShellFileNotFound;
  if (directory.find('\0') != std::string_view::npos) return kShellPathNotFound;
  const std::string given(file);
  std::string path = given;

  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    int err = errno;
    // A bare program name not in the current directory is looked for in PATH,
    // as the Windows shell searched its own path.
    std::optional<std::string> found;
    if (err == ENOENT && path.find('/') == std::string::npos) found = FindInPath(path);
    if (!found) return err == ENOENT ? CodeForMissing(path) : ShellCodeFromErrno(err);
    path = *found;
    if (stat(path.c_str(), &st) != 0) return ShellCodeFromErrno(errno);
  }
  // Folders are not programs; the Windows loader says "access denied" to them.
  if (S_ISDIR(st.st_mode)) return kShellAccessDenied;
  if (!S_ISREG(st.st_mode)) return kShellAccessDenied;

  // The child changes directory before exec, so a relative path must be made
  // absolute here, where it was found.
  const std::string target = Absolute(path);
  if (faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0) {
    std::vector<std::string> args;
    args.push_back(given);
    for (std::string& a : SplitCommandLine(parameters)) args.push_back(std::move(a));
    // A caller that follows the program reaps it; for one that does not, a
    // double fork leaves it to nobody's care rather than as our zombie.
    if (started) return SpawnProgram(target, std::move(args), std::string(directory), started, mark);
    return StartDetached(target, std::move(args), std::string(directory));
  }
  if (faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0) return ShellCodeFromErrno(errno);
  return OpenDocument(target, std::string(directory), said);
}

std::optional<ProgramEnd> ReapProgram(pid_t pid, int64_t started_ms) {
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return std::nullopt;
  ProgramEnd end;
  end.process_id = std::to_string(pid);
  end.run_seconds = static_cast<double>(MonotonicMs() - started_ms) / 1000.0;
  // Someone else reaped it (SIGCHLD ignored): it ended, how is unknown.
  if (r < 0) end.code = -1;
  else if (WIFSIGNALED(status)) {
    end.signaled = true;
    end.code = WTERMSIG(status);
  } else {
    end.code = WEXITSTATUS(status);
  }
  return end;
}

int64_t LaunchClockMs() { return MonotonicMs(); }

}  // namespace qv::platform::posix
