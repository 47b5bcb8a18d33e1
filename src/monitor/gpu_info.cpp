/*
 * Serialises adapter records and classifies adapters from their vendor id and dedicated memory.
 */
#include "monitor/gpu_info.h"

#include "util/strings.h"

namespace monitor {

void to_json(util::json& j, const GPUInfo& g) {
  // LUID is not written, so the adapter id never reaches the JSON.
  j = util::json{{"name", g.Name},
                 {"vendor", g.Vendor},
                 {"dedicatedBytes", g.DedicatedBytes},
                 {"sharedBytes", g.SharedBytes},
                 {"integrated", g.Integrated},
                 {"usedDedicated", g.UsedDedicated},
                 {"usedShared", g.UsedShared},
                 {"utilization", g.Utilization}};
}

std::string vendorName(uint32_t id) {
  switch (id) {
    case 0x1002:
    case 0x1022: return "AMD";
    case 0x10DE: return "NVIDIA";
    case 0x5143: return "Qualcomm";
    case 0x8086: return "Intel";
    default: return "";
  }
}

bool isIntegrated(uint32_t vendorId, uint64_t dedicatedBytes, const std::string& name) {
  // Any adapter under 1 GiB counts as integrated whatever its vendor, so 512 MiB of dedicated
  // memory is integrated.
  if (dedicatedBytes < (1ull << 30)) return true;
  // Vendor 0x8086 gets a higher 4 GiB line unless its lowered name contains "arc". At 2 GiB with
  // no "arc" in the name, the adapter is integrated.
  if (vendorId == 0x8086 && dedicatedBytes < (1ull << 32) &&
      util::lower(name).find("arc") == std::string::npos)
    return true;
  return false;
}

}  // namespace monitor
