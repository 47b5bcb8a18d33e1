#pragma once
// A private X server (Xvfb) for the window tests, with or without a window manager
// (openbox), and an X client of the test's own on it that makes windows and waits for
// what the server tells it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/linux/child_process.h"
#include "os/linux/programs.h"
#include "os/linux/xlib.h"

namespace x11test {

using os::lnx::x11::Atom;
using os::lnx::x11::ClientMessageEvent;
using os::lnx::x11::Connection;
using os::lnx::x11::Window;
namespace x11 = os::lnx::x11;

constexpr int kScreenWidth = 1280, kScreenHeight = 1024;

// Ends and reaps a child of this process, politely first.
inline void endChild(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  if (!os::lnx::reapChildWithin(pid, std::chrono::seconds(5))) {
    ::kill(pid, SIGKILL);
    os::lnx::reapChild(pid);
  }
  pid = -1;
}

// Waits until pred holds, waking whenever the connection has news and at least every
// 100 ms for changes it hears nothing of; handle sees every event that arrives.
inline bool waitOn(Connection& c, const std::function<bool()>& pred,
                   const std::function<void(const x11::Event&)>& handle = {},
                   std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  const x11::Xlib& x = c.lib();
  for (;;) {
    while (x.pending(c.get()) > 0) {
      x11::Event e{};
      x.nextEvent(c.get(), &e);
      if (handle) handle(e);
    }
    if (pred()) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{x.connectionNumber(c.get()), POLLIN, 0};
    ::poll(&p, 1, int(std::min<long long>(left.count(), 100)));
  }
}

// Whether an EWMH window manager runs on the display (its check window names itself).
inline bool windowManagerRuns(Connection& c) {
  Atom check = c.existingAtom("_NET_SUPPORTING_WM_CHECK");
  if (!check) return false;
  auto w = c.items(c.root(), check, 1);
  if (w.empty() || !w[0]) return false;
  auto self = c.items(w[0], check, 1);
  return !self.empty() && self[0] == w[0];
}

class VirtualScreen {
 public:
  VirtualScreen() = default;
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;
  ~VirtualScreen() { stop(); }

  // "" when the screen (and the window manager, when asked for) runs; else why not.
  std::string start(bool withWindowManager) {
    if (os::lnx::findOnPath("Xvfb").empty()) return "Xvfb is not installed";
    if (withWindowManager && os::lnx::findOnPath("openbox").empty())
      return "openbox is not installed";
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return "no pipe";
    // The server picks a free display itself and writes its number once it listens.
    auto child = os::lnx::startChild(
        "Xvfb",
        {"-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0",
         std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24"},
        p[1]);
    ::close(p[1]);
    if (!child.started()) {
      ::close(p[0]);
      return "Xvfb did not start";
    }
    server_ = child.pid;
    output_ = p[0];
    display_ = readDisplayNumber();
    // Whatever else the server prints is read and dropped, so that it never blocks.
    drain_ = std::thread([fd = output_] {
      char buf[4096];
      while (::read(fd, buf, sizeof buf) > 0) {
      }
    });
    if (display_.empty()) return "Xvfb did not announce its display";
    if (withWindowManager) {
      auto wm = os::lnx::startChild("env", {"DISPLAY=" + display_, "openbox", "--sm-disable",
                                            "--config-file", "/etc/xdg/openbox/rc.xml"});
      if (!wm.started()) return "openbox did not start";
      windowManager_ = wm.pid;
      Connection c(display_);
      if (!c) return "no connection to the virtual screen";
      c.lib().selectInput(c.get(), c.root(), x11::kPropertyChangeMask);
      if (!waitOn(c, [&] { return windowManagerRuns(c); })) return "openbox did not take over";
      // It announces itself before it has finished starting, and a window mapped in
      // between is never taken in: map probes until one is.
      bool ready = false;
      for (int attempt = 0; attempt < 40 && !ready; ++attempt) {
        Window probe = c.lib().createSimpleWindow(c.get(), c.root(), 0, 0, 10, 10, 0, 0, 0);
        c.lib().mapWindow(c.get(), probe);
        c.sync();
        ready = waitOn(
            c, [&] { return !c.items(probe, c.atom("WM_STATE"), 1).empty(); }, {},
            std::chrono::milliseconds(250));
        c.lib().destroyWindow(c.get(), probe);
        c.sync();
      }
      if (!ready) return "openbox takes no windows in";
    }
    return "";
  }

  void stop() {
    endChild(windowManager_);
    endChild(server_);
    if (drain_.joinable()) drain_.join();
    if (output_ >= 0) ::close(output_);
    output_ = -1;
  }

  const std::string& display() const { return display_; }

 private:
  std::string readDisplayNumber() {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "";
      pollfd p{output_, POLLIN, 0};
      if (::poll(&p, 1, int(left.count())) <= 0) continue;
      char c;
      if (::read(output_, &c, 1) != 1) return "";
      if (c != '\n') {
        line += c;
        continue;
      }
      if (!line.empty() && std::all_of(line.begin(), line.end(), ::isdigit)) return ":" + line;
      line.clear();  // a message of the server's, not the number
    }
  }

