#pragma once
// Finding, placing, styling and closing other programs' top-level windows on an X
// display, through the window manager's EWMH and ICCCM conventions when one runs and
// directly otherwise. Every call opens its own short connection; without a display
// (or without libX11) the calls find nothing and do nothing.
#include <optional>
#include <string>

#include "os/desktop.h"

namespace os::lnx {

class X11Windows {
 public:
  // display: an X display name; empty = $DISPLAY.
  explicit X11Windows(std::string display = {}) : display_(std::move(display)) {}

  // A client window whose _NET_WM_NAME (else WM_NAME) is exactly title; a shown one
  // before a hidden one, the newest before older ones. 0 when there is none.
  WindowId findWindow(const std::string& title) const;
  // A client window whose WM_CLASS class name is exactly windowClass, chosen as above.
  WindowId findWindowOfClass(const std::string& windowClass) const;
  // Un-minimises, raises and activates the window.
  void focus(WindowId w) const;
  // The current desktop's work area as the window manager announces it, else the screen.
  ScreenRect workArea() const;
  // Xft.dpi of the desktop's resources, else 96.
  int dpi(WindowId w) const;
  // Puts the window's outer rectangle (frame included) at this place and size.
  void move(WindowId w, int left, int top, int width, int height) const;
  // No decorations, above others, left out of task bars and pagers, then placed and
  // shown without being activated.
  void styleWidget(WindowId w, int left, int top, int width, int height) const;
  // Shows the window and keeps it above others, without moving or activating it.
  void raiseTopmost(WindowId w) const;
  // The outer rectangle (frame included) in screen coordinates.
  std::optional<ScreenRect> windowRect(WindowId w) const;
  // Asks the window to close, as its close button would; never kills its program.
  void close(WindowId w) const;

 private:
  std::string display_;
};

}  // namespace os::lnx
