#pragma once
#include <cstdint>
#include <string>

namespace os {

struct PowerStatus {
  bool known = false;      // false when the system could not be asked
  bool onBattery = false;
  bool hasBattery = false;
  int percent = -1;        // 255 when the system does not know
};

// Drive types, as the system reports them.
enum DriveType : int {
  DriveUnknown = 0, DriveNoRoot = 1, DriveRemovable = 2, DriveFixed = 3,
  DriveRemote = 4, DriveOptical = 5, DriveRamDisk = 6,
};

class System {
 public:
  virtual ~System() = default;
  virtual bool isAdmin() = 0;
  // The running executable's full path, links resolved; empty when unknown.
  virtual std::string exePath() = 0;
  virtual int driveType(const std::string& root) = 0;
  virtual std::string volumeLabel(const std::string& root) = 0;
  virtual PowerStatus powerStatus() = 0;
  // This process's id.
  virtual uint32_t ownPid() = 0;
};

}  // namespace os
