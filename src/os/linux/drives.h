#pragma once
// Linux drives: the mounts of real block file systems, with the file system's UUID as
// serial, and the speed test file as an O_TMPFILE written with O_DIRECT|O_DSYNC.
#include <memory>
#include <string>

#include "os/drives.h"

namespace os::lnx {

// The folder a test of the drive mounted at mountPoint writes in: the mount point, and
// for "/" the temporary folder when it lies on "/" itself, else /var/tmp. tempDir is
// $TMPDIR (or /tmp); sameVolume tells whether two folders share a file system.
std::string testFolderFor(const std::string& mountPoint, const std::string& tempDir,
                          bool (*sameVolume)(const std::string&, const std::string&));

std::unique_ptr<Drives> makeDrives();

}  // namespace os::lnx
