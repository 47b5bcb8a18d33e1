#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace monitor {

// One reading of graphics use. A process or adapter missing from a map reads as 0.
struct gpuSample {
  std::map<uint32_t, double> byPID;           // utilisation per process, percent 0–100
  std::map<std::string, double> byLUID;       // utilisation per adapter, percent 0–100
  std::map<uint32_t, uint64_t> vramByPID;     // dedicated memory per process, bytes
  std::map<uint32_t, uint64_t> sharedByPID;   // shared memory per process, bytes
  std::map<std::string, uint64_t> dedicatedUsed;  // per adapter, bytes
  std::map<std::string, uint64_t> sharedUsed;     // per adapter, bytes
  double total = 0;            // the busiest adapter, percent 0–100
  bool countersExist = false;  // per-process engine figures exist at all

  double gpuOf(uint32_t pid) const;
  uint64_t vramOf(uint32_t pid) const;
};

}  // namespace monitor
