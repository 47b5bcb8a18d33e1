#pragma once
// The program draws no windows itself: its windows are a Chromium-family browser's app
// windows (Windows: Microsoft Edge) showing its own pages. This is what the program
// asks of the desktop to start, find, place, style and close them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace os {

// A top-level window of the desktop; 0 is none.
using WindowId = uint64_t;

// Screen pixels; right and bottom are one past the last pixel.
struct ScreenRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return left >= right || top >= bottom; }
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

// How a window of the program is recognised: the title its page sets, and the window
// class its browser was started with ("--class"), which browsers on X11 keep in
// WM_CLASS whatever the page's title becomes.
struct WindowName {
  std::string title;
  std::string windowClass;
};

class Desktop {
 public:
  virtual ~Desktop() = default;

  // The browser that shows the windows in app mode, or "" when there is none.
  virtual std::string browserPath() = 0;
  // Starts the browser with these arguments and reaps it on a task of its own when it
  // ends; false when it could not be started. Where command lines are visible to other
  // users (Linux), the page address in "--app=" is handed over through a private file.
  virtual bool startBrowser(const std::string& exe, const std::vector<std::string>& args) = 0;
  // Opens a page of the program's own server in the default browser (the fall-back
  // when there is no app-mode browser), with the same care for the address.
  virtual void openInDefaultBrowser(const std::string& url) = 0;
  // Pixels at 96 DPI that the browser takes from the top of each window's page for a
  // notice bar of its own (on Linux as root, the warning about running without its
  // sandbox); 0 when it shows none.
  virtual int browserNoticeHeight() = 0;

  // The browser window of this name, or 0. Windows: the one with exactly this title;
  // Linux: the one of this window class (its title when no class is given).
  virtual WindowId findWindow(const WindowName& name) = 0;
  // Restores the window if it is minimised, shows it and brings it to the front.
  virtual void focus(WindowId w) = 0;
  // The primary work area (the screen less the taskbars and panels); empty when unknown.
  virtual ScreenRect workArea() = 0;
  // The window's dots per inch; 96 when unknown.
  virtual int dpi(WindowId w) = 0;
  // Moves and sizes the window, keeping its place in the stacking order.
  virtual void move(WindowId w, int left, int top, int width, int height) = 0;
  // Turns the window into the widget: no frame or title bar, always on top, shown at
  // this place and size without taking the focus.
  virtual void styleWidget(WindowId w, int left, int top, int width, int height) = 0;
  // Shows the window and puts it on top again without moving, sizing or focusing it.
  virtual void raiseTopmost(WindowId w) = 0;
  // The window's outer rectangle, when it can be read.
  virtual std::optional<ScreenRect> windowRect(WindowId w) = 0;
  // Asks the window to close, as its close button would.
  virtual void close(WindowId w) = 0;
};

}  // namespace os
