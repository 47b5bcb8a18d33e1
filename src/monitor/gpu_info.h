#pragma once
#include <cstdint>
#include <string>

#include "util/json.h"

namespace monitor {

// One hardware graphics adapter, detected once at start.
struct GPUInfo {
  std::string Name;
  std::string Vendor;  // "AMD", "NVIDIA", "Qualcomm", "Intel" or empty
  std::string LUID;    // the join key with the per-process readings; not serialised
  uint64_t DedicatedBytes = 0;
  uint64_t SharedBytes = 0;
  bool Integrated = false;
  uint64_t UsedDedicated = 0;  // live figures are in the sample; 0 here
  uint64_t UsedShared = 0;
  double Utilization = 0;
};

void to_json(util::json& j, const GPUInfo& g);

// "AMD" for 0x1002 and 0x1022, "NVIDIA" 0x10DE, "Qualcomm" 0x5143, "Intel" 0x8086, else "".
std::string vendorName(uint32_t vendorId);

// Built into the processor: below 1 GiB of dedicated memory, or an Intel adapter below
// 4 GiB whose name does not contain "arc" (Intel's own graphics cards).
bool isIntegrated(uint32_t vendorId, uint64_t dedicatedBytes, const std::string& name);

}  // namespace monitor
