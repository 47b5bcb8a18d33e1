#include "boost/warnings.h"

#include "boost/kinds.h"

namespace boosting {

std::optional<Warning> memoryWarning(uint32_t memoryLoad, bool aiAdvice, const os::Terms& terms) {
  if (memoryLoad <= kMemoryWarnLoad) return std::nullopt;
  std::string detail = std::string(terms.system) +
                       " is using the disk as extra memory, which slows everything down. "
                       "Close apps you're not using";
  if (aiAdvice) detail += ", or use a smaller AI model";
  detail += ".";
  return Warning{"Memory is almost full", detail};
}

std::string bottleneckOf(const monitor::SystemStats& s, double heatLimitC) {
  const monitor::Thermal& t = s.Thermal;
  if (t.Throttling || (t.HasTemp && t.TempC >= heatLimitC - kHeatMarginC)) return "heat";
  if (s.Memory.MemoryLoad >= kMemoryBottleneckLoad) return "memory";
  if (s.GPU.total >= kGpuBottleneck) return "gpu";
  if (s.DiskBusy >= kDiskBottleneck) return "disk";
  if (s.CPU >= kCpuBottleneck) return "cpu";
  return {};
}


std::optional<Warning> warningFor(const AutopilotState& st, const monitor::SystemStats& stats) {
  // Loaded Ollama models join the advice, and the warning about a model that doesn't fit
  // the graphics card follows this one, once the Ollama client is part of the record.
  const bool aiTarget =
      st.target && kindOf(st.target->Key, st.target->Name, st.target->Path).kind == "ai";
  return memoryWarning(stats.Memory.MemoryLoad, aiTarget, os::terms());
}

}  // namespace boosting
