/*
 * Derives the Boost tab's single warning and the current bottleneck from a system sample.
 * warningFor asks memoryWarning first and falls back to modelFitWarning, so a memory warning hides
 * a model warning. bottleneckOf checks its limits in a fixed order and names the first one
 * reached.
 */
#include "boost/warnings.h"

#include <cmath>

#include "boost/kinds.h"
#include "util/strings.h"

namespace boosting {

std::optional<Warning> memoryWarning(uint32_t memoryLoad, bool aiAdvice, const os::Terms& terms) {
  // A load of 91 gives no warning and 92 does, because the test is strictly above the threshold.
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
  // Heat comes before every load: a reported throttle, or a temperature within kHeatMarginC of the
  // limit, such as 87 °C against a 90 °C limit.
  if (t.Throttling || (t.HasTemp && t.TempC >= heatLimitC - kHeatMarginC)) return "heat";
  if (s.Memory.MemoryLoad >= kMemoryBottleneckLoad) return "memory";
  if (s.GPU.total >= kGpuBottleneck) return "gpu";
  if (s.DiskBusy >= kDiskBottleneck) return "disk";
  if (s.CPU >= kCpuBottleneck) return "cpu";
  return {};
}


std::optional<Warning> modelFitWarning(const std::vector<LoadedModelFit>& loaded, bool dedicatedGPU) {
  if (!dedicatedGPU) return std::nullopt;
  for (const auto& m : loaded) {
    // Shares of 0 or less and of 0.9 or more are skipped, so the first model that is only partly
    // on the card is named; a share of 0.456 shows as 46 %.
    if (m.gpuShare <= 0 || m.gpuShare >= 0.9) continue;
    return Warning{"The AI model doesn't fit in VRAM",
                   util::format("Only %d%% of %s is on the graphics card – the rest runs on the "
                                "slower CPU. Autopilot shortens the chat length when Ollama is "
                                "idle; a smaller (Q4) version fits better.",
                                int(std::lround(m.gpuShare * 100)), m.name.c_str())};
  }
  return std::nullopt;
}

std::optional<Warning> warningFor(const AutopilotState& st, const monitor::SystemStats& stats,
                                  const std::vector<LoadedModelFit>& loaded, bool dedicatedGPU) {
  const bool aiTarget =
      st.target && kindOf(st.target->Key, st.target->Name, st.target->Path).kind == "ai";
  // The smaller-model hint shows for an AI target, or whenever any model is loaded.
  if (auto w = memoryWarning(stats.Memory.MemoryLoad, aiTarget || !loaded.empty(), os::terms()))
    return w;
  return modelFitWarning(loaded, dedicatedGPU);
}

}  // namespace boosting
