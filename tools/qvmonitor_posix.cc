// qvmonitor: the trace monitor. Listens where the kit looks for its monitor,
// prints every trace line it receives, answers the clock in microseconds
// since it started, and holds and steps the traced program from the keyboard.
//
// Start it before qvsched: the kit looks for its monitor once, at its start.
// Keys (each followed by Enter): "h" holds or releases the program at the
// next procedure entry, Enter alone or "s" lets a held program run one
// step, "q" quits.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "monitor_service.h"
#include "platform/monitor_channel.h"
#include "platform/platform.h"

namespace {

volatile std::sig_atomic_t g_quit = 0;
void OnSignal(int) { g_quit = 1; }

struct Client {
  int fd;
  std::string in;
};

// Sends the answers to the requests `c` has completed; false when the
// client is to be dropped.
bool Serve(qv::monitor::MonitorService& monitor, Client& c) {
  std::string answers;
  const bool keep = monitor.Serve(c.in, &answers);
  if (answers.empty()) return keep;
  return send(c.fd, answers.data(), answers.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(answers.size()) &&
         keep;
}

int Listen(const std::string& name) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (name.empty() || name.size() >= sizeof addr.sun_path) {
    std::cerr << "qvmonitor: socket name too long: " << name << "\n";
    return -1;
  }
  std::memcpy(addr.sun_path, name.data(), name.size());
  struct stat st;
  if (lstat(name.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      std::cerr << "qvmonitor: " << name << " exists and is no socket\n";
      return -1;
    }
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool live = connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(probe);
    if (live) {
      std::cerr << "qvmonitor: another monitor is listening on " << name << "\n";
      return -1;
    }
    unlink(name.c_str());  // left behind by a monitor that did not quit cleanly
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  mode_t old_mask = umask(077);  // the lines are for this user only
  int bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  umask(old_mask);
  if (bound != 0 || listen(fd, 8) != 0) {
    std::cerr << "qvmonitor: cannot listen on " << name << ": " << std::strerror(errno) << "\n";
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::string> address = qv::monitor::ParseArguments(
      argc, argv, "SOCKET", qv::platform::MakeSystemPlatform()->MonitorAddress());
  if (!address) return 0;
  const std::string& name = *address;
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  int listener = Listen(name);
  if (listener < 0) return 1;
  std::cerr << "qvmonitor: listening on " << name << "\n";

  qv::monitor::MonitorService monitor;
  std::vector<Client> clients;
  bool keyboard = true;
  std::string keys;
  while (!g_quit) {
    std::vector<pollfd> fds{{listener, POLLIN, 0}, {keyboard ? STDIN_FILENO : -1, POLLIN, 0}};
    for (const Client& c : clients) fds.push_back({c.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      char buf[256];
      ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      if (n <= 0) keyboard = false;  // no keyboard: run until a signal
      else keys.append(buf, static_cast<size_t>(n));
      for (size_t end; (end = keys.find('\n')) != std::string::npos; keys.erase(0, end + 1))
        if (monitor.Key(keys.substr(0, end))) g_quit = 1;
    }
    // The clients polled this round sit at index 2 on, in the order of
    // `clients`; a client accepted below is polled from the next round on.
    std::vector<Client> still;
    for (size_t i = 0; i < clients.size(); ++i) {
      Client& c = clients[i];
      bool keep = true;
      if (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buf[4096];
        ssize_t n = recv(c.fd, buf, sizeof buf, 0);
        if (n <= 0) keep = false;
        else {
          c.in.append(buf, static_cast<size_t>(n));
          keep = Serve(monitor, c);
        }
      }
      if (keep) still.push_back(std::move(c));
      else close(c.fd);
    }
    clients = std::move(still);
    if (fds[0].revents & POLLIN) {
      int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) clients.push_back({fd, {}});
    }
  }
  for (const Client& c : clients) close(c.fd);
  close(listener);
  unlink(name.c_str());
  return 0;
}
