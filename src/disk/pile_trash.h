#pragma once
// Moving the pile to the Recycle Bin in one operation.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "disk/cleaner.h"
#include "disk/collector.h"

namespace disk {

struct PileOutcome {
  bool ok = false;
  int64_t items = 0;  // moved
  int64_t bytes = 0;  // their summed sizes
};

// Drops entries that no longer exist, moves the rest that still pass canTrash, then takes
// what moved out of the pile and the map (removeFromMap). On success the pile loses every
// entry it had when the move began; on failure only what did move leaves it, so the rest
// can be tried again.
PileOutcome trashPile(Collector& pile, Cleaner& cleaner,
                      const std::function<bool(const std::string&)>& exists,
                      const std::function<void(const std::vector<std::string>&)>& removeFromMap);

}  // namespace disk
