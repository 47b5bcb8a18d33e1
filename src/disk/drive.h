#pragma once
// One local drive as the Disk tab shows it.
#include <cstdint>
#include <string>

namespace disk {

struct Drive {
  std::string Letter;  // "C:"; on Linux the mount point
  std::string Label;   // never empty: a default stands in for a missing label
  std::string FS;      // "NTFS", "ext4" ...
  std::string Type;    // "Fixed" or "Removable"
  std::string Serial;  // key of the stored speed results; may be empty
  uint64_t Total = 0;
  uint64_t Free = 0;   // available to this user
  bool IsSystem = false;
  std::string Root;    // "C:\"; on Linux the mount point

  // Where the drive's speed results are kept: its serial, or its letter when it has
  // none, so that two drives without a serial never share one result.
  const std::string& resultKey() const { return Serial.empty() ? Letter : Serial; }
};

}  // namespace disk
