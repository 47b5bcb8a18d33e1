#pragma once
// The Disk tab's subsystem: the space map's actions and route, and the disk section of
// the state document.
#include <memory>

#include "api/server.h"
#include "disk/disk_scanner.h"
#include "util/subsystem.h"

namespace api {

// The records the disk subsystem keeps for the life of the program.
struct DiskCleanRecords;

struct DiskRecords {
  std::unique_ptr<disk::DiskScanner> scan;
  std::shared_ptr<DiskCleanRecords> clean;  // clean-up and the pile
};

util::Registration diskRegistration(Server& server, std::shared_ptr<DiskRecords> records);
// With the program's own records, made from the server's platform.
util::Registration diskRegistration(Server& server);

}  // namespace api
