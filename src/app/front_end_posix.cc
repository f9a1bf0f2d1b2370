// qvsched's front-end on POSIX systems: the Qt window is a module loaded only
// to show it, so that a headless scheduler maps no Qt library at all.
#include <dlfcn.h>

#include <csignal>
#include <cstdlib>
#include <iostream>

#include "app/front_end.h"
#include "schedule/autostart.h"

namespace qv::app {
namespace {

std::atomic<bool>* g_stop = nullptr;

void OnSignal(int) {
  if (g_stop) *g_stop = true;
}

using WindowMain = int (*)(int* argc, char** argv, const char* command_line,
                           const char* schedule_file);

// Where the window module is: beside the program (a copied program carries
// it along), in the private library folder of an installation (found from
// the program's folder, wherever it was installed), else where the build
// put it.
std::string WindowModulePath(platform::Platform& platform) {
  const std::string dir = platform.ProgramDirectory() + platform::kPathSeparator;
  for (const std::string& path : {dir + "qvsched-window.so", dir + QV_INSTALLED_WINDOW_MODULE})
    if (platform.StatFile(path)) return path;
  return QV_WINDOW_MODULE;
}

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

bool DisplayAvailable() { return Set("DISPLAY") || Set("WAYLAND_DISPLAY"); }

int RunWindow(platform::Platform& platform, int* argc, char** argv,
              const std::string& command_line, const std::string& schedule) {
  const std::string module = WindowModulePath(platform);
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto window_main = handle ? reinterpret_cast<WindowMain>(dlsym(handle, "qvsched_window_main")) : nullptr;
  if (!window_main) {
    std::cerr << "qvsched: the window front-end " << module << " cannot be loaded: " << dlerror()
              << "\n(--headless runs without it)\n";
    return 1;
  }
  std::cerr << "qvsched: running with its window on " << schedule << "\n";
  return window_main(argc, argv, command_line.c_str(), schedule.c_str());
}

// A freedesktop autostart entry, which the desktop session reads at login.
int SetAutostart(platform::Platform& platform, bool on, const std::optional<std::string>& schedule,
                 std::ostream& out, std::ostream& err) {
  return qv::SetAutostart(platform, on, schedule, out, err);
}

void StopOnRequest(std::atomic<bool>& stop) {
  g_stop = &stop;
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
}

}  // namespace qv::app
