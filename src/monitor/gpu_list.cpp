/*
 * Builds and orders the adapter list that Hardware keeps.
 */
#include "monitor/gpu_list.h"

#include <algorithm>

#include "util/strings.h"

namespace monitor {

std::vector<GPUInfo> listGPUs(os::Gpu& gpu) {
  std::vector<GPUInfo> out;
  for (const os::GpuAdapter& a : gpu.adapters()) {
    if (a.software || a.vendorId == 0x1414) continue;
    // Ids are lowered before comparison, so spellings of one id that differ only in case collapse
    // to one entry; the lowered form is the one stored.
    std::string luid = util::lower(a.luid);
    bool seen = false;
    for (const GPUInfo& g : out) seen = seen || g.LUID == luid;
    if (seen) continue;
    GPUInfo g;
    g.Name = util::trim(a.name);
    g.Vendor = vendorName(a.vendorId);
    g.LUID = luid;
    g.DedicatedBytes = a.dedicatedBytes;
    g.SharedBytes = a.sharedBytes;
    g.Integrated = isIntegrated(a.vendorId, a.dedicatedBytes, g.Name);
    out.push_back(std::move(g));
  }
  return out;
}

void sortGPUs(std::vector<GPUInfo>& gpus) {
  // stable_sort keeps the system's order among adapters with equal dedicated memory.
  std::stable_sort(gpus.begin(), gpus.end(), [](const GPUInfo& a, const GPUInfo& b) {
    return a.DedicatedBytes > b.DedicatedBytes;
  });
}

}  // namespace monitor
