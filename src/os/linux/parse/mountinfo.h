#pragma once
// /proc/self/mountinfo: one mount per line.
#include <string>
#include <string_view>
#include <vector>

namespace os::lnx {

struct MountEntry {
  int id = 0;
  int parentId = 0;
  unsigned major = 0, minor = 0;
  std::string root;        // the folder of the file system mounted here (bind mounts: not "/")
  std::string mountPoint;  // decoded: "\040" is a blank again
  std::string options;
  std::vector<std::string> optionalFields;  // "shared:1", "master:3" ...
  std::string fsType;                       // "ext4", "fuse.sshfs" ...
  std::string source;                       // "/dev/sda1", "server:/export", "tmpfs" ...
  std::string superOptions;
};

// Parses the whole file. Lines that don't have the form are skipped.
std::vector<MountEntry> parseMountInfo(std::string_view text);

// Undoes the kernel's octal escapes of blank, tab, newline and backslash ("\040" ...).
std::string decodeMountField(std::string_view field);

// The mount that covers exactly the folder path (the last one mounted there, which hides
// the earlier ones); nullptr when path is not a mount point. path is compared after
// dropping trailing slashes.
const MountEntry* findMountAt(const std::vector<MountEntry>& mounts, std::string_view path);

}  // namespace os::lnx
