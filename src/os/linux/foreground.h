#pragma once
// The process that owns the active window, as the window manager announces it on the
// X display (_NET_ACTIVE_WINDOW on the root window, _NET_WM_PID on that window).
#include <cstdint>
#include <string>

namespace os::lnx {

// display: an X display name; empty = $DISPLAY. 0 without a display, without libX11
// (loaded at run time, so that the program neither needs it to build nor to start),
// without a window manager that announces the active window, or when the window does
// not name its process (Wayland-only sessions have no such window).
uint32_t x11ForegroundPID(const std::string& display);

}  // namespace os::lnx
