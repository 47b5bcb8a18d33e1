#include "os/linux/xlib.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

namespace os::lnx::x11 {

namespace {

using ErrorHandler = int (*)(Display*, void*);
using IOErrorHandler = int (*)(Display*);

// Xlib's default handlers end the program, for instance when a window vanishes between
// two calls or the display goes away; here either only means "no answer", which the
// calls that wait for a reply report through their results.
int ignoreError(Display*, void*) { return 0; }
int ignoreIOError(Display*) { return 0; }
void keepRunning(Display*, void*) {}

template <typename F>
void bind(void* lib, const char* name, F& fn) {
  fn = reinterpret_cast<F>(::dlsym(lib, name));
}

Xlib load() {
  Xlib l;
  void* lib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return l;
  ErrorHandler (*setErrorHandler)(ErrorHandler) = nullptr;
  IOErrorHandler (*setIOErrorHandler)(IOErrorHandler) = nullptr;
  bind(lib, "XSetErrorHandler", setErrorHandler);
  bind(lib, "XSetIOErrorHandler", setIOErrorHandler);
  bind(lib, "XInitThreads", l.initThreads);
  bind(lib, "XOpenDisplay", l.openDisplay);
  bind(lib, "XCloseDisplay", l.closeDisplay);
  bind(lib, "XInternAtom", l.internAtom);
  bind(lib, "XDefaultRootWindow", l.defaultRootWindow);
  bind(lib, "XDefaultScreen", l.defaultScreen);
  bind(lib, "XDisplayWidth", l.displayWidth);
  bind(lib, "XDisplayHeight", l.displayHeight);
  bind(lib, "XConnectionNumber", l.connectionNumber);
  bind(lib, "XGetWindowProperty", l.getWindowProperty);
  bind(lib, "XChangeProperty", l.changeProperty);
  bind(lib, "XDeleteProperty", l.deleteProperty);
  bind(lib, "XGetWindowAttributes", l.getWindowAttributes);
  bind(lib, "XTranslateCoordinates", l.translateCoordinates);
  bind(lib, "XQueryTree", l.queryTree);
  bind(lib, "XSendEvent", l.sendEvent);
  bind(lib, "XMoveResizeWindow", l.moveResizeWindow);
  bind(lib, "XRaiseWindow", l.raiseWindow);
  bind(lib, "XMapWindow", l.mapWindow);
  bind(lib, "XMapRaised", l.mapRaised);
  bind(lib, "XSetInputFocus", l.setInputFocus);
  bind(lib, "XGetInputFocus", l.getInputFocus);
  bind(lib, "XCreateSimpleWindow", l.createSimpleWindow);
  bind(lib, "XDestroyWindow", l.destroyWindow);
  bind(lib, "XSelectInput", l.selectInput);
  bind(lib, "XPending", l.pending);
  bind(lib, "XNextEvent", l.nextEvent);
  bind(lib, "XFlush", l.flush);
  bind(lib, "XSync", l.sync);
  bind(lib, "XFree", l.free);
  bind(lib, "XSetIOErrorExitHandler", l.setIOErrorExitHandler);
  l.ok = setErrorHandler && setIOErrorHandler && l.openDisplay && l.closeDisplay && l.internAtom &&
         l.defaultRootWindow && l.defaultScreen && l.displayWidth && l.displayHeight &&
         l.connectionNumber && l.getWindowProperty && l.changeProperty && l.deleteProperty &&
         l.getWindowAttributes && l.translateCoordinates && l.queryTree && l.sendEvent &&
         l.moveResizeWindow && l.raiseWindow && l.mapWindow && l.mapRaised && l.setInputFocus &&
         l.getInputFocus && l.createSimpleWindow && l.destroyWindow && l.selectInput && l.pending &&
         l.nextEvent && l.flush && l.sync && l.free;
  if (!l.ok) return l;
  // Several tasks may talk to displays at once, each on a connection of its own; Xlib
  // 1.8 does this by itself, older ones only when asked before the first connection.
  if (l.initThreads) l.initThreads();
  // Installed once and never changed, so no call has to guard them.
  setErrorHandler(ignoreError);
  setIOErrorHandler(ignoreIOError);
  return l;
}

}  // namespace

const Xlib& xlib() {
  static const Xlib x = load();
  return x;
}

namespace {

// The display to open: the one named, else $DISPLAY; null when there is none.
const char* displayName(const std::string& display) {
  const char* name = display.empty() ? std::getenv("DISPLAY") : display.c_str();
  return name && *name ? name : nullptr;
}

// Stands in for Xlib where there is no display: a program without one never loads it.
const Xlib& noXlib() {
  static const Xlib none;
  return none;
}

}  // namespace

Connection::Connection(const std::string& display) : x_(displayName(display) ? xlib() : noXlib()) {
  const char* name = displayName(display);
  if (!name || !x_.ok) return;
  d_ = x_.openDisplay(name);
  if (!d_) return;
  if (x_.setIOErrorExitHandler) x_.setIOErrorExitHandler(d_, keepRunning, nullptr);
  root_ = x_.defaultRootWindow(d_);
}

Connection::~Connection() {
  if (d_) x_.closeDisplay(d_);
}

Atom Connection::atom(const char* name) { return d_ ? x_.internAtom(d_, name, 0) : 0; }

Atom Connection::existingAtom(const char* name) { return d_ ? x_.internAtom(d_, name, 1) : 0; }

std::optional<Property> Connection::property(Window w, Atom name, long maxItems) {
  if (!d_ || !w || !name) return std::nullopt;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (x_.getWindowProperty(d_, w, name, 0, maxItems, 0, kAnyPropertyType, &type, &format, &count,
                           &after, &data) != kSuccess) {
    if (data) x_.free(data);
    return std::nullopt;
  }
  std::optional<Property> p;
  if (type != 0) {  // 0: the window has no such property
    p.emplace();
    p->type = type;
    p->format = format;
    if (data && format == 8) {
      p->bytes.assign(reinterpret_cast<const char*>(data), count);
    } else if (data && format == 32) {
      const auto* longs = reinterpret_cast<const unsigned long*>(data);
      // Xlib widens 32-bit items to longs; the upper half carries nothing.
      for (unsigned long i = 0; i < count; ++i) p->items.push_back(longs[i] & 0xffffffffUL);
    }
  }
  if (data) x_.free(data);
  return p;
}

std::vector<unsigned long> Connection::items(Window w, Atom name, long maxItems) {
  auto p = property(w, name, maxItems);
  if (!p || p->format != 32) return {};
  return std::move(p->items);
}

void Connection::setItems(Window w, Atom name, Atom type,
                          const std::vector<unsigned long>& values) {
  if (!d_ || !w || !name) return;
  // Xlib takes 32-bit items as an array of longs.
  std::vector<long> longs(values.begin(), values.end());
  x_.changeProperty(d_, w, name, type, 32, kPropModeReplace,
                    reinterpret_cast<const unsigned char*>(longs.data()), int(longs.size()));
}

void Connection::setBytes(Window w, Atom name, Atom type, const std::string& value) {
  if (!d_ || !w || !name) return;
  x_.changeProperty(d_, w, name, type, 8, kPropModeReplace,
                    reinterpret_cast<const unsigned char*>(value.data()), int(value.size()));
}

void Connection::sendMessage(Window target, Window w, Atom type, std::initializer_list<long> data,
                             long mask) {
  if (!d_ || !target || !type) return;
  Event e;
  std::memset(&e, 0, sizeof e);
  e.xclient.type = kClientMessage;
  e.xclient.send_event = 1;
  e.xclient.display = d_;
  e.xclient.window = w;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  int i = 0;
  for (long v : data) {
    if (i == 5) break;
    e.xclient.data.l[i++] = v;
  }
  x_.sendEvent(d_, target, 0, mask, &e);
}

void Connection::sync() {
  if (d_) x_.sync(d_, 0);
}

}  // namespace os::lnx::x11
