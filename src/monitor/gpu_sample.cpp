/*
 * Lookups that read a missing process as 0 instead of inserting it into the maps.
 */
#include "monitor/gpu_sample.h"

namespace monitor {

double gpuSample::gpuOf(uint32_t pid) const {
  auto it = byPID.find(pid);
  return it == byPID.end() ? 0 : it->second;
}

uint64_t gpuSample::vramOf(uint32_t pid) const {
  auto it = vramByPID.find(pid);
  return it == vramByPID.end() ? 0 : it->second;
}

}  // namespace monitor
