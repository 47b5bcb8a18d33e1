#pragma once
// A desktop in memory: windows by window class (by title when none is asked for, as on
// Linux), a browser that makes its window appear after a number of looks, and a record of
// every request.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "os/desktop.h"

namespace fakes {

class FakeDesktop final : public os::Desktop {
 public:
  struct Start {
    std::string exe;
    std::vector<std::string> args;
  };
  struct Move {
    os::WindowId w;
    int left, top, width, height;
  };

  // Set up by the test.
  std::string browser = "/opt/browser/browser";
  bool startFails = false;
  int looksBeforeWindow = 3;  // a started browser's window appears at this find of its title
  os::ScreenRect work{0, 0, 1920, 1040};
  int windowDpi = 96;
  std::map<std::string, os::WindowId> windows;  // open windows by class (or title)
  std::map<os::WindowId, os::ScreenRect> rects;
  bool closeIgnored = false;  // windows stay open when asked to close
  int noticeHeight = 0;       // the browser's own bar over the page

  // What happened.
  std::vector<Start> starts;
  std::vector<std::string> defaultBrowserURLs;
  std::vector<Move> moves, widgetStyles;
  std::vector<os::WindowId> focused, raised, closed;
  std::atomic<int> finds{0};

  // A copy taken under the lock, for tests that read while a task may write.
  std::vector<std::string> openedInDefaultBrowser() {
    std::lock_guard lock(mu_);
    return defaultBrowserURLs;
  }

  // The class (or title) the started browser's window will carry.
  void willShow(const std::string& name) { pendingTitle_ = name; }

  std::string browserPath() override { return browser; }
  bool startBrowser(const std::string& exe, const std::vector<std::string>& args) override {
    std::lock_guard lock(mu_);
    if (startFails) return false;
    starts.push_back({exe, args});
    if (!pendingTitle_.empty()) pending_[pendingTitle_] = looksBeforeWindow;
    return true;
  }
  int browserNoticeHeight() override { return noticeHeight; }
  void openInDefaultBrowser(const std::string& url) override {
    std::lock_guard lock(mu_);
    defaultBrowserURLs.push_back(url);
  }
  os::WindowId findWindow(const os::WindowName& name) override {
    std::lock_guard lock(mu_);
    const std::string& title = name.windowClass.empty() ? name.title : name.windowClass;
    ++finds;
    if (auto it = pending_.find(title); it != pending_.end() && --it->second <= 0) {
      windows[title] = nextId_++;
      pending_.erase(it);
    }
    auto it = windows.find(title);
    return it == windows.end() ? 0 : it->second;
  }
  void focus(os::WindowId w) override { std::lock_guard lock(mu_); focused.push_back(w); }
  os::ScreenRect workArea() override { return work; }
  int dpi(os::WindowId) override { return windowDpi; }
  void move(os::WindowId w, int l, int t, int wd, int h) override {
    std::lock_guard lock(mu_);
    moves.push_back({w, l, t, wd, h});
  }
  void styleWidget(os::WindowId w, int l, int t, int wd, int h) override {
    std::lock_guard lock(mu_);
    widgetStyles.push_back({w, l, t, wd, h});
  }
  void raiseTopmost(os::WindowId w) override { std::lock_guard lock(mu_); raised.push_back(w); }
  std::optional<os::ScreenRect> windowRect(os::WindowId w) override {
    std::lock_guard lock(mu_);
    auto it = rects.find(w);
    if (it == rects.end()) return std::nullopt;
    return it->second;
  }
  // Closing takes the window away, as a browser window asked to close does.
  void close(os::WindowId w) override {
    std::lock_guard lock(mu_);
    closed.push_back(w);
    if (!closeIgnored) std::erase_if(windows, [w](const auto& kv) { return kv.second == w; });
  }

 private:
  std::mutex mu_;
  std::string pendingTitle_;
  std::map<std::string, int> pending_;
  os::WindowId nextId_ = 100;
};

}  // namespace fakes
