#pragma once
// Linux: the XDG autostart entry $XDG_CONFIG_HOME/autostart/quorvane.desktop.
#include <memory>
#include <string>

#include "os/start_entry.h"

namespace os::lnx {

class AutostartEntry final : public StartEntry {
 public:
  explicit AutostartEntry(std::string file);

  // On when the file is there, not Hidden=true and not X-GNOME-Autostart-enabled=false.
  std::optional<std::string> command() override;
  bool write(const std::string& exePath) override;
  bool remove() override;

 private:
  std::string file_;
};

// The user's entry, from $XDG_CONFIG_HOME (~/.config); none without a home.
std::unique_ptr<StartEntry> makeStartEntry();

}  // namespace os::lnx
