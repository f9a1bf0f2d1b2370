#include "platform/posix/session.h"

#include <dlfcn.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace qv::platform {

const char kBuildName[] = "POSIX build";

namespace posix {
namespace {

std::atomic<bool>* g_stop = nullptr;

void OnSignal(int) {
  if (g_stop) *g_stop = true;
}

std::atomic<bool> g_reload{false};

void OnHangup(int) { g_reload = true; }

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Where the window module is: beside the program (a copied program carries
// it along), in the private library folder of an installation (found from
// the program's folder, wherever it was installed), else where the build
// put it.
std::string WindowModulePath(Platform& platform) {
  const std::string dir = platform.ProgramDirectory() + kPathSeparator;
  for (const std::string& path : {dir + "qvsched-window.so", dir + QV_INSTALLED_WINDOW_MODULE})
    if (platform.StatFile(path)) return path;
  return QV_WINDOW_MODULE;
}

}  // namespace

bool DisplayAvailable() { return Set("DISPLAY") || Set("WAYLAND_DISPLAY"); }

WindowFrontEnd LoadWindowFrontEnd(Platform& platform) {
  const std::string module = WindowModulePath(platform);
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto entry = handle ? reinterpret_cast<WindowEntry>(dlsym(handle, kWindowEntryName)) : nullptr;
  if (!entry) {
    const char* why = dlerror();
    return {nullptr, "the window front-end " + module + " cannot be loaded: " + (why ? why : "")};
  }
  return {entry, ""};
}

void StopOnRequest(std::atomic<bool>& stop) {
  g_stop = &stop;
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
}

void ReloadOnRequest() {
  struct sigaction action = {};
  action.sa_handler = OnHangup;
  sigemptyset(&action.sa_mask);
  // A read or a wait under way goes on: the request is looked at on the next tick.
  action.sa_flags = SA_RESTART;
  sigaction(SIGHUP, &action, nullptr);
}

bool TakeReloadRequest() { return g_reload.exchange(false); }

HelpPhrases DescribeForHelp() {
  return {"$XDG_CONFIG_HOME/quorvex (~/.config/quorvex)", "Ctrl+C or\nSIGTERM",
          "your desktop's autostart folder"};
}

}  // namespace posix
}  // namespace qv::platform
