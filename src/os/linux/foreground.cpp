#include "os/linux/foreground.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

namespace os::linux {

namespace {

// Xlib's types as far as they are used here; the library is not needed to build.
struct XDisplay;
using Atom = unsigned long;
using Window = unsigned long;
using XErrorHandler = int (*)(XDisplay*, void*);
using XIOErrorHandler = int (*)(XDisplay*);
using XIOErrorExitHandler = void (*)(XDisplay*, void*);
constexpr Atom kAnyPropertyType = 0;
constexpr int kSuccess = 0;

struct Xlib {
  XDisplay* (*openDisplay)(const char*) = nullptr;
  int (*closeDisplay)(XDisplay*) = nullptr;
  Atom (*internAtom)(XDisplay*, const char*, int) = nullptr;
  Window (*defaultRootWindow)(XDisplay*) = nullptr;
  int (*getWindowProperty)(XDisplay*, Window, Atom, long, long, int, Atom, Atom*, int*,
                           unsigned long*, unsigned long*, unsigned char**) = nullptr;
  int (*free)(void*) = nullptr;
  XErrorHandler (*setErrorHandler)(XErrorHandler) = nullptr;
  XIOErrorHandler (*setIOErrorHandler)(XIOErrorHandler) = nullptr;
  // libX11 1.7 and later: lets a lost connection end the call instead of the program.
  void (*setIOErrorExitHandler)(XDisplay*, XIOErrorExitHandler, void*) = nullptr;
  bool ok = false;
};

// Xlib's default handlers end the program, for instance when a window vanishes between
// two calls or the display goes away; here either only means "no answer".
int ignoreError(XDisplay*, void*) { return 0; }
int ignoreIOError(XDisplay*) { return 0; }
void keepRunning(XDisplay*, void*) {}

template <typename F>
void bind(void* lib, const char* name, F& fn) {
  fn = reinterpret_cast<F>(::dlsym(lib, name));
}

const Xlib& xlib() {
  static const Xlib x = [] {
    Xlib l;
    void* lib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return l;
    bind(lib, "XOpenDisplay", l.openDisplay);
    bind(lib, "XCloseDisplay", l.closeDisplay);
    bind(lib, "XInternAtom", l.internAtom);
    bind(lib, "XDefaultRootWindow", l.defaultRootWindow);
    bind(lib, "XGetWindowProperty", l.getWindowProperty);
    bind(lib, "XFree", l.free);
    bind(lib, "XSetErrorHandler", l.setErrorHandler);
    bind(lib, "XSetIOErrorHandler", l.setIOErrorHandler);
    bind(lib, "XSetIOErrorExitHandler", l.setIOErrorExitHandler);
    l.ok = l.openDisplay && l.closeDisplay && l.internAtom && l.defaultRootWindow &&
           l.getWindowProperty && l.free && l.setErrorHandler && l.setIOErrorHandler;
    if (l.ok) {
      l.setErrorHandler(ignoreError);
      l.setIOErrorHandler(ignoreIOError);
    }
    return l;
  }();
  return x;
}

// The first 32-bit item of a window property; 0 when it is missing.
unsigned long firstItem(const Xlib& x, XDisplay* d, Window w, Atom property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  unsigned long value = 0;
  if (x.getWindowProperty(d, w, property, 0, 1, 0, kAnyPropertyType, &type, &format, &count,
                          &after, &data) == kSuccess &&
      data && format == 32 && count >= 1)
    value = *reinterpret_cast<unsigned long*>(data);  // Xlib hands 32-bit items as longs
  if (data) x.free(data);
  return value;
}

}  // namespace

uint32_t x11ForegroundPID(const std::string& display) {
  const char* name = display.empty() ? std::getenv("DISPLAY") : display.c_str();
  if (!name || !*name) return 0;
  const Xlib& x = xlib();
  if (!x.ok) return 0;
  // Xlib's error handlers are shared by the whole program: one call at a time.
  static std::mutex mu;
  std::lock_guard lock(mu);
  XDisplay* d = x.openDisplay(name);
  if (!d) return 0;
  if (x.setIOErrorExitHandler) x.setIOErrorExitHandler(d, keepRunning, nullptr);
  uint32_t pid = 0;
  // Only existing atoms: a display without a window manager never defined them.
  Atom active = x.internAtom(d, "_NET_ACTIVE_WINDOW", 1);
  Atom wmPid = x.internAtom(d, "_NET_WM_PID", 1);
  if (active && wmPid) {
    Window w = firstItem(x, d, x.defaultRootWindow(d), active);
    if (w) pid = uint32_t(firstItem(x, d, w, wmPid));
  }
  x.closeDisplay(d);
  return pid;
}

}  // namespace os::linux
