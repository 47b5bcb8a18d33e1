/*
 * Filters parsed mounts down to the drives to show. A mount is kept when its file system is in the
 * block list, its mount point is absolute and outside the system folders, and neither its device
 * numbers nor its absolute source match a mount already kept.
 */
#include "os/linux/parse/drive_mounts.h"

#include <algorithm>
#include <string_view>

namespace os::lnx {
namespace {

// True for the folder itself or a path below it: "/run/media/x" is under "/run", "/runner" is not.
bool under(std::string_view path, std::string_view folder) {
  return path == folder || (path.size() > folder.size() &&
                            path.substr(0, folder.size()) == folder && path[folder.size()] == '/');
}

}  // namespace

std::vector<MountEntry> driveMounts(const std::vector<MountEntry>& mounts) {
  static constexpr std::string_view kBlockFs[] = {
      "ext2",    "ext3", "ext4", "btrfs",    "xfs",     "vfat",     "exfat",  "ntfs", "ntfs3",
      "fuseblk", "f2fs", "jfs",  "reiserfs", "hfsplus", "bcachefs", "nilfs2", "udf",  "iso9660"};
  static constexpr std::string_view kSystemFolders[] = {
      "/boot", "/proc", "/sys", "/dev", "/snap", "/var/snap", "/var/lib/snapd"};
  std::vector<MountEntry> out;
  for (const MountEntry& m : mounts) {
    if (std::find(std::begin(kBlockFs), std::end(kBlockFs), m.fsType) == std::end(kBlockFs))
      continue;
    if (m.mountPoint.empty() || m.mountPoint[0] != '/') continue;
    bool system = false;
    for (std::string_view f : kSystemFolders) system = system || under(m.mountPoint, f);
    // /run holds system mounts, except the removable drives the desktop mounts there.
    if (under(m.mountPoint, "/run") && !under(m.mountPoint, "/run/media")) system = true;
    if (system) continue;
    // Two subvolumes of /dev/sda2 can carry different device numbers, so a shared absolute source
    // also counts as seen; a source not starting with "/" never matches.
    bool seen = false;
    for (const MountEntry& o : out) {
      seen = seen || (o.major == m.major && o.minor == m.minor) ||
             (!m.source.empty() && o.source == m.source && m.source[0] == '/');
    }
    if (seen) continue;
    out.push_back(m);
  }
  return out;
}

}  // namespace os::lnx
