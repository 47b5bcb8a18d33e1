/*
 * Converts per-engine graphics readings into per-process and per-adapter percentages. read fetches
 * a reading into reused storage. It derives each engine's utilisation either from a direct
 * percentage or from busy-time growth since the previous read, then hands the list to aggregate,
 * which sums engines per process and per adapter and caps the sums at 100. Busy times are
 * remembered per engine id between calls, so read is meant to be called on one object in time
 * order.
 */
#include "monitor/gpu_counters.h"

#include <algorithm>
#include <tuple>

namespace monitor {

gpuSample gpuCounters::read(util::MonoTime now) {
  reading_.clear();
  gpu_.read(reading_);
  // The first read has no elapsed time, so every cumulative engine reads 0.
  double elapsedNs = hasLast_ ? double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                           now - lastTime_).count())
                              : 0;
  utilisation_.assign(reading_.engines.size(), 0.0);
  nextBusy_.clear();
  for (size_t i = 0; i < reading_.engines.size(); ++i) {
    const os::GpuEngineReading& e = reading_.engines[i];
    // An engine that reports a percentage directly is taken as is, with a negative value floored
    // at 0, and it keeps no history.
    if (!e.cumulative) {
      utilisation_[i] = e.percent > 0 ? e.percent : 0;
      continue;
    }
    nextBusy_[e.id] = e.busyNs;
    auto it = lastBusy_.find(e.id);
    // A new engine, a counter that went backwards or no time passed: 0 this time.
    if (it == lastBusy_.end() || e.busyNs < it->second || elapsedNs <= 0) continue;
    // Busy time is divided by elapsed time times capacity: 50 ms busy over 100 ms at capacity 1
    // gives 50 %. A capacity of 0 or less counts as 1.
    double capacity = e.capacity > 0 ? e.capacity : 1;
    utilisation_[i] = double(e.busyNs - it->second) / (elapsedNs * capacity) * 100.0;
  }
  // Swapping drops any engine absent from this reading, so an engine that returns later starts
  // again at 0.
  lastBusy_.swap(nextBusy_);
  lastTime_ = now;
  hasLast_ = true;
  return aggregate(reading_, utilisation_);
}

gpuSample gpuCounters::aggregate(const os::GpuReading& reading,
                                 const std::vector<double>& utilisation) {
  gpuSample s;
  s.countersExist = reading.countersExist;
  // Sums per (pid, adapter, engine type) and per (adapter, engine type).
  std::map<std::tuple<uint32_t, std::string, std::string>, double> perProcess;
  std::map<std::pair<std::string, std::string>, double> perAdapter;
  for (size_t i = 0; i < reading.engines.size() && i < utilisation.size(); ++i) {
    const os::GpuEngineReading& e = reading.engines[i];
    perProcess[{e.pid, e.luid, e.engType}] += utilisation[i];
    perAdapter[{e.luid, e.engType}] += utilisation[i];
  }
  // A process's figure is its busiest engine type on any one adapter.
  for (const auto& [k, sum] : perProcess) {
    uint32_t pid = std::get<0>(k);
    double& cur = s.byPID[pid];
    // Taking the largest sum per pid keeps the busiest engine type rather than adding the types
    // together: two types at 30 and 70 give 70.
    if (sum > cur) cur = std::min(sum, 100.0);
  }
  for (const auto& [k, sum] : perAdapter) {
    double capped = std::min(sum, 100.0);
    double& cur = s.byLUID[k.first];
    cur = std::max(cur, capped);
    // The total is the largest capped adapter and engine-type sum, not an average over adapters.
    s.total = std::max(s.total, capped);
  }
  for (const os::GpuProcessMemory& m : reading.processMemory) {
    s.vramByPID[m.pid] += m.dedicated;
    s.sharedByPID[m.pid] += m.shared;
  }
  for (const os::GpuAdapterMemory& m : reading.adapterMemory) {
    s.dedicatedUsed[m.luid] += m.dedicatedUsed;
    s.sharedUsed[m.luid] += m.sharedUsed;
  }
  return s;
}

}  // namespace monitor
