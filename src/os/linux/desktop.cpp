#include "os/linux/desktop.h"

#include <unistd.h>

#include <cstdlib>

#include "os/linux/browser_launch.h"
#include "os/linux/child_process.h"
#include "os/linux/factory.h"

namespace os::lnx {

LinuxDesktop::LinuxDesktop(DesktopOptions options)
    : options_(std::move(options)), x11_(options_.display) {}

std::string LinuxDesktop::browserPath() {
  if (options_.path) return findBrowser(*options_.path);
  const char* path = std::getenv("PATH");
  return findBrowser(path ? path : "");
}

namespace {

bool isSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

}  // namespace

// A browser started without a screen to draw on only fails (and leaves crash reports).
bool LinuxDesktop::hasScreen() const {
  return !options_.display.empty() || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
}

bool LinuxDesktop::startBrowser(const std::string& exe, const std::vector<std::string>& args) {
  if (exe.empty() || !hasScreen()) return false;
  BrowserLaunch launch;
  launch.folder = options_.runtimeFolder;
  launch.asRoot = options_.asRoot.value_or(::geteuid() == 0);
  launch.x11 = !options_.display.empty() || isSet("DISPLAY");
  auto browserArgs = browserArguments(args, launch);
  if (!browserArgs) return false;
  // Its own session, no terminal, our output closed to it: the browser outlives us.
  ChildStart child = startChild(exe, *browserArgs);
  if (!child.started()) return false;
  reapInBackground(child.pid);
  return true;
}

// Chromium warns of --no-sandbox, which it needs as root, in a bar across the top of
// every window, 56 pixels high at 96 DPI; the user may close it.
int LinuxDesktop::browserNoticeHeight() {
  constexpr int kNoSandboxBarHeight = 56;
  return options_.asRoot.value_or(::geteuid() == 0) ? kNoSandboxBarHeight : 0;
}

void LinuxDesktop::openInDefaultBrowser(const std::string& url) {
  if (!hasScreen()) return;
  std::string page = writeForwardingPage(options_.runtimeFolder, url);
  if (page.empty()) return;
  ChildStart child = startChild(options_.opener, {page});
  if (child.started()) reapInBackground(child.pid);
}

std::unique_ptr<Desktop> makeDesktop() { return std::make_unique<LinuxDesktop>(); }

}  // namespace os::lnx
