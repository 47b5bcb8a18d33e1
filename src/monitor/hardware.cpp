/*
 * Gathers the one-time hardware facts: processor name and core counts, memory, battery, build
 * number and the sorted adapter list. A fallback is used where a fact is missing.
 */
#include "monitor/hardware.h"

#include "monitor/gpu_list.h"
#include "util/strings.h"

namespace monitor {

void to_json(util::json& j, const Hardware& h) {
  // Adapters are written through GPUInfo's to_json.
  j = util::json{{"cpuName", h.CPUName},         {"logicalCores", h.LogicalCores},
                 {"physicalCores", h.PhysicalCores}, {"ramBytes", h.RAMBytes},
                 {"gpus", h.GPUs},               {"hasBattery", h.HasBattery},
                 {"windowsBuild", h.WindowsBuild}};
}

Hardware detectHardware(os::Counters& counters, os::Gpu& gpu) {
  Hardware h;
  os::HardwareFacts facts = counters.hardwareFacts();
  h.CPUName = util::collapseSpaces(facts.cpuName);
  h.WindowsBuild = util::digitsNumber(facts.buildText);  // 0: not a build number
  h.HasBattery = counters.powerStatus().hasBattery;
  h.GPUs = listGPUs(gpu);
  sortGPUs(h.GPUs);
  // At least one processor: the per-process load divides by this.
  h.LogicalCores = facts.logicalCores > 0 ? facts.logicalCores : 1;
  h.PhysicalCores =
      facts.physicalCores && *facts.physicalCores > 0 ? *facts.physicalCores : h.LogicalCores;
  os::CounterReading reading;
  counters.read(reading);
  // A failed memory reading leaves RAMBytes at 0.
  if (reading.memoryOk) h.RAMBytes = reading.memory.TotalPhys;
  return h;
}

}  // namespace monitor
