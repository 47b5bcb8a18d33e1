/*
 * Opens, finds, places and closes the program's browser windows through the desktop interface.
 * Each open looks for its window by title and class and brings it forward if found. Otherwise it
 * passes a per-kind start guard and starts the browser, then polls for the new window before
 * placing it. The widget's polling and styling run on a task of their own, and its corner is kept
 * in the registry when it closes. The start times and openedAppWindow_ sit behind two mutexes, and
 * only the watcher touches appWindowSeen_.
 */
#include "shell/app_windows.h"

#include "shell/window_geometry.h"

namespace shell {

namespace {
constexpr util::Millis kStartGuard{4000};
constexpr util::Millis kLookInterval{200};
constexpr int kLooks = 40;
constexpr util::Millis kCloseWait{300};
constexpr int kCloseTries = 3;
constexpr util::Millis kWatchInterval{2000};
constexpr util::Millis kWidgetStartDelay{1500};
constexpr int kBigWidth = 1100, kBigHeight = 760;
}  // namespace

AppWindows::AppWindows(AppWindowsSetup setup) : s_(std::move(setup)) {}

WindowSpec AppWindows::windowOf(WindowKind kind) const {
  // This unscaled height only sizes the browser's first window; styleWidgetWindow later adds the
  // notice height again, scaled by the window's dpi.
  WindowSpec w = windowSpec(kind, s_.appURL, s_.localDataFolder);
  // The widget is too small to lose its gauges under a browser's notice bar: it grows by it.
  if (kind == WindowKind::Widget && s_.desktop) w.height += s_.desktop->browserNoticeHeight();
  return w;
}

os::WindowId AppWindows::find(WindowKind kind) {
  if (!s_.desktop) return 0;
  const WindowSpec w = windowOf(kind);
  return s_.desktop->findWindow({w.title, w.windowClass});
}

os::WindowId AppWindows::waitForWindow(WindowKind kind) {
  // Forty looks 200 ms apart give about 8 seconds, after which 0 means no window.
  for (int i = 0; i < kLooks; ++i) {
    s_.clock->sleep(kLookInterval);
    if (os::WindowId w = find(kind)) return w;
  }
  return 0;
}

bool AppWindows::takeStart(std::mutex& mu, std::optional<util::MonoTime>& last) {
  std::lock_guard lock(mu);
  const auto now = s_.clock->monotonic();
  // Example: a start recorded at 10.0 s refuses a click at 12.5 s (2.5 s < 4 s) and allows one at
  // 14.0 s. A start is recorded even when the browser then fails to open.
  if (last && now - *last < kStartGuard) return false;  // repeated clicks start one window
  last = now;
  return true;
}

bool AppWindows::startInBrowser(const WindowSpec& w) {
  const std::string exe = s_.desktop->browserPath();
  // An empty path or a failed start falls back to the default browser, and callers then stop
  // without waiting for or placing a window.
  if (!exe.empty() && s_.desktop->startBrowser(exe, browserArgs(w))) return true;
  s_.desktop->openInDefaultBrowser(w.url);
  return false;
}

void AppWindows::openAppWindow() {
  if (!s_.desktop) return;
  if (os::WindowId w = find(WindowKind::App)) {
    bool ours;
    {
      std::lock_guard lock(windowMu_);
      ours = openedAppWindow_;
    }
    // Only a window this run opened and placed counts as ours, since openedAppWindow_ is set only
    // after a successful wait.
    if (ours) {
      s_.desktop->focus(w);
      return;
    }
    // Left from an earlier run: its page holds that run's token and can't reach us.
    closeAppWindow();
  }
  // When the earlier run's window was closed just above, the new one still has to pass the
  // 4-second guard.
  if (!takeStart(windowMu_, lastAppStart_)) return;
  if (!startInBrowser(windowOf(WindowKind::App))) return;
  os::WindowId w = waitForWindow(WindowKind::App);
  if (!w) return;
  // With no placement, the window keeps the size given in the browser's arguments.
  if (auto p = panelPlacement(s_.desktop->workArea(), s_.desktop->dpi(w)))
    s_.desktop->move(w, p->left, p->top, p->width, p->height);
  s_.desktop->focus(w);
  std::lock_guard lock(windowMu_);
  openedAppWindow_ = true;
}

void AppWindows::closeAppWindow() {
  if (!s_.desktop) return;
  // At most 3 closes 300 ms apart, stopping when no app window is found; a window that outlasts
  // the third close stays open.
  for (int i = 0; i < kCloseTries; ++i) {
    os::WindowId w = find(WindowKind::App);
    if (!w) return;
    s_.desktop->close(w);
    s_.clock->sleep(kCloseWait);
  }
}

void AppWindows::openBigWindow() {
  if (!s_.desktop) return;
  if (os::WindowId w = find(WindowKind::Big)) {
    s_.desktop->focus(w);
    return;
  }
  if (!takeStart(windowMu_, lastBigStart_)) return;
  if (!startInBrowser(windowOf(WindowKind::Big))) return;
  os::WindowId w = waitForWindow(WindowKind::Big);
  if (!w) return;
  if (auto p = centredPlacement(s_.desktop->workArea(), s_.desktop->dpi(w), kBigWidth, kBigHeight))
    s_.desktop->move(w, p->left, p->top, p->width, p->height);
  s_.desktop->focus(w);
}

void AppWindows::styleWidgetWindow(os::WindowId w) {
  std::optional<std::string> x, y;
  if (s_.registry) {
    x = s_.registry->getString(os::RegRoot::CurrentUser, kProgramKey, kWidgetXValue);
    y = s_.registry->getString(os::RegRoot::CurrentUser, kProgramKey, kWidgetYValue);
  }
  const int dpi = s_.desktop->dpi(w);
  Placement p = widgetPlacement(widgetPosition(x, y, s_.desktop->workArea()), dpi);
  // The notice bar's height is scaled by the window's dpi here.
  p.height += static_cast<int>(s_.desktop->browserNoticeHeight() * dpiScale(dpi));
  s_.desktop->styleWidget(w, p.left, p.top, p.width, p.height);
}

void AppWindows::openWidget() {
  if (!s_.desktop) return;
  if (os::WindowId w = find(WindowKind::Widget)) {
    s_.desktop->raiseTopmost(w);
    return;
  }
  // The setting is turned on before the guard, so it records the widget as on even when this start
  // is refused.
  if (s_.setWidgetOn) s_.setWidgetOn(true);
  if (!takeStart(widgetMu_, lastWidgetStart_)) return;
  if (!startInBrowser(windowOf(WindowKind::Widget))) return;
  // openWidget returns once the browser starts; the wait of up to 8 seconds happens on the task.
  s_.startTask("widget window", [this] {
    if (os::WindowId w = waitForWindow(WindowKind::Widget)) styleWidgetWindow(w);
  });
}

void AppWindows::closeWidget() {
  // The setting is cleared first, even when no widget window is found.
  if (s_.setWidgetOn) s_.setWidgetOn(false);
  if (!s_.desktop) return;
  os::WindowId w = find(WindowKind::Widget);
  if (!w) return;
  // Only a place read from the window itself is kept; a failed read keeps the old one.
  if (auto r = s_.desktop->windowRect(w); r && !r->empty() && s_.registry) {
    s_.registry->setString(os::RegRoot::CurrentUser, kProgramKey, kWidgetXValue, std::to_string(r->left));
    s_.registry->setString(os::RegRoot::CurrentUser, kProgramKey, kWidgetYValue, std::to_string(r->top));
  }
  s_.desktop->close(w);
}

void AppWindows::toggleWidget() {
  if (find(WindowKind::Widget))
    closeWidget();
  else
    openWidget();
}

bool AppWindows::widgetOpen() { return find(WindowKind::Widget) != 0; }

void AppWindows::startWidget() {
  if (!s_.widgetOn || !s_.widgetOn()) return;
  s_.startTask("widget at start", [this] {
    // A 1.5-second delay, then the same path as a user's open.
    s_.clock->sleep(kWidgetStartDelay);
    openWidget();
  });
}

void AppWindows::watchOnce() {
  const bool present = find(WindowKind::App) != 0;
  // exchange runs before the balloon check, so the once-per-run flag is set even when no balloon
  // is supplied.
  if (appWindowSeen_ && !present && !noticeShown_.exchange(true) && s_.balloon)
    s_.balloon(kStillHereTitle, kStillHereText);
  appWindowSeen_ = present;
}

void AppWindows::watchWindowClosed(const util::StopToken& stop) {
  while (!stop.stopRequested()) {
    // The clock's sleep doesn't watch stop, so a stop takes effect only after the current 2-second
    // sleep and one more look.
    s_.clock->sleep(kWatchInterval);
    watchOnce();
  }
}

void AppWindows::closeAll() {
  if (!s_.desktop) return;
  closeAppWindow();
  // Unlike closeWidget, this neither saves the widget's place nor clears its setting, so a widget
  // that was on reopens at the next start.
  if (os::WindowId w = find(WindowKind::Big)) s_.desktop->close(w);
  if (os::WindowId w = find(WindowKind::Widget)) s_.desktop->close(w);
}

}  // namespace shell
