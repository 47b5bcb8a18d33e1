#pragma once
// Which mounts of /proc/self/mountinfo the program shows as drives.
#include <vector>

#include "os/linux/parse/mountinfo.h"

namespace os::lnx {

// Real block file systems, in the order mounted, each device once (its first mount point;
// bind mounts and subvolumes of a device already listed are left out), without snaps,
// boot partitions and system folders.
std::vector<MountEntry> driveMounts(const std::vector<MountEntry>& mounts);

}  // namespace os::lnx
