#pragma once
// Linux: rights, own executable, drives from mountinfo and sysfs, power from power_supply.
#include <string>

#include "os/linux/mount_table.h"
#include "os/system.h"

namespace os::lnx {

class LinuxSystem final : public System {
 public:
  // root: where /proc, /sys and /dev are found; tests pass a fixture tree.
  explicit LinuxSystem(std::string root = "/");

  bool isAdmin() override;
  std::string exePath() override;
  // root is a mount point ("/", "/media/me/STICK"); anything else is DriveNoRoot.
  int driveType(const std::string& root) override;
  std::string volumeLabel(const std::string& root) override;
  PowerStatus powerStatus() override;
  uint32_t ownPid() override;

 private:
  std::string root_;
  MountTable mounts_;
};

// The power state from root/sys/class/power_supply: the one reading behind both the
// counters' and os::System's powerStatus.
PowerStatus readPowerStatus(const std::string& root = "/");

}  // namespace os::lnx
