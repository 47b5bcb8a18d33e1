#pragma once
// The warning and the bottleneck, worked out once a tick from the latest sample.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "boost/autopilot_state.h"
#include "boost/status_items.h"
#include "monitor/system_stats.h"
#include "os/basics.h"

namespace boosting {

// Memory load above this (percent) warns that the disk stands in for memory.
inline constexpr uint32_t kMemoryWarnLoad = 91;
// The bottleneck thresholds: heat this close to the heat limit, and loads in percent.
inline constexpr double kHeatMarginC = 3;
inline constexpr uint32_t kMemoryBottleneckLoad = 90;
inline constexpr double kGpuBottleneck = 95;
inline constexpr double kDiskBottleneck = 90;
inline constexpr double kCpuBottleneck = 95;

// The memory warning, when the load is above 91 %; aiAdvice adds the hint about smaller
// AI models. terms names the system ("Windows is using the disk…").
std::optional<Warning> memoryWarning(uint32_t memoryLoad, bool aiAdvice, const os::Terms& terms);

// "heat", "memory", "gpu", "disk", "cpu" or "": the first limit the sample has reached.
std::string bottleneckOf(const monitor::SystemStats& s, double heatLimitC);

// A model loaded in the local AI server, and the share of it on the graphics card (0..1).
struct LoadedModelFit {
  std::string name;
  double gpuShare = 0;
};

// The warning about the first loaded model only partly on the graphics card (share above
// 0 and below 0.9); only for machines with a graphics card of their own.
std::optional<Warning> modelFitWarning(const std::vector<LoadedModelFit>& loaded, bool dedicatedGPU);

// The warning for the Boost tab now, if any: memory first, then a model that doesn't fit.
std::optional<Warning> warningFor(const AutopilotState& st, const monitor::SystemStats& stats,
                                  const std::vector<LoadedModelFit>& loaded = {},
                                  bool dedicatedGPU = false);

}  // namespace boosting
