#include "os/linux/parse/drive_type.h"

#include <string_view>

#include "os/system.h"
#include "util/strings.h"

namespace os::lnx {

namespace {

bool oneOf(std::string_view s, std::initializer_list<std::string_view> list) {
  for (auto v : list)
    if (s == v) return true;
  return false;
}

// File systems that live on a local disk; used when the device itself can't be found
// (btrfs and zfs report anonymous device numbers, an overlay root sits on a disk).
bool isDiskFileSystem(const std::string& t) {
  return oneOf(t, {"ext2",     "ext3", "ext4",    "btrfs",   "xfs",     "vfat",  "msdos",
                   "exfat",    "ntfs", "ntfs3",   "f2fs",    "zfs",     "jfs",   "reiserfs",
                   "bcachefs", "hfs",  "hfsplus", "fuseblk", "overlay", "nilfs2"});
}

}  // namespace

bool isNetworkFileSystem(const std::string& t, const std::string& source) {
  if (oneOf(t, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "ceph", "glusterfs", "afs",
                "lustre", "davfs", "fuse.sshfs", "fuse.rclone", "fuse.s3fs", "fuse.gcsfuse",
                "fuse.glusterfs", "fuse.davfs2", "fuse.curlftpfs", "fuse.smbnetfs"}))
    return true;
  // FUSE mounts of remote addresses name them as their source ("https://host/dav").
  return util::startsWith(t, "fuse") && source.find("://") != std::string::npos;
}

int driveTypeOf(const MountEntry& m, const std::string& disk, bool removable) {
  if (isNetworkFileSystem(m.fsType, m.source)) return DriveRemote;
  if (m.fsType == "tmpfs" || m.fsType == "ramfs") return DriveRamDisk;
  if (m.fsType == "iso9660" || m.fsType == "udf") return DriveOptical;
  if (!disk.empty()) {
    if (util::startsWith(disk, "sr")) return DriveOptical;
    if (util::startsWith(disk, "zram") || util::startsWith(disk, "ram")) return DriveRamDisk;
    return removable ? DriveRemovable : DriveFixed;
  }
  if (isDiskFileSystem(m.fsType)) return DriveFixed;
  return DriveUnknown;  // proc, sysfs, cgroup and other views without storage
}

}  // namespace os::lnx
