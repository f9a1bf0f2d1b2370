// qvmonitor: the trace monitor. Listens where the kit looks for its monitor
// (a socket, or a named pipe on Windows: the platform's ListenForMonitor),
// prints every trace line it receives, answers the clock in microseconds
// since it started, and holds and steps the traced program from the keyboard.
//
// Start it before qvsched: the kit looks for its monitor once, at its start.
// Keys (each followed by Enter): "h" holds or releases the program at the
// next procedure entry, Enter alone or "s" lets a held program run one
// step, "q" quits, and so does an interrupt (Ctrl+C).
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "monitor_service.h"
#include "platform/monitor_channel.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  const std::unique_ptr<qv::platform::Platform> platform = qv::platform::MakeSystemPlatform();
  int status = 0;
  const std::optional<std::string> address = qv::monitor::ParseArguments(
      argc, argv, platform->MonitorAddressKind(), platform->MonitorAddress(), QV_VERSION, &status);
  if (!address) return status;

  std::string error;
  const std::unique_ptr<qv::platform::MonitorListener> listener = platform->ListenForMonitor(*address, &error);
  if (!listener) {
    std::cerr << "qvmonitor: " << error << "\n";
    return 1;
  }
  std::cerr << "qvmonitor: listening on " << *address << std::endl;

  qv::monitor::MonitorService monitor(stdout, stderr, platform->TerminalWindow());
  listener->Run(monitor, /*keyboard=*/true);
  std::fflush(stdout);
  return 0;
}
