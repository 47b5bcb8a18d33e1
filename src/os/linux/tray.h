#pragma once
// Linux: the icon as a StatusNotifierItem on the session bus, its menu through
// com.canonical.dbusmenu, notices through the desktop's notification service. Without
// a session bus there is no icon and every call does nothing.
#include <cstdint>
#include <memory>
#include <string>

#include "os/tray.h"

namespace os::lnx {

struct TrayShared;

struct TrayOptions {
  // The session bus's address; empty: the user's own (DBUS_SESSION_BUS_ADDRESS honoured).
  std::string sessionBus;
  // Limit of connecting, of publishing the icon and of taking it away.
  uint64_t callTimeoutUsec = 5'000'000;
};

class LinuxTray final : public Tray {
 public:
  explicit LinuxTray(TrayOptions options = {});
  // Takes the icon away and waits (within the limit) for the bus task to end.
  ~LinuxTray() override;
  LinuxTray(const LinuxTray&) = delete;
  LinuxTray& operator=(const LinuxTray&) = delete;

  // Only the first call does anything.
  void run(TrayCallbacks callbacks, TrayPictures pictures) override;
  // An empty tooltip shows the program's name.
  void update(bool boosting, const std::string& tooltip) override;
  void balloon(const std::string& title, const std::string& text) override;
  // Returns once the icon is gone from the bus (or the limit passed).
  void remove() override;

  // The bus name the icon is published under; empty before run() published it.
  std::string busName() const;

 private:
  void stopAndWait();

  TrayOptions options_;
  std::shared_ptr<TrayShared> shared_;
  bool started_ = false;  // guarded by shared_->mu
  bool serving_ = false;  // the bus task was started; guarded by shared_->mu
  std::string busName_;   // guarded by shared_->mu
};

}  // namespace os::lnx
