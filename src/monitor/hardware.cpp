#include "monitor/hardware.h"

#include "monitor/gpu_list.h"

namespace monitor {

void to_json(util::json& j, const Hardware& h) {
  j = util::json{{"cpuName", h.CPUName},         {"logicalCores", h.LogicalCores},
                 {"physicalCores", h.PhysicalCores}, {"ramBytes", h.RAMBytes},
                 {"gpus", h.GPUs},               {"hasBattery", h.HasBattery},
                 {"windowsBuild", h.WindowsBuild}};
}

std::string collapseSpaces(std::string_view s) {
  std::string out;
  bool blank = false;
  for (char c : s) {
    bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    if (space) {
      blank = !out.empty();
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

int digitsNumber(std::string_view text) {
  long long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') continue;
    n = n * 10 + (c - '0');
    if (n > 0x7fffffff) return 0;  // not a build number
  }
  return int(n);
}

Hardware detectHardware(os::Counters& counters, os::Gpu& gpu) {
  Hardware h;
  os::HardwareFacts facts = counters.hardwareFacts();
  h.CPUName = collapseSpaces(facts.cpuName);
  h.WindowsBuild = digitsNumber(facts.buildText);
  h.HasBattery = counters.powerStatus().hasBattery;
  h.GPUs = listGPUs(gpu);
  sortGPUs(h.GPUs);
  // At least one processor: the per-process load divides by this.
  h.LogicalCores = facts.logicalCores > 0 ? facts.logicalCores : 1;
  h.PhysicalCores =
      facts.physicalCores && *facts.physicalCores > 0 ? *facts.physicalCores : h.LogicalCores;
  os::CounterReading reading;
  counters.read(reading);
  if (reading.memoryOk) h.RAMBytes = reading.memory.TotalPhys;
  return h;
}

}  // namespace monitor
