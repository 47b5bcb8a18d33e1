/*
 * Turns the system's drive facts into the Disk tab's drive records. Only removable and fixed
 * drives with a nonzero total are kept, and a blank label gets a default. A stable sort then moves
 * the system drive to the front. listDrives reads the facts afresh and passes them here.
 */
#include "disk/list_drives.h"

#include <algorithm>

#include "os/basics.h"
#include "os/system.h"

namespace disk {

std::vector<Drive> drivesFrom(const std::vector<os::DriveFacts>& facts) {
  std::vector<Drive> out;
  for (const os::DriveFacts& f : facts) {
    if (f.type != os::DriveRemovable && f.type != os::DriveFixed) continue;
    if (f.total == 0) continue;  // an empty card reader
    Drive d;
    d.Letter = f.letter;
    d.Root = f.root;
    d.FS = f.fs;
    d.Type = f.type == os::DriveRemovable ? "Removable" : "Fixed";
    d.Serial = f.serial;
    d.Total = f.total;
    d.Free = f.free;
    d.IsSystem = f.isSystem;
    d.Label = f.label;
    if (d.Label.empty()) {
      d.Label = d.IsSystem                      ? std::string(os::terms().system)
                : f.type == os::DriveRemovable ? "USB drive"
                                               : "Local Disk";
    }
    out.push_back(std::move(d));
  }
  // a sorts before b only when a is the system drive and b is not; every other pair compares
  // equal, so stable_sort leaves it in place.
  std::stable_sort(out.begin(), out.end(),
                   [](const Drive& a, const Drive& b) { return a.IsSystem && !b.IsSystem; });
  return out;
}

std::vector<Drive> listDrives(os::Drives& drives) { return drivesFrom(drives.list()); }

}  // namespace disk
