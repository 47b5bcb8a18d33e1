#pragma once
// /proc/self/mountinfo: which file system is mounted where, from which device.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace os::linuxparse {

struct MountEntry {
  uint32_t major = 0;
  uint32_t minor = 0;
  std::string root;        // the folder of the file system that is mounted ("/" unless a bind)
  std::string mountPoint;  // octal escapes (\040 for a blank) decoded
  std::string fsType;
  std::string source;      // e.g. "/dev/nvme0n1p2"
};

std::vector<MountEntry> parseMountinfo(std::string_view text);

// The mounts the program shows as drives: real block file systems, in the order mounted,
// each device once (its first mount point; bind mounts and subvolumes of a device already
// listed are left out), without snaps, boot partitions and system folders.
std::vector<MountEntry> driveMounts(const std::vector<MountEntry>& mounts);

}  // namespace os::linuxparse
