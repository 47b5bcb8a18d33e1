#pragma once
#include <cstdint>

#include "os/counters.h"

namespace monitor {

// Processor load of the whole machine from two readings of its processor times.
class CpuLoad {
 public:
  // The load in percent since the previous reading, 0–100: 0 without a previous reading
  // or when no time was counted in between. A failed reading gives 0 and keeps the
  // previous one.
  double next(const os::CpuTimes& t);

 private:
  bool hasLast_ = false;
  uint64_t lastIdle_ = 0;
  uint64_t lastTotal_ = 0;
};

}  // namespace monitor
