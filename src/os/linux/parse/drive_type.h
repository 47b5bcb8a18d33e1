#pragma once
// Which kind of drive a mount is, in the system's drive type codes (os::DriveType).
#include <string>

#include "os/linux/parse/mountinfo.h"

namespace os::lnx {

// disk: the whole block device behind the mount ("sda", "sr0", "mmcblk0"), empty when
// the mount has none; removable: that disk's /sys/block/<disk>/removable says 1.
int driveTypeOf(const MountEntry& mount, const std::string& disk, bool removable);

// NFS, SMB and the FUSE file systems that reach other machines.
bool isNetworkFileSystem(const std::string& fsType, const std::string& source);

}  // namespace os::lnx
