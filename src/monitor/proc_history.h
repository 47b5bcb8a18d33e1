#pragma once
#include <cstdint>

namespace monitor {

// What the process monitor keeps of a process between two samples.
struct procHistory {
  uint64_t cpu = 0;        // CPUTime
  uint64_t read = 0;       // ReadBytes
  uint64_t write = 0;      // WriteBytes
  int64_t createTime = 0;  // tells a reused pid from the process seen before
};

}  // namespace monitor
