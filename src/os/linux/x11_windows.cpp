#include "os/linux/x11_windows.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "os/linux/parse/wm_class.h"
#include "os/linux/parse/x_resources.h"
#include "os/linux/xlib.h"

namespace os::lnx {

namespace {

using x11::Atom;
using x11::Connection;
using x11::Window;

constexpr int kDefaultDpi = 96;
constexpr Atom kResourceManagerAtom = 23;  // XA_RESOURCE_MANAGER
constexpr Atom kWmNormalHintsAtom = 40;    // XA_WM_NORMAL_HINTS
constexpr Atom kWmClassAtom = 67;          // XA_WM_CLASS

// ICCCM WM_STATE values.
constexpr unsigned long kWithdrawnState = 0, kNormalState = 1, kIconicState = 3;
// WM_NORMAL_HINTS: the flag that says win_gravity is set, its index, StaticGravity.
constexpr unsigned long kPWinGravity = 1UL << 9;
constexpr size_t kWinGravityIndex = 17;
constexpr unsigned long kStaticGravity = 10;
// EWMH message fields.
constexpr long kStateAdd = 1;
constexpr long kSourcePager = 2;  // a request on the user's behalf, like a pager's
constexpr long kNorthWestGravity = 1;
constexpr long kMoveResizeAll = 0xfL << 8;  // x, y, width and height are given
constexpr int kRevertToParent = 2;
// _MOTIF_WM_HINTS: flags = decorations given; decorations = none.
constexpr unsigned long kMotifDecorationsFlag = 2;

constexpr long kToWindowManager = x11::kSubstructureRedirectMask | x11::kSubstructureNotifyMask;

int signed32(unsigned long v) { return int(int32_t(uint32_t(v))); }

struct Extents {
  int left = 0, right = 0, top = 0, bottom = 0;
};

// The EWMH window manager, when one runs: its check window names itself, which a
// property left behind by a manager that has gone no longer does.
struct WindowManager {
  bool present = false;
  std::vector<unsigned long> supported;
  bool supports(Atom a) const {
    return present && a && std::find(supported.begin(), supported.end(), a) != supported.end();
  }
};

WindowManager windowManager(Connection& c) {
  WindowManager wm;
  Atom check = c.existingAtom("_NET_SUPPORTING_WM_CHECK");
  if (!check) return wm;
  auto w = c.items(c.root(), check, 1);
  if (w.empty() || !w[0]) return wm;
  auto self = c.items(w[0], check, 1);
  if (self.empty() || self[0] != w[0]) return wm;
  wm.present = true;
  wm.supported = c.items(c.root(), c.existingAtom("_NET_SUPPORTED"));
  return wm;
}

std::optional<x11::WindowAttributes> attributes(Connection& c, Window w) {
  x11::WindowAttributes a{};
  if (!w || !c.lib().getWindowAttributes(c.get(), w, &a)) return std::nullopt;
  return a;
}

// A short connection to the display and one existing window on it, with what the
// requests about that window need. False when the display or the window isn't there.
struct OpenWindow {
  Connection c;
  const Window w;
  std::optional<x11::WindowAttributes> a;
  WindowManager wm;

  OpenWindow(const std::string& display, WindowId id) : c(display), w(Window(id)) {
    if (!c || !w) return;
    a = attributes(c, w);
    if (a) wm = windowManager(c);
  }
  explicit operator bool() const { return a.has_value(); }
};

std::optional<unsigned long> wmState(Connection& c, Window w) {
  auto s = c.items(w, c.existingAtom("WM_STATE"), 1);
  if (s.empty()) return std::nullopt;
  return s[0];
}

// Whether the window manager has taken the window in (it is shown or minimised).
bool managed(Connection& c, const WindowManager& wm, Window w) {
  if (!wm.present) return false;
  auto s = wmState(c, w);
  return s && *s != kWithdrawnState;
}

// Shown to the user: mapped without a window manager, in the normal state with one.
bool shown(Connection& c, const WindowManager& wm, Window w, const x11::WindowAttributes& a) {
  if (!wm.present) return a.map_state != x11::kIsUnmapped;
  auto s = wmState(c, w);
  return s && *s == kNormalState;
}

Extents frameExtents(Connection& c, Window w) {
  auto e = c.items(w, c.existingAtom("_NET_FRAME_EXTENTS"), 4);
  if (e.size() < 4) return {};
  return {signed32(e[0]), signed32(e[1]), signed32(e[2]), signed32(e[3])};
}

std::string latin1ToUtf8(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x80) {
      out += char(c);
    } else {
      out += char(0xc0 | (c >> 6));
      out += char(0x80 | (c & 0x3f));
    }
  }
  return out;
}

