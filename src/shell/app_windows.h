#pragma once
// The program's three browser windows: the app window (a panel in the work area's
// bottom-right corner), the big window (centred) and the widget (a frameless strip on
// top). Opens or brings them forward, places and closes them, keeps the widget's place
// and tells the user once per run that closing the window doesn't end the program.
//
// Every call may wait (up to 8 seconds for a window to appear); callers run them on
// tasks of their own. No lock is held while waiting.
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "os/desktop.h"
#include "os/registry.h"
#include "shell/browser_windows.h"
#include "util/clock.h"
#include "util/tasks.h"

namespace shell {

// The registry key and values holding the widget's top-left corner.
inline constexpr char kProgramKey[] = "Software\\Hollin\\Quorvane+";
inline constexpr char kWidgetXValue[] = "WidgetX";
inline constexpr char kWidgetYValue[] = "WidgetY";

inline constexpr char kStillHereTitle[] = "Still here";
inline constexpr char kStillHereText[] =
    "Quorvane+ keeps working from the icon next to the clock. Click it to open the window again.";

struct AppWindowsSetup {
  os::Desktop* desktop = nullptr;
  os::Registry* registry = nullptr;
  util::Clock* clock = nullptr;
  std::string appURL;
  std::string localDataFolder;  // the browser profiles live here
  std::function<bool()> widgetOn;                // the WidgetOn setting
  std::function<void(bool on)> setWidgetOn;
  std::function<void(const std::string& title, const std::string& text)> balloon;
  // Runs a job on a task of its own (tests may run it in place).
  std::function<void(std::string name, std::function<void()> job)> startTask;
};

class AppWindows {
 public:
  explicit AppWindows(AppWindowsSetup setup);

  void openAppWindow();
  void openBigWindow();
  void closeAppWindow();
  void openWidget();
  void closeWidget();
  void toggleWidget();
  // At start-up: reopens the widget after a moment when it was on.
  void startWidget();
  bool widgetOpen();

  // One look of the watcher: shows the "Still here" notice the first time this run the
  // app window was there at the previous look and is gone now.
  void watchOnce();
  // Looks every 2 seconds, for ever.
  void watchWindowClosed(const util::StopToken& stop);

  // At quit: closes the app window, the big window and the widget.
  void closeAll();

 private:
  os::WindowId find(WindowKind kind);
  // Looks for the window every 200 ms, at most 40 times.
  os::WindowId waitForWindow(WindowKind kind);
  // True when a start is allowed now, recording it; false within 4 seconds of the last.
  bool takeStart(std::mutex& mu, std::optional<util::MonoTime>& last);
  // Starts the browser on the window's page; false when it opened in the default browser instead.
  bool startInBrowser(const WindowSpec& w);
  void styleWidgetWindow(os::WindowId w);
  WindowSpec windowOf(WindowKind kind) const;

  AppWindowsSetup s_;
  std::mutex windowMu_;  // the app and big windows' start times and openedAppWindow_
  std::optional<util::MonoTime> lastAppStart_, lastBigStart_;
  bool openedAppWindow_ = false;
  std::mutex widgetMu_;  // the widget's start time
  std::optional<util::MonoTime> lastWidgetStart_;
  std::atomic<bool> noticeShown_{false};
  bool appWindowSeen_ = false;  // the watcher's previous look; only the watcher uses it
};

}  // namespace shell
