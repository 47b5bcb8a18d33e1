#pragma once
// The mount table of this process, parsed again only when it changed. The kernel's file
// stays open and poll() tells of a change (POLLPRI), so an unchanged table costs one
// system call; a plain file (a fixture tree) is read each time and parsed again only
// when its bytes differ.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/linux/fd.h"
#include "os/linux/parse/mountinfo.h"

namespace os::lnx {

using Mounts = std::shared_ptr<const std::vector<MountEntry>>;

// The entries held, or none for null.
const std::vector<MountEntry>& entriesOf(const Mounts& held);

class MountTable {
 public:
  // path: "/proc/self/mountinfo", or that file in a fixture tree.
  explicit MountTable(std::string path);

  // The mounts now; null when the file can't be read.
  Mounts current();

 private:
  bool readKernelFile(std::string& text);

  std::mutex mu_;
  const std::string path_;
  UniqueFd kernelFile_;  // open while the file is the kernel's
  bool tried_ = false;
  std::string text_;
  Mounts mounts_;
};

}  // namespace os::lnx
