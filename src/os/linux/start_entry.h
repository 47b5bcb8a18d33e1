#pragma once
// Linux: the XDG autostart entry $XDG_CONFIG_HOME/autostart/quorvane.desktop, else the
// first $XDG_CONFIG_DIRS/autostart/quorvane.desktop (a system-wide one the user's shadows).
#include <memory>
#include <string>
#include <vector>

#include "os/start_entry.h"

namespace os::lnx {

class AutostartEntry final : public StartEntry {
 public:
  // file: the user's entry; systemFiles: the system-wide ones, first wins; desktops: the
  // value of $XDG_CURRENT_DESKTOP.
  explicit AutostartEntry(std::string file, std::vector<std::string> systemFiles = {},
                          std::string desktops = "");

  // On when the entry in effect is not Hidden=true, not X-GNOME-Autostart-enabled=false,
  // and OnlyShowIn/NotShowIn let this desktop start it. Writing and removing touch the
  // user's file alone: removing leaves a hidden entry there when a system-wide one would
  // still start the program.
  std::optional<std::string> command() override;
  bool write(const std::string& exePath) override;
  bool remove() override;

 private:
  std::string file_;
  std::vector<std::string> systemFiles_;
  std::string desktops_;
};

// The user's entry, from $XDG_CONFIG_HOME (~/.config); none without a home.
std::unique_ptr<StartEntry> makeStartEntry();

}  // namespace os::lnx
