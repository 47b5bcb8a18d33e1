#pragma once
// The Disk tab's subsystem: the space map's actions and route, the drives and their speed
// tests, and the disk section of the state document.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "api/server.h"
#include "disk/disk_scanner.h"
#include "disk/speed_tester.h"
#include "monitor/drive_rate.h"
#include "os/drives.h"
#include "settings/settings.h"
#include "util/clock.h"
#include "util/subsystem.h"

namespace api {

// The records the disk subsystem keeps for the life of the program.
struct DiskCleanRecords;

struct DiskRecords {
  std::unique_ptr<disk::DiskScanner> scan;
  // The drives and their test queue; without them the section lists no drives.
  os::Drives* drives = nullptr;
  std::unique_ptr<disk::SpeedTester> speed;
  util::Clock* clock = &util::systemClock();
  // The monitor's latest per-drive rates, keyed by letter (mount point on Linux).
  std::function<std::map<std::string, monitor::DriveRate>()> driveRates;
  // The stored speed results (read under the settings lock).
  std::function<std::map<std::string, app::SpeedResult>()> speedResults;
  // The automatic test at start: whether the PC is busy now.
  std::function<bool()> busy;
  std::shared_ptr<DiskCleanRecords> clean;  // clean-up and the pile
};

util::Registration diskRegistration(Server& server, std::shared_ptr<DiskRecords> records);
// With the program's own records, made from the server's platform.
util::Registration diskRegistration(Server& server);

}  // namespace api