  pid_t server_ = -1, windowManager_ = -1;
  int output_ = -1;
  std::thread drain_;
  std::string display_;
};

// The test's own X client.
class Client {
 public:
  explicit Client(const std::string& display) : c(display) {
    if (c)
      c.lib().selectInput(c.get(), c.root(),
                          x11::kSubstructureNotifyMask | x11::kPropertyChangeMask);
  }

  struct NewWindow {
    int x = 40, y = 40, width = 300, height = 200;
    std::optional<std::string> netName;  // _NET_WM_NAME, UTF-8
    std::optional<std::string> wmName;   // WM_NAME, Latin-1
    std::optional<std::string> wmClass;  // WM_CLASS: instance and class, each ended by NUL
    bool deleteProtocol = true;          // takes part in WM_DELETE_WINDOW
    bool map = true;
  };

  Window make(const NewWindow& s) {
    const x11::Xlib& x = c.lib();
    Window w = x.createSimpleWindow(c.get(), c.root(), s.x, s.y, unsigned(s.width),
                                    unsigned(s.height), 0, 0, 0);
    if (!w) return 0;
    x.selectInput(c.get(), w, x11::kStructureNotifyMask | x11::kPropertyChangeMask);
    if (s.netName) c.setBytes(w, c.atom("_NET_WM_NAME"), c.atom("UTF8_STRING"), *s.netName);
    if (s.wmName) c.setBytes(w, x11::kWmNameAtom, x11::kStringType, *s.wmName);
    if (s.wmClass) c.setBytes(w, 67 /* WM_CLASS */, x11::kStringType, *s.wmClass);
    if (s.deleteProtocol)
      c.setItems(w, c.atom("WM_PROTOCOLS"), x11::kAtomType, {c.atom("WM_DELETE_WINDOW")});
    // Asks a window manager to keep the place given here rather than choose one.
    std::vector<unsigned long> hints(18, 0);
    hints[0] = 1 | 2;  // USPosition | USSize
    hints[1] = unsigned(s.x), hints[2] = unsigned(s.y);
    hints[3] = unsigned(s.width), hints[4] = unsigned(s.height);
    c.setItems(w, 40 /* WM_NORMAL_HINTS */, 41 /* WM_SIZE_HINTS */, hints);
    if (s.map) {
      x.mapWindow(c.get(), w);
      if (!waitOn(c, [&] { return shown(w); })) return 0;
    }
    c.sync();
    return w;
  }

  x11::WindowAttributes attributes(Window w) {
    x11::WindowAttributes a{};
    c.lib().getWindowAttributes(c.get(), w, &a);
    return a;
  }

  // Viewable, and taken in by the window manager when one runs.
  bool shown(Window w) {
    if (attributes(w).map_state != x11::kIsViewable) return false;
    if (!windowManagerRuns(c)) return true;
    auto state = c.items(w, c.atom("WM_STATE"), 1);
    return !state.empty() && state[0] == 1 &&
           c.items(w, c.atom("_NET_FRAME_EXTENTS"), 4).size() == 4;
  }

  bool hasAtom(Window w, const char* property, const char* value) {
    auto list = c.items(w, c.atom(property));
    return std::find(list.begin(), list.end(), c.atom(value)) != list.end();
  }

  // The child of the root that holds w (w itself, or a window manager's frame).
  Window topLevel(Window w) {
    for (;;) {
      Window root = 0, parent = 0, *kids = nullptr;
      unsigned n = 0;
      if (!c.lib().queryTree(c.get(), w, &root, &parent, &kids, &n)) return 0;
      if (kids) c.lib().free(kids);
      if (parent == root || !parent) return w;
      w = parent;
    }
  }

  // Whether a is stacked above b.
  bool above(Window a, Window b) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!c.lib().queryTree(c.get(), c.root(), &root, &parent, &kids, &n) || !kids) return false;
    std::vector<Window> order(kids, kids + n);  // bottom to top
    c.lib().free(kids);
    auto ia = std::find(order.begin(), order.end(), topLevel(a));
    auto ib = std::find(order.begin(), order.end(), topLevel(b));
    return ia != order.end() && ib != order.end() && ia > ib;
  }

  bool waitUntil(const std::function<bool()>& pred,
                 std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return waitOn(
        c, pred,
        [&](const x11::Event& e) {
          if (e.type == x11::kClientMessage) messages.push_back(e.xclient);
        },
        limit);
  }

  Connection c;
  std::vector<ClientMessageEvent> messages;
};

}  // namespace x11test