std::optional<std::string> windowName(Connection& c, Window w) {
  const Atom utf8 = c.atom("UTF8_STRING");
  auto net = c.property(w, c.atom("_NET_WM_NAME"));
  if (net && net->format == 8 && net->type == utf8) return net->bytes;
  auto legacy = c.property(w, x11::kWmNameAtom);
  if (!legacy || legacy->format != 8) return std::nullopt;
  if (legacy->type == x11::kStringType) return latin1ToUtf8(legacy->bytes);
  if (legacy->type == utf8) return legacy->bytes;
  // Compound text reads as itself while it stays within ASCII.
  if (std::all_of(legacy->bytes.begin(), legacy->bytes.end(),
                  [](char ch) { return (unsigned char)ch < 0x80 && ch != 0x1b; }))
    return legacy->bytes;
  return std::nullopt;
}

std::vector<Window> children(Connection& c, Window parent) {
  Window root = 0, up = 0, *list = nullptr;
  unsigned n = 0;
  std::vector<Window> out;
  if (c.lib().queryTree(c.get(), parent, &root, &up, &list, &n) && list)
    out.assign(list, list + n);  // bottom to top
  if (list) c.lib().free(list);
  return out;
}

// Without a window manager the client windows are the root's children; a reparenting
// manager that keeps no client list puts them inside frames, marked by WM_STATE.
void collectClients(Connection& c, Window parent, int depth, std::vector<Window>& out) {
  for (Window w : children(c, parent)) {
    bool client = wmState(c, w).has_value();
    if (depth == 0 || client) out.push_back(w);
    if (!client && depth < 3) collectClients(c, w, depth + 1, out);
  }
}

std::vector<Window> clientWindows(Connection& c, const WindowManager& wm) {
  Atom list = c.existingAtom("_NET_CLIENT_LIST");
  if (wm.supports(list)) {
    auto p = c.property(c.root(), list);
    if (p && p->format == 32) return p->items;  // oldest first
  }
  std::vector<Window> out;
  collectClients(c, c.root(), 0, out);
  return out;
}

void sendToManager(Connection& c, Window w, const char* type, std::initializer_list<long> data) {
  c.sendMessage(c.root(), w, c.atom(type), data, kToWindowManager);
}

// Adds states to the window: through the window manager while it manages the window,
// else in the property that a manager reads when the window is shown.
void addStates(Connection& c, const WindowManager& wm, Window w, std::vector<Atom> states) {
  const Atom property = c.atom("_NET_WM_STATE");
  if (managed(c, wm, w) && wm.supports(property)) {
    for (size_t i = 0; i < states.size(); i += 2) {
      long second = i + 1 < states.size() ? long(states[i + 1]) : 0;
      sendToManager(c, w, "_NET_WM_STATE", {kStateAdd, long(states[i]), second, kSourcePager});
    }
    return;
  }
  auto current = c.items(w, property);
  for (Atom s : states)
    if (std::find(current.begin(), current.end(), s) == current.end()) current.push_back(s);
  c.setItems(w, property, x11::kAtomType, current);
}

bool staticGravity(Connection& c, Window w) {
  auto hints = c.items(w, kWmNormalHintsAtom, 18);
  return hints.size() > kWinGravityIndex && (hints[0] & kPWinGravity) &&
         hints[kWinGravityIndex] == kStaticGravity;
}

// Puts the outer rectangle at left/top with this size. A managed window's frame is
// given by extents: the client gets what is left inside it.
void place(Connection& c, const WindowManager& wm, Window w, const x11::WindowAttributes& a,
           int left, int top, int width, int height, const Extents& e) {
  if (width <= 0 || height <= 0) return;
  if (managed(c, wm, w)) {
    int cw = std::max(1, width - e.left - e.right);
    int ch = std::max(1, height - e.top - e.bottom);
    if (wm.supports(c.atom("_NET_MOVERESIZE_WINDOW"))) {
      // North-west gravity: left and top are where the frame's corner goes.
      sendToManager(c, w, "_NET_MOVERESIZE_WINDOW",
                    {kNorthWestGravity | kMoveResizeAll | (kSourcePager << 12), left, top, cw, ch});
    } else {
      // A plain request is read by the window's own gravity: static gravity places the
      // client itself, any other the frame's corner.
      bool client = staticGravity(c, w);
      c.lib().moveResizeWindow(c.get(), w, client ? left + e.left : left,
                               client ? top + e.top : top, unsigned(cw), unsigned(ch));
    }
    return;
  }
  int b = a.border_width;
  c.lib().moveResizeWindow(c.get(), w, left, top, unsigned(std::max(1, width - 2 * b)),
                           unsigned(std::max(1, height - 2 * b)));
}

