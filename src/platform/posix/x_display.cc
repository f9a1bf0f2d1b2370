// The X client library is declared here by the few functions and the one
// event record we use of it, as its stable interface fixes them: the build
// needs no headers of it.
#include "platform/posix/x_display.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qv::platform::posix {
namespace {

struct Display;
using Window = unsigned long;
using Atom = unsigned long;

struct XClientMessageEvent {
  int type;
  unsigned long serial;
  int send_event;
  Display* display;
  Window window;
  Atom message_type;
  int format;
  union {
    char b[20];
    short s[10];
    long l[5];
  } data;
};
// Every event is sent as the whole event union: 24 longs.
union XEvent {
  int type;
  XClientMessageEvent xclient;
  long pad[24];
};
constexpr int kClientMessage = 33;
constexpr long kSubstructureNotifyMask = 1L << 19, kSubstructureRedirectMask = 1L << 20;
constexpr long kSourcePager = 2;

struct XLibrary {
  Display* (*open_display)(const char*);
  int (*close_display)(Display*);
  int (*vendor_release)(Display*);
  Window (*default_root_window)(Display*);
  Atom (*intern_atom)(Display*, const char*, int);
  int (*send_event)(Display*, Window, int, long, XEvent*);
  int (*flush)(Display*);
  bool loaded = false;
};

template <typename F>
bool Bind(void* library, const char* name, F* into) {
  void* symbol = library ? dlsym(library, name) : nullptr;
  *into = reinterpret_cast<F>(symbol);
  return symbol != nullptr;
}

const XLibrary& X() {
  static XLibrary lib;
  static std::once_flag once;
  std::call_once(once, [] {
    void* x = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    lib.loaded = Bind(x, "XOpenDisplay", &lib.open_display) && Bind(x, "XCloseDisplay", &lib.close_display) &&
                 Bind(x, "XVendorRelease", &lib.vendor_release) &&
                 Bind(x, "XDefaultRootWindow", &lib.default_root_window) &&
                 Bind(x, "XInternAtom", &lib.intern_atom) && Bind(x, "XSendEvent", &lib.send_event) &&
                 Bind(x, "XFlush", &lib.flush);
  });
  return lib;
}

// A connection to the display for one question; null without one. Only an
// X display is asked: a session without $DISPLAY has none to ask.
Display* OpenDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name || !X().loaded) return nullptr;
  return X().open_display(name);
}

}  // namespace

std::optional<int> XServerVendorRelease() {
  Display* display = OpenDisplay();
  if (!display) return std::nullopt;
  const int release = X().vendor_release(display);
  X().close_display(display);
  return release;
}

bool ActivateXWindow(uint64_t window) {
  if (window == 0) return false;
  Display* display = OpenDisplay();
  if (!display) return false;
  const XLibrary& x = X();
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = kClientMessage;
  event.xclient.send_event = 1;
  event.xclient.display = display;
  event.xclient.window = static_cast<Window>(window);
  event.xclient.message_type = x.intern_atom(display, "_NET_ACTIVE_WINDOW", 0);
  event.xclient.format = 32;
  event.xclient.data.l[0] = kSourcePager;
  event.xclient.data.l[1] = 0;  // CurrentTime
  const int sent = x.send_event(display, x.default_root_window(display), 0,
                                kSubstructureNotifyMask | kSubstructureRedirectMask, &event);
  x.flush(display);
  x.close_display(display);
  return sent != 0;
}

}  // namespace qv::platform::posix
