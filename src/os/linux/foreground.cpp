#include "os/linux/foreground.h"

#include "os/linux/xlib.h"

namespace os::lnx {

uint32_t x11ForegroundPID(const std::string& display) {
  x11::Connection c(display);
  if (!c) return 0;
  // Only existing atoms: a display without a window manager never defined them.
  x11::Atom active = c.existingAtom("_NET_ACTIVE_WINDOW");
  x11::Atom wmPid = c.existingAtom("_NET_WM_PID");
  if (!active || !wmPid) return 0;
  auto w = c.items(c.root(), active, 1);
  if (w.empty() || !w[0]) return 0;
  auto pid = c.items(w[0], wmPid, 1);
  return pid.empty() ? 0 : uint32_t(pid[0]);
}

}  // namespace os::lnx
