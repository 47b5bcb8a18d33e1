#pragma once
#include <vector>

#include "monitor/gpu_info.h"
#include "os/gpu.h"

namespace monitor {

// The hardware adapters in the system's order: software renderers and Microsoft's basic
// render driver (0x1414) are left out, an adapter id seen twice is listed once (the first
// wins), and each is classified.
std::vector<GPUInfo> listGPUs(os::Gpu& gpu);

// Largest dedicated memory first; equals keep their order.
void sortGPUs(std::vector<GPUInfo>& gpus);

}  // namespace monitor
