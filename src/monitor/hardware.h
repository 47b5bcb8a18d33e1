#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/gpu_info.h"
#include "os/counters.h"
#include "os/gpu.h"
#include "util/json.h"

namespace monitor {

// The machine's hardware, detected once at start and never refreshed.
struct Hardware {
  std::string CPUName;
  int LogicalCores = 1;
  int PhysicalCores = 1;
  uint64_t RAMBytes = 0;
  std::vector<GPUInfo> GPUs;  // largest dedicated memory first: the first is the main adapter
  bool HasBattery = false;
  int WindowsBuild = 0;

  // The adapter with the most dedicated memory; null when there is none.
  const GPUInfo* mainGPU() const { return GPUs.empty() ? nullptr : &GPUs.front(); }
  // A graphics card with its own memory: a main adapter that is not integrated.
  bool hasDedicatedGPU() const { return !GPUs.empty() && !GPUs.front().Integrated; }
};

void to_json(util::json& j, const Hardware& h);

Hardware detectHardware(os::Counters& counters, os::Gpu& gpu);

}  // namespace monitor
