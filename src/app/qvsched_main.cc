// qvsched: the resident scheduler. Starts with its window where a display
// exists and headless otherwise (or when asked), and refuses to run twice on
// one schedule file. The window front-end is a module of its own, loaded only
// for the window, so that a headless scheduler carries no Qt at all.
#include <dlfcn.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "common/services.h"
#include "headless/headless.h"
#include "platform/platform.h"
#include "schedule/ScheduleGlobal.h"
#include "schedule/frmScheduleGrid.h"

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop = true; }

// Where the window module is: beside the program (an installed or copied
// program carries it along), else where the build put it.
std::string WindowModulePath(qv::platform::Platform& platform) {
  const std::string beside =
      platform.ProgramDirectory() + qv::platform::kPathSeparator + "qvsched-window.so";
  if (platform.StatFile(beside)) return beside;
  return QV_WINDOW_MODULE;
}

using WindowMain = int (*)(int* argc, char** argv, const char* command_line);

const char* const kUsage =
    "usage: qvsched [--window | --headless] [DESIGNMODE]\n"
    "\n"
    "Starts the scheduler on the schedule file beside the program (its name with .ini).\n"
    "  --window     show the main window (needs a display)\n"
    "  --headless   run without a window: messages go to standard error, every start\n"
    "               is written to standard output; stop it with Ctrl+C or SIGTERM\n"
    "  --help       this text\n"
    "  --version    the program's version\n"
    "Without either option it shows its window when a display exists.\n";

}  // namespace

int main(int argc, char** argv) {
  bool headless = false, window = false;
  std::string command_line;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--version") {
      std::cout << "qvsched " << QV_VERSION << "\n";
      return 0;
    }
    if (arg == "--headless") headless = true;
    else if (arg == "--window") window = true;
    if (!command_line.empty()) command_line += ' ';
    command_line += arg;
  }
  if (headless && window) {
    std::cerr << "qvsched: --window and --headless exclude each other\n" << kUsage;
    return 2;
  }

  auto platform = qv::platform::MakeSystemPlatform();
  auto clock = qv::platform::MakeSystemClock();
  const std::string schedule = platform->ProgramDirectory() + qv::platform::kPathSeparator +
                               platform->ExeBaseName() + ".ini";
  // Two schedulers on one file would start every event twice. Only another
  // scheduler holding the lock means one runs; any other failure is said as
  // it is, so the user looks for the real fault.
  const qv::platform::LockOutcome lock = platform->LockSchedule(schedule);
  if (lock.result == qv::platform::LockResult::kHeldByOther) {
    std::cerr << "qvsched: another qvsched is already running on " << schedule << "\n";
    return 1;
  }
  if (lock.result != qv::platform::LockResult::kLocked) {
    std::cerr << "qvsched: cannot create the lock file " << lock.lock_file << ": " << lock.reason
              << "\n";
    return 1;
  }

  const bool display = (std::getenv("DISPLAY") && *std::getenv("DISPLAY")) ||
                       (std::getenv("WAYLAND_DISPLAY") && *std::getenv("WAYLAND_DISPLAY"));
  if (window && !display) {
    std::cerr << "qvsched: --window needs a display, and none was found\n";
    return 1;
  }
  if (headless || !display) {
    std::cerr << "qvsched: " << (headless ? "" : "no display: ")
              << "running headless on " << schedule << " (Ctrl+C stops it)\n";
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    qv::headless::HeadlessUi ui(std::cerr);
    qv::Services services(*platform, *clock, ui);
    qv::ScheduleGlobal global(services);
    qv::frmScheduleGrid grid(services, global, command_line);
    return qv::headless::Run(grid, services, std::cout, g_stop);
  }

  const std::string module = WindowModulePath(*platform);
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto window_main = handle ? reinterpret_cast<WindowMain>(dlsym(handle, "qvsched_window_main")) : nullptr;
  if (!window_main) {
    std::cerr << "qvsched: the window front-end " << module << " cannot be loaded: " << dlerror()
              << "\n(--headless runs without it)\n";
    return 1;
  }
  std::cerr << "qvsched: running with its window on " << schedule << "\n";
  return window_main(&argc, argv, command_line.c_str());
}
