// The icon next to the clock: the tray interface on the shared control window.
#include <memory>

#include "os/windows/control_window.h"
#include "os/windows/factory.h"
#include "os/windows/popup_menu.h"
#include "os/windows/tray_icon.h"
#include "util/tasks.h"

namespace os::win {

namespace {

class WinTray final : public Tray {
 public:
  explicit WinTray(util::Clock& clock) : clock_(clock), icon_(std::make_shared<TrayIcon>()) {}

  ~WinTray() override {
    if (!window_) return;
    window_->setTrayHooks({});
    icon_->remove();
    icon_->attach(nullptr);  // a retry still under way no longer reaches the shell
  }

  // Windows draws the icon from the executable's own icon resources, not the pictures.
  void run(TrayCallbacks callbacks, TrayPictures) override {
    if (window_) return;
    window_ = ControlWindow::shared();
    if (!window_) return;  // no window: the program runs without an icon
    icon_->loadIcons();
    icon_->attach(window_->hwnd());

    auto cb = std::make_shared<const TrayCallbacks>(std::move(callbacks));
    TrayHooks hooks;
    hooks.open = cb->open;
    hooks.sessionEnd = cb->sessionEnd;
    hooks.showMenu = [cb](HWND w) { showTrayMenu(w, *cb); };
    // Tasks hold the icon, so that a late retry never outlives what it uses.
    std::shared_ptr<TrayIcon> icon = icon_;
    util::Clock* clock = &clock_;
    hooks.taskbarCreated = [icon, clock] { icon->addWithRetries(*clock); };
    window_->setTrayHooks(std::move(hooks));
    util::startTask("tray icon", [icon, clock] { icon->addWithRetries(*clock); });
  }

  void update(bool boosting, const std::string& tooltip) override {
    icon_->update(boosting, tooltip);
  }
  void balloon(const std::string& title, const std::string& text) override {
    icon_->balloon(title, text);
  }
  void remove() override { icon_->remove(); }

 private:
  util::Clock& clock_;
  std::shared_ptr<TrayIcon> icon_;
  std::shared_ptr<ControlWindow> window_;
};

}  // namespace

std::unique_ptr<Tray> makeTray(util::Clock& clock) { return std::make_unique<WinTray>(clock); }

}  // namespace os::win
