#include "app/display_probe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace qv::app {
namespace {

bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// Connects `fd` to `address`, waiting at most two seconds: a server across a
// network that does not answer must not hold up the start for minutes.
bool ConnectWithin(int fd, const sockaddr* address, socklen_t size) {
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  if (connect(fd, address, size) == 0) return true;
  if (errno != EINPROGRESS) return false;
  pollfd done{fd, POLLOUT, 0};
  if (poll(&done, 1, 2000) != 1) return false;
  int error = 0;
  socklen_t length = sizeof error;
  return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

bool LocalServerAnswers(const std::string& number) {
  const std::string path = "/tmp/.X11-unix/X" + number;
  // The socket in the file system, then (Linux) the abstract one of the
  // same name that servers also listen on.
  for (bool abstract : {false, true}) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() +
                                                  (abstract ? 0 : 1));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;  // no way to ask: let the toolkit try
    const bool answered = ConnectWithin(fd, reinterpret_cast<const sockaddr*>(&address), size);
    close(fd);
    if (answered) return true;
#ifndef __linux__
    break;
#endif
  }
  return false;
}

bool NetworkServerAnswers(const std::string& host, const std::string& number) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(6000 + std::atoi(number.c_str()));
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return false;
  bool answered = false;
  for (addrinfo* a = found; a && !answered; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    answered = ConnectWithin(fd, a->ai_addr, a->ai_addrlen);
    close(fd);
  }
  freeaddrinfo(found);
  return answered;
}

}  // namespace

std::optional<std::string> UnreachableXDisplay() {
  if (!Set("DISPLAY") || Set("WAYLAND_DISPLAY")) return std::nullopt;
  // A toolkit platform chosen by hand (offscreen, vnc, ...) needs no X server.
  if (const char* qpa = std::getenv("QT_QPA_PLATFORM"); qpa && *qpa && std::string_view(qpa) != "xcb")
    return std::nullopt;
  const std::string display = std::getenv("DISPLAY");
  // [host]:number[.screen]; the last colon, since an IPv6 host has its own.
  const size_t colon = display.rfind(':');
  if (colon == std::string::npos) return display;
  const std::string host = display.substr(0, colon);
  std::string number = display.substr(colon + 1);
  number = number.substr(0, number.find('.'));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return display;
  // A launchd socket path (macOS) or another form this probe does not know: let the toolkit try.
  if (host.find('/') != std::string::npos) return std::nullopt;
  const bool answers = host.empty() || host == "unix" ? LocalServerAnswers(number)
                                                      : NetworkServerAnswers(host, number);
  if (answers) return std::nullopt;
  return display;
}

}  // namespace qv::app
