#pragma once
// Which mounts may be USB sticks, and which mount holds a file.
#include <string>
#include <string_view>
#include <vector>

#include "os/linux/parse/mountinfo.h"

namespace os::lnx {

// The mount points under /media/ or /run/media/ (where desktops mount removable media),
// each once, in the order mounted. Whether the disk behind one is removable is asked
// of /sys separately.
std::vector<std::string> stickMountPoints(const std::vector<MountEntry>& mounts);

// The mount point of the deepest mount that holds the absolute path (compared by whole
// folder names: /media/a does not hold /media/ab); empty for a relative path.
std::string mountPointHolding(const std::vector<MountEntry>& mounts, std::string_view path);

}  // namespace os::lnx
