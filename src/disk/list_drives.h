#pragma once
// The drives the Disk tab lists, read afresh at each call.
#include <vector>

#include "disk/drive.h"
#include "os/drives.h"

namespace disk {

// The fixed and removable drives with a size, each with a label (a default where the
// volume has none: the system's name for the system drive, "USB drive" for a removable
// one, "Local Disk" otherwise); the system drive first, the others in the system's order.
std::vector<Drive> listDrives(os::Drives& drives);

// The same rules over facts already read.
std::vector<Drive> drivesFrom(const std::vector<os::DriveFacts>& facts);

}  // namespace disk
