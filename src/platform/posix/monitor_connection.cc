// The trace monitor's connection on POSIX systems: a local stream socket in
// the user's private runtime folder. The kit connects to it; the monitor
// program listens on it, serving every client and its keyboard from one
// thread with poll.
#include "platform/posix/monitor_connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace qv::platform::posix {
namespace {

using Deadline = MonitorConnection::Deadline;

// Waits until `fd` is ready for `events` or the deadline passes.
bool WaitFor(int fd, short events, Deadline deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left < 0) left = 0;
    pollfd p{fd, events, 0};
    int n = poll(&p, 1, static_cast<int>(left));
    if (n > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

// How many private folders in the temporary folder are tried in turn.
constexpr int kRuntimeFolderTries = 8;

// Opens `path` as a private folder of ours, creating it (mode 0700) where it
// is missing; -1 with `*fault` saying what is wrong with it otherwise.
int OpenPrivateFolder(const std::string& path, std::string* fault) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    *fault = std::string("cannot be created: ") + std::strerror(errno);
    return -1;
  }
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    *fault = std::string("is not a folder of ours: ") +
             (err == ELOOP || err == ENOTDIR ? std::string("not a folder") : std::strerror(err));
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *fault = std::string("cannot be used: ") + std::strerror(errno);
  } else if (st.st_uid != geteuid()) {
    *fault = "is not private: it belongs to user " + std::to_string(st.st_uid) + ", not to us";
  } else if (st.st_mode & 077) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    *fault = std::string("is not private: other users may use it (mode ") + mode + ")";
  } else {
    return fd;
  }
  close(fd);
  return -1;
}

class SocketConnection : public MonitorConnection {
 public:
  explicit SocketConnection(int fd) : fd_(fd) {}
  ~SocketConnection() override { close(fd_); }
  SocketConnection(const SocketConnection&) = delete;
  SocketConnection& operator=(const SocketConnection&) = delete;

  // MSG_NOSIGNAL: a monitor that went away must not kill the program with SIGPIPE.
  bool Send(std::string_view data, Deadline deadline) override {
    while (!data.empty()) {
      ssize_t n = send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n > 0) {
        data.remove_prefix(static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd_, POLLOUT, deadline)) continue;
      return false;
    }
    return true;
  }

  bool Receive(std::string* into, Deadline deadline) override {
    for (;;) {
      if (!WaitFor(fd_, POLLIN, deadline)) return false;
      char buf[64];
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n <= 0) return false;  // closed, or reset
      into->append(buf, static_cast<size_t>(n));
      return true;
    }
  }

 private:
  int fd_;
};

}  // namespace

int OpenRuntimeFolder(std::string* folder, std::string* reason) {
  if (const char* runtime = getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    // The session's own folder: used as it is, never swapped for another.
    *folder = runtime;
    int fd = open(runtime, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) *reason = "the runtime folder " + *folder + " (XDG_RUNTIME_DIR): " + std::strerror(errno);
    return fd;
  }
  const char* tmp = getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  if (base.back() != '/') base += '/';
  base += "qvsched-" + std::to_string(geteuid());
  // Anyone may create names in the temporary folder, so another user can
  // take ours first: the next name in a fixed row is tried then, the same
  // row the monitor and the programs it serves walk, so they still meet.
  for (int i = 0; i < kRuntimeFolderTries; ++i) {
    const std::string candidate = i == 0 ? base : base + "-" + std::to_string(i);
    std::string fault;
    int fd = OpenPrivateFolder(candidate, &fault);
    if (fd >= 0) {
      *folder = candidate;
      return fd;
    }
    if (i == 0) *reason = "the folder " + candidate + " " + fault;
  }
  *folder = base;
  *reason += ", and none of the folders " + base + "-1 to " + base + "-" + std::to_string(kRuntimeFolderTries - 1) +
             " tried after it can be used either (remove them, or set XDG_RUNTIME_DIR)";
  return -1;
}

std::string MonitorSocketName(std::string* reason) {
  // A fixed name in the shared temporary folder could be taken first by
  // another user, whose listener would then be the monitor our programs
  // look for: the socket lives in a private folder of ours.
  std::string folder, why;
  int fd = OpenRuntimeFolder(&folder, &why);
  if (fd < 0) {
    if (reason) *reason = why;
    return "";
  }
  close(fd);
  return folder + "/SXIPC";
}

std::unique_ptr<MonitorConnection> ConnectMonitor(std::string_view socket_name) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (socket_name.empty() || socket_name.size() >= sizeof addr.sun_path ||
      socket_name.find('\0') != std::string_view::npos)
    return nullptr;
  std::memcpy(addr.sun_path, socket_name.data(), socket_name.size());

  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return nullptr;
  bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  if (!ok && errno == EAGAIN) {
    // The listener's queue is full: give it the answer time to make room.
    ok = WaitFor(fd, POLLOUT, std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs));
    int error = 0;
    socklen_t len = sizeof error;
    ok = ok && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
  }
  // Trace lines carry arguments (paths, command lines): only a monitor of our
  // own user may read them, wherever the socket lies.
  ucred peer{};
  socklen_t peer_len = sizeof peer;
  ok = ok && getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peer_len) == 0 && peer.uid == getuid();
  if (!ok) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<SocketConnection>(fd);
}

