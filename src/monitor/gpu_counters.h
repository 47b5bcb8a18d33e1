#pragma once
#include <string>
#include <unordered_map>

#include "monitor/gpu_sample.h"
#include "os/gpu.h"
#include "util/clock.h"

namespace monitor {

// Turns the system's graphics readings into a gpuSample: engine busy time into
// utilisation between two readings, then the aggregation rules.
class gpuCounters {
 public:
  explicit gpuCounters(os::Gpu& gpu) : gpu_(gpu) {}

  // One reading taken at `now` (monotonic). The first reading of an engine gives 0.
  gpuSample read(util::MonoTime now);

  // The aggregation alone, for a reading whose engine utilisation is already known.
  // utilisation[i] belongs to reading.engines[i].
  static gpuSample aggregate(const os::GpuReading& reading, const std::vector<double>& utilisation);

 private:
  os::Gpu& gpu_;
  os::GpuReading reading_;
  std::vector<double> utilisation_;
  std::unordered_map<std::string, uint64_t> lastBusy_, nextBusy_;
  util::MonoTime lastTime_{};
  bool hasLast_ = false;
};

}  // namespace monitor
