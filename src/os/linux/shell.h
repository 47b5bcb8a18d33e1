#pragma once
// Linux: opening with the desktop's default program, revealing in the file manager.
#include <optional>
#include <string>

#include "os/shell.h"

namespace os::lnx {

struct ShellOptions {
  std::string opener = "xdg-open";
  // The D-Bus address of the session bus; empty: the user's own session bus.
  std::string sessionBus;
  // XDG_CURRENT_DESKTOP as the settings pages are chosen by; none: the environment's.
  std::optional<std::string> currentDesktop;
  // The folder the desktop's settings programs are started from; empty: found on PATH.
  std::string settingsProgramDir;
};

class LinuxShell final : public Shell {
 public:
  explicit LinuxShell(ShellOptions options = {});

  // Starts the opener for target, detached; nothing waits for it.
  void open(const std::string& target) override;
  // Asks the file manager on a task of its own, so a slow bus never holds the caller.
  void reveal(const std::string& path) override;
  // Starts the desktop's own settings page standing for the Windows page, detached.
  void openSettings(const std::string& page) override;

  // The work of reveal, done now: true when the file manager took the request, false
  // when the parent folder was handed to the opener instead.
  bool revealNow(const std::string& path);

 private:
  bool showItems(const std::string& absolutePath);

  ShellOptions options_;
};

}  // namespace os::lnx