// Shows a window that isn't shown, asking the window manager not to activate it.
void showQuietly(Connection& c, Window w) {
  c.setItems(w, c.atom("_NET_WM_USER_TIME"), x11::kCardinalType, {0});
  c.lib().mapWindow(c.get(), w);
}

// The newest shown client window that matches, else the newest hidden one; 0 for none.
template <typename Matches>
WindowId findClient(const std::string& display, Matches matches) {
  Connection c(display);
  if (!c) return 0;
  const WindowManager wm = windowManager(c);
  Window best = 0;
  bool bestViewable = false;
  for (Window w : clientWindows(c, wm)) {
    auto a = attributes(c, w);
    if (!a || a->override_redirect) continue;  // menus and tooltips
    if (!matches(c, w)) continue;
    bool viewable = a->map_state == x11::kIsViewable;
    // Later entries are newer (client list) or higher (stacking order).
    if (viewable || !bestViewable) {
      best = w;
      bestViewable = viewable;
    }
  }
  return best;
}

}  // namespace

WindowId X11Windows::findWindow(const std::string& title) const {
  return findClient(display_, [&](Connection& c, Window w) {
    auto name = windowName(c, w);
    return name && *name == title;
  });
}

WindowId X11Windows::findWindowOfClass(const std::string& windowClass) const {
  if (windowClass.empty()) return 0;
  return findClient(display_, [&](Connection& c, Window w) {
    auto p = c.property(w, kWmClassAtom);
    if (!p || p->format != 8) return false;
    auto name = wmClassName(p->bytes);
    return name && *name == windowClass;
  });
}

void X11Windows::focus(WindowId id) const {
  OpenWindow ow(display_, id);
  if (!ow) return;
  auto& [c, w, a, wm] = ow;
  if (wm.present) {
    auto s = wmState(c, w);
    // Mapping a minimised window is how a client restores it.
    if (a->map_state == x11::kIsUnmapped || (s && *s == kIconicState))
      c.lib().mapWindow(c.get(), w);
    Atom active = c.atom("_NET_ACTIVE_WINDOW");
    if (wm.supports(active))
      c.sendMessage(c.root(), w, active, {kSourcePager, long(x11::kCurrentTime), 0},
                    kToWindowManager);
    c.lib().raiseWindow(c.get(), w);
  } else {
    c.lib().mapRaised(c.get(), w);
    c.lib().setInputFocus(c.get(), w, kRevertToParent, x11::kCurrentTime);
  }
  c.sync();
}

ScreenRect X11Windows::workArea() const {
  Connection c(display_);
  if (!c) return {};
  const WindowManager wm = windowManager(c);
  if (wm.present) {
    auto area = c.items(c.root(), c.existingAtom("_NET_WORKAREA"));
    auto current = c.items(c.root(), c.existingAtom("_NET_CURRENT_DESKTOP"), 1);
    size_t i = current.empty() ? 0 : size_t(current[0]);
    if (area.size() >= 4 * (i + 1)) {
      int x = signed32(area[4 * i]), y = signed32(area[4 * i + 1]);
      ScreenRect r{x, y, x + signed32(area[4 * i + 2]), y + signed32(area[4 * i + 3])};
      if (!r.empty()) return r;
    }
  }
  int screen = c.lib().defaultScreen(c.get());
  return {0, 0, c.lib().displayWidth(c.get(), screen), c.lib().displayHeight(c.get(), screen)};
}

int X11Windows::dpi(WindowId) const {
  Connection c(display_);
  if (!c) return kDefaultDpi;
  // The desktop's resources, on the first screen's root window as xrdb leaves them.
  auto p = c.property(c.root(), kResourceManagerAtom, 1 << 20);
  if (p && p->format == 8) {
    if (auto d = lnx::xftDpi(p->bytes)) return *d;
  }
  return kDefaultDpi;
}

