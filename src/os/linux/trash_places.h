#pragma once
// Where the user's trashes are: the home trash and one per mounted file system.
#include <sys/types.h>

#include <string>
#include <vector>

#include "os/linux/fd.h"
#include "os/linux/parse/mountinfo.h"

namespace os::lnx {

// An open trash: its folder and the files and info folders inside it, all opened without
// following a link, all owned by the user.
struct TrashDirs {
  UniqueFd top;    // the trash folder itself
  UniqueFd files;
  UniqueFd info;
  std::string topdir;  // the mount point it serves; empty for the home trash
};

// The mounts whose file systems can hold a trash: block devices and tmpfs.
std::vector<MountEntry> trashableMounts();
// The mount point of the mount holding path (an absolute path without links): the longest
// mount point that is path or a folder above it.
std::string mountPointOf(const std::vector<MountEntry>& mounts, const std::string& path);

// The home trash ($XDG_DATA_HOME/Trash); create makes what is missing. Invalid on failure.
TrashDirs openHomeTrash(bool create);
// topdir's trash: $topdir/.Trash/$uid when .Trash is a real sticky folder, else
// $topdir/.Trash-$uid. create makes what is missing. Invalid on failure.
TrashDirs openTopdirTrash(const std::string& topdir, uid_t uid, bool create);
// Every existing trash of the user, each once: the home trash and those of mounts.
std::vector<TrashDirs> openAllTrashes(uid_t uid, const std::vector<MountEntry>& mounts);

}  // namespace os::lnx
