// qvmonitor on Windows: the trace monitor on the named pipe the kit looks
// for (see platform/win32/monitor_pipe.h). Prints every trace line it
// receives, answers the clock in microseconds since it started, and holds and
// steps the traced program from the keyboard.
//
// Start it before qvsched: the kit looks for its monitor once, at its start.
// Keys (each followed by Enter): "h" holds or releases the program at the
// next procedure entry, Enter alone or "s" lets a held program run one step,
// "q" quits, and so does Ctrl+C.
// First: it includes the platform's headers and undoes their macros.
#include "platform/win32/win32_support.h"

#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "monitor_service.h"
#include "platform/platform.h"
#include "platform/win32/monitor_pipe.h"

namespace {

using qv::platform::win32::Handle;

std::mutex g_lock;  // guards the service: clients are served on threads of their own

// A new instance of the pipe `name`, only for this machine; the first one
// fails when another monitor has the name already.
Handle NewInstance(const std::wstring& name, bool first) {
  return Handle(CreateNamedPipeW(name.c_str(),
                                 PIPE_ACCESS_DUPLEX | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                 PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr));
}

void ServeClient(Handle pipe, qv::monitor::MonitorService& monitor) {
  ULONG client = 0;
  // Only programs of our own user may send us their lines and be held by us.
  if (!GetNamedPipeClientProcessId(pipe.get(), &client) || !qv::platform::win32::SameUser(client))
    return;
  std::string input;
  char buffer[4096];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(pipe.get(), buffer, sizeof buffer, &n, nullptr) || n == 0) return;
    input.append(buffer, n);
    std::string answers;
    bool keep;
    {
      std::lock_guard<std::mutex> hold(g_lock);
      keep = monitor.Serve(input, &answers);
    }
    DWORD written = 0;
    if (!answers.empty() &&
        (!WriteFile(pipe.get(), answers.data(), static_cast<DWORD>(answers.size()), &written, nullptr) ||
         written != answers.size()))
      return;
    if (!keep) return;
  }
}

BOOL WINAPI OnConsoleEvent(DWORD) {
  std::fflush(stdout);
  ExitProcess(0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::string> address = qv::monitor::ParseArguments(
      argc, argv, "PIPE", qv::platform::MakeSystemPlatform()->MonitorAddress());
  if (!address) return 0;
  const std::string& name = *address;
  const std::wstring wide = qv::platform::win32::Widen(name);
  Handle listening = NewInstance(wide, true);
  if (!listening.valid()) {
    const DWORD error = GetLastError();
    std::cerr << "qvmonitor: cannot listen on " << name << ": "
              << (error == ERROR_ACCESS_DENIED ? "another monitor is listening there"
                                               : qv::platform::win32::SystemText(error))
              << "\n";
    return 1;
  }
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  std::cerr << "qvmonitor: listening on " << name << std::endl;

  qv::monitor::MonitorService monitor;
  std::thread([&monitor, wide, first = std::move(listening)]() mutable {
    Handle pipe = std::move(first);
    for (;;) {
      const bool connected = ConnectNamedPipe(pipe.get(), nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
      if (connected) std::thread(ServeClient, std::move(pipe), std::ref(monitor)).detach();
      pipe = NewInstance(wide, false);
      if (!pipe.valid()) Sleep(100);
    }
  }).detach();

  // The keyboard: without one (its input ended), run until Ctrl+C.
  std::string key;
  while (std::getline(std::cin, key)) {
    std::lock_guard<std::mutex> hold(g_lock);
    if (monitor.Key(key)) break;
  }
  if (!std::cin) Sleep(INFINITE);
  std::fflush(stdout);
  ExitProcess(0);
}