namespace {

// Set by SIGINT and SIGTERM while the monitor program runs its listener:
// the user interrupted it, or the system stops it at a log-out.
volatile std::sig_atomic_t g_interrupted = 0;
void OnInterrupt(int) { g_interrupted = 1; }

class SocketListener : public MonitorListener {
 public:
  SocketListener(int fd, std::string name, int wake_read, int wake_write)
      : fd_(fd), name_(std::move(name)), wake_read_(wake_read), wake_write_(wake_write) {}
  ~SocketListener() override {
    for (const Client& c : clients_) close(c.fd);
    close(fd_);
    unlink(name_.c_str());
    close(wake_read_);
    close(wake_write_);
  }
  SocketListener(const SocketListener&) = delete;
  SocketListener& operator=(const SocketListener&) = delete;

  void Stop() override {
    stopped_ = true;
    const char byte = 1;
    // The pipe does not block: when it is full, Run has been woken already.
    (void)!write(wake_write_, &byte, 1);
  }

  void Run(MonitorHandler& handler, bool keyboard) override {
    if (keyboard) {
      // A reader of our standard output that went away must not end us.
      std::signal(SIGPIPE, SIG_IGN);
      std::signal(SIGINT, OnInterrupt);
      std::signal(SIGTERM, OnInterrupt);
    }
    bool quit = false;
    bool reading = keyboard;  // until the standard input ends
    std::string keys;
    while (!quit && !stopped_ && !(keyboard && g_interrupted)) {
      std::vector<pollfd> fds{{fd_, POLLIN, 0}, {reading ? STDIN_FILENO : -1, POLLIN, 0}, {wake_read_, POLLIN, 0}};
      for (const Client& c : clients_) fds.push_back({c.fd, POLLIN, 0});
      if (poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[2].revents & POLLIN) break;  // Stop()
      if (fds[1].revents & (POLLIN | POLLHUP)) {
        char buf[256];
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) reading = false;  // no keyboard: run until interrupted
        else keys.append(buf, static_cast<size_t>(n));
        for (size_t end; (end = keys.find('\n')) != std::string::npos; keys.erase(0, end + 1))
          if (handler.Key(std::string_view(keys).substr(0, end))) quit = true;
      }
      // The clients polled this round sit at index 3 on, in the order of
      // `clients_`; a client accepted below is polled from the next round on.
      std::vector<Client> still;
      for (size_t i = 0; i < clients_.size(); ++i) {
        Client& c = clients_[i];
        bool keep = true;
        if (fds[i + 3].revents & (POLLIN | POLLHUP | POLLERR)) {
          char buf[4096];
          ssize_t n = recv(c.fd, buf, sizeof buf, 0);
          if (n <= 0) keep = false;
          else {
            c.in.append(buf, static_cast<size_t>(n));
            keep = Serve(handler, c);
          }
        }
        if (keep) still.push_back(std::move(c));
        else close(c.fd);
      }
      clients_ = std::move(still);
      if (fds[0].revents & POLLIN) {
        int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) clients_.push_back({fd, {}});
      }
    }
  }

 private:
  struct Client {
    int fd;
    std::string in;  // bytes not yet used up by a request
  };

  // Sends the answers to the requests `c` has completed; false when the
  // client is to be dropped.
  static bool Serve(MonitorHandler& handler, Client& c) {
    std::string answers;
    const bool keep = handler.Serve(c.in, &answers);
    if (answers.empty()) return keep;
    return send(c.fd, answers.data(), answers.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(answers.size()) &&
           keep;
  }

  int fd_;
  std::string name_;
  int wake_read_, wake_write_;  // a pipe that wakes Run for Stop()
  std::atomic<bool> stopped_{false};
  std::vector<Client> clients_;
};

}  // namespace

std::unique_ptr<MonitorListener> ListenForMonitor(std::string_view socket_name, std::string* error) {
  const std::string name(socket_name);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (name.empty()) {
    // The platform found no private folder for the socket: say why.
    std::string reason;
    MonitorSocketName(&reason);
    *error = "no private folder for the socket: " + (reason.empty() ? std::string("none was named") : reason);
    return nullptr;
  }
  if (name.size() >= sizeof addr.sun_path) {
    *error = "socket name too long: " + name;
    return nullptr;
  }
  if (name.find('\0') != std::string::npos) {
    *error = "not a socket name: " + name;
    return nullptr;
  }
  std::memcpy(addr.sun_path, name.data(), name.size());
  struct stat st;
  if (lstat(name.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      *error = name + " exists and is no socket";
      return nullptr;
    }
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool live = connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(probe);
    if (live) {
      *error = "another monitor is listening on " + name;
      return nullptr;
    }
    unlink(name.c_str());  // left behind by a monitor that did not quit cleanly
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  mode_t old_mask = umask(077);  // the lines are for this user only
  int bound = fd < 0 ? -1 : bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  umask(old_mask);
  int wake[2] = {-1, -1};
  if (bound != 0 || listen(fd, 8) != 0 || pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    *error = "cannot listen on " + name + ": " + std::strerror(errno);
    if (bound == 0) unlink(name.c_str());
    if (fd >= 0) close(fd);
    return nullptr;
  }
  return std::make_unique<SocketListener>(fd, name, wake[0], wake[1]);
}

}  // namespace qv::platform::posix
