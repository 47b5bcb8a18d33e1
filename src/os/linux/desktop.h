#pragma once
// Linux: the program's windows are app windows of the first Chromium-family browser
// found, placed and styled on the X display; without such a browser the default browser
// shows the pages, and without any screen (no X, no Wayland) none is started. Page
// addresses reach the browsers only through private forwarding files.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/desktop.h"
#include "os/linux/instance.h"
#include "os/linux/x11_windows.h"

namespace os::lnx {

struct DesktopOptions {
  // X display name; empty = $DISPLAY.
  std::string display;
  // Where the forwarding pages go: the program's runtime folder.
  std::string runtimeFolder = defaultRuntimeFolder();
  // Opens a file in the default browser.
  std::string opener = "xdg-open";
  // The PATH searched for the browser; none: the environment's.
  std::optional<std::string> path;
  // Whether this process runs as root; none: ask geteuid().
  std::optional<bool> asRoot;
};

class LinuxDesktop final : public Desktop {
 public:
  explicit LinuxDesktop(DesktopOptions options = {});

  std::string browserPath() override;
  bool startBrowser(const std::string& exe, const std::vector<std::string>& args) override;
  void openInDefaultBrowser(const std::string& url) override;
  int browserNoticeHeight() override;

  WindowId findWindow(const WindowName& name) override {
    return name.windowClass.empty() ? x11_.findWindow(name.title) : x11_.findWindowOfClass(name.windowClass);
  }
  void focus(WindowId w) override { x11_.focus(w); }
  ScreenRect workArea() override { return x11_.workArea(); }
  int dpi(WindowId w) override { return x11_.dpi(w); }
  void move(WindowId w, int left, int top, int width, int height) override {
    x11_.move(w, left, top, width, height);
  }
  void styleWidget(WindowId w, int left, int top, int width, int height) override {
    x11_.styleWidget(w, left, top, width, height);
  }
  void raiseTopmost(WindowId w) override { x11_.raiseTopmost(w); }
  std::optional<ScreenRect> windowRect(WindowId w) override { return x11_.windowRect(w); }
  void close(WindowId w) override { x11_.close(w); }

 private:
  bool hasScreen() const;

  DesktopOptions options_;
  X11Windows x11_;
};

}  // namespace os::lnx
