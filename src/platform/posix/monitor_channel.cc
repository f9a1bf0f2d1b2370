#include "platform/monitor_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/posix/schedule_lock.h"

namespace qv::platform {
namespace {

using Deadline = std::chrono::steady_clock::time_point;

Deadline AnswerDeadline() {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
}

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

// Sends all of `data`. MSG_NOSIGNAL: a monitor that went away must not kill
// the program with SIGPIPE.
bool SendAll(int fd, std::string_view data, Deadline deadline) {
  while (!data.empty()) {
    ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLOUT, deadline)) continue;
    return false;
  }
  return true;
}

}  // namespace

std::string MonitorSocketName() {
  // The socket lives where the schedule locks do: a fixed name in the shared
  // temporary folder could be taken first by another user, whose listener
  // would then be the monitor our programs look for.
  std::string folder, reason;
  int fd = posix::OpenRuntimeFolder(&folder, &reason);
  if (fd < 0) return "";
  close(fd);
  return folder + "/SXIPC";
}

std::unique_ptr<MonitorChannel> MonitorChannel::Connect(const std::string& socket_name) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (socket_name.empty() || socket_name.size() >= sizeof addr.sun_path ||
      socket_name.find('\0') != std::string::npos)
    return nullptr;
  std::memcpy(addr.sun_path, socket_name.data(), socket_name.size());

  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return nullptr;
  bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  if (!ok && errno == EAGAIN) {
    // The listener's queue is full: give it the answer time to make room.
    ok = WaitFor(fd, POLLOUT, AnswerDeadline());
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
  return std::unique_ptr<MonitorChannel>(new MonitorChannel(fd));
}

MonitorChannel::~MonitorChannel() { Close(); }

void MonitorChannel::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  pending_.clear();
}

bool MonitorChannel::SendLine(std::string_view line) {
  return Ask(MonitorRequestText(MonitorRequest::Kind::kLine, line)) != 0;
}

int64_t MonitorChannel::Ask(std::string_view request) {
  if (fd_ < 0) return 0;
  const Deadline deadline = AnswerDeadline();
  if (!SendAll(fd_, request, deadline)) {
    Close();
    return 0;
  }
  for (;;) {
    const MonitorAnswer answer = ParseMonitorAnswer(pending_);
    if (answer.status == MonitorAnswer::Status::kAnswer) {
      pending_.erase(0, answer.used);
      return answer.value;
    }
    if (answer.status == MonitorAnswer::Status::kRefused || !WaitFor(fd_, POLLIN, deadline)) {
      Close();
      return 0;
    }
    char buf[64];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) {  // closed, or reset
      Close();
      return 0;
    }
    pending_.append(buf, static_cast<size_t>(n));
  }
}

// ---- The protocol ------------------------------------------------------------

MonitorRequest ParseMonitorRequest(std::string_view input) {
  using Status = MonitorRequest::Status;
  using Kind = MonitorRequest::Kind;
  MonitorRequest r;
  const size_t end = input.find('\n');
  // A request line longer than the monitor waits for is refused whether or
  // not its end has arrived: how the bytes are cut into packets must not
  // decide whether a client is dropped.
  if (std::min(end, input.size()) > kLongestRequestLine) {
    r.status = Status::kRefused;
    return r;
  }
  if (end == std::string_view::npos) return r;
  const std::string_view request = input.substr(0, end);
  size_t used = end + 1;
  if (request == "CLOCK") {
    r.kind = Kind::kClock;
  } else if (request == "HOLD") {
    r.kind = Kind::kHold;
  } else if (request == "STEP") {
    r.kind = Kind::kStep;
  } else if (request.starts_with("LINE ")) {
    // The length in plain digits: no sign, no blanks, nothing after it.
    const std::string_view digits = request.substr(5);
    size_t n = 0;
    const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (digits.empty() || digits.front() < '0' || digits.front() > '9' || error != std::errc() ||
        stop != digits.data() + digits.size() || n > kLongestTraceLine) {
      r.status = Status::kRefused;
      return r;
    }
    if (input.size() < used + n) return r;  // the rest of the line is still on its way
    r.kind = Kind::kLine;
    r.line = input.substr(used, n);
    used += n;
  } else {
    r.status = Status::kRefused;
    return r;
  }
  r.status = Status::kRequest;
  r.used = used;
  return r;
}

std::string MonitorRequestText(MonitorRequest::Kind kind, std::string_view line) {
  switch (kind) {
    case MonitorRequest::Kind::kClock: return "CLOCK\n";
    case MonitorRequest::Kind::kHold: return "HOLD\n";
    case MonitorRequest::Kind::kStep: return "STEP\n";
    case MonitorRequest::Kind::kLine: break;
  }
  std::string request = "LINE " + std::to_string(line.size()) + "\n";
  request.append(line);
  return request;
}

MonitorAnswer ParseMonitorAnswer(std::string_view input) {
  using Status = MonitorAnswer::Status;
  MonitorAnswer a;
  const size_t end = input.find('\n');
  // One answer line: an optional minus sign and digits, at most
  // kLongestAnswer characters with its CR, counted alike whether or not its
  // end has arrived. Anything else is a monitor we cannot talk to.
  if (std::min(end, input.size()) > kLongestAnswer) {
    a.status = Status::kRefused;
    return a;
  }
  if (end == std::string_view::npos) return a;
  std::string_view answer = input.substr(0, end);
  if (answer.ends_with('\r')) answer.remove_suffix(1);
  int64_t value = 0;
  // from_chars takes no blanks and no plus sign, only what the monitor writes.
  const auto [stop, error] = std::from_chars(answer.data(), answer.data() + answer.size(), value);
  if (answer.empty() || error != std::errc() || stop != answer.data() + answer.size()) {
    a.status = Status::kRefused;
    return a;
  }
  a.status = Status::kAnswer;
  a.value = value;
  a.used = end + 1;
  return a;
}

std::string FormatMonitorAnswer(int64_t value) { return std::to_string(value) + "\n"; }

}  // namespace qv::platform