void X11Windows::move(WindowId id, int left, int top, int width, int height) const {
  OpenWindow ow(display_, id);
  if (!ow) return;
  auto& [c, w, a, wm] = ow;
  place(c, wm, w, *a, left, top, width, height, wm.present ? frameExtents(c, w) : Extents{});
  c.sync();
}

void X11Windows::styleWidget(WindowId id, int left, int top, int width, int height) const {
  OpenWindow ow(display_, id);
  if (!ow) return;
  auto& [c, w, a, wm] = ow;
  // Taking the frame away makes some managers (openbox) hand the window the focus; the
  // widget must not take it, so the window that had it gets it back after the change.
  const Atom active = c.atom("_NET_ACTIVE_WINDOW");
  const auto hadFocus = c.items(c.root(), active, 1);
  const Atom motif = c.atom("_MOTIF_WM_HINTS");
  c.setItems(w, motif, motif, {kMotifDecorationsFlag, 0, 0, 0, 0});
  addStates(c, wm, w,
            {c.atom("_NET_WM_STATE_ABOVE"), c.atom("_NET_WM_STATE_SKIP_TASKBAR"),
             c.atom("_NET_WM_STATE_SKIP_PAGER")});
  // The frame goes with the decorations, and the manager handles the requests in
  // order: the rectangle is the client's own from here on.
  place(c, wm, w, *a, left, top, width, height, Extents{});
  if (!shown(c, wm, w, *a)) showQuietly(c, w);
  c.lib().raiseWindow(c.get(), w);
  // The manager handles the requests in order: this one comes after the frame change.
  if (wm.supports(active) && !hadFocus.empty() && hadFocus[0] != 0 && hadFocus[0] != w)
    c.sendMessage(c.root(), Window(hadFocus[0]), active, {kSourcePager, long(x11::kCurrentTime), 0},
                  kToWindowManager);
  c.sync();
}

void X11Windows::raiseTopmost(WindowId id) const {
  OpenWindow ow(display_, id);
  if (!ow) return;
  auto& [c, w, a, wm] = ow;
  addStates(c, wm, w, {c.atom("_NET_WM_STATE_ABOVE")});
  if (!shown(c, wm, w, *a)) showQuietly(c, w);
  c.lib().raiseWindow(c.get(), w);
  c.sync();
}

std::optional<ScreenRect> X11Windows::windowRect(WindowId id) const {
  OpenWindow ow(display_, id);
  if (!ow) return std::nullopt;
  auto& [c, w, a, wm] = ow;
  int x = 0, y = 0;
  Window child = 0;
  // The client's inside corner (within its border) in root coordinates.
  if (!c.lib().translateCoordinates(c.get(), w, c.root(), 0, 0, &x, &y, &child))
    return std::nullopt;
  if (managed(c, wm, w)) {
    Extents e = frameExtents(c, w);
    return ScreenRect{x - e.left, y - e.top, x + a->width + e.right, y + a->height + e.bottom};
  }
  int b = a->border_width;
  return ScreenRect{x - b, y - b, x + a->width + b, y + a->height + b};
}

void X11Windows::close(WindowId id) const {
  Connection c(display_);
  const Window w = Window(id);
  if (!c || !w) return;
  const WindowManager wm = windowManager(c);
  const Atom netClose = c.atom("_NET_CLOSE_WINDOW");
  if (managed(c, wm, w) && wm.supports(netClose)) {
    c.sendMessage(c.root(), w, netClose, {long(x11::kCurrentTime), kSourcePager}, kToWindowManager);
  } else {
    // ICCCM: a window that takes part in WM_DELETE_WINDOW closes itself when asked.
    // One that doesn't is left alone: a close button's fall-back of killing the
    // program is the window manager's to make, not ours.
    const Atom deleteWindow = c.atom("WM_DELETE_WINDOW");
    auto protocols = c.items(w, c.atom("WM_PROTOCOLS"));
    if (std::find(protocols.begin(), protocols.end(), deleteWindow) == protocols.end()) return;
    c.sendMessage(w, w, c.atom("WM_PROTOCOLS"), {long(deleteWindow), long(x11::kCurrentTime)},
                  x11::kNoEventMask);
  }
  c.sync();
}

}  // namespace os::lnx
