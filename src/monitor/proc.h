#pragma once
#include <cstdint>

#include "os/processes.h"

namespace monitor {

using procRaw = os::procRaw;

// One process with the rates of the latest sample.
struct Proc : procRaw {
  double CPU = 0;        // percent of the whole machine (all logical processors = 100)
  double GPU = 0;        // graphics utilisation, percent
  uint64_t VRAM = 0;     // dedicated video memory in use, bytes
  double ReadRate = 0;   // bytes per second
  double WriteRate = 0;

  // The memory figure the program speaks of: private resident bytes, or the whole
  // resident set when the private figure is unknown.
  uint64_t Mem() const { return PrivateWS != 0 ? PrivateWS : WorkingSet; }
};

}  // namespace monitor
