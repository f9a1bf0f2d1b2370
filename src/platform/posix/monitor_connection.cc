// The trace monitor's connection on POSIX systems: a local stream socket in
// the user's private runtime folder.
#include "platform/posix/monitor_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/posix/schedule_lock.h"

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

std::string MonitorSocketName() {
  // The socket lives where the schedule locks do: a fixed name in the shared
  // temporary folder could be taken first by another user, whose listener
  // would then be the monitor our programs look for.
  std::string folder, reason;
  int fd = OpenRuntimeFolder(&folder, &reason);
  if (fd < 0) return "";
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

}  // namespace qv::platform::posix
