#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "monitor/gpu_sample.h"
#include "monitor/proc.h"
#include "monitor/proc_history.h"
#include "os/processes.h"
#include "util/clock.h"

namespace monitor {

// The table of all processes with their per-second rates, refreshed once per tick.
class ProcessMonitor {
 public:
  // ncpu: the logical processors that together make 100 %.
  ProcessMonitor(os::Processes& processes, util::Clock& clock, int ncpu);

  // One sample, with the graphics figures of the system sample just taken.
  void update(const gpuSample& gpu);
  // A copy of the latest table, in the order the system listed the processes.
  std::vector<Proc> snapshot() const;
  // A copy of the latest entry of pid.
  std::optional<Proc> get(uint32_t pid) const;

  // The rates of one process from its previous and current readings over d (100-ns
  // units); no previous reading (or another process under the same pid) gives 0 rates.
  static void rates(Proc& p, const procHistory* previous, int64_t d, int ncpu);

 private:
  using Entry = std::pair<uint32_t, procHistory>;

  os::Processes& processes_;
  util::Clock& clock_;

  mutable std::mutex mu;
  std::vector<Entry> last;                          // by pid, sorted
  std::optional<int64_t> lastTime;                  // 100-ns units of the monotonic clock
  std::vector<Proc> procs;
  std::vector<std::pair<uint32_t, uint32_t>> byPID;  // pid → index in procs, sorted
  int ncpu;

  // Used by update alone, outside mu; kept to reuse their storage.
  std::mutex scanMu_;
  std::vector<os::procRaw> raw_;
  std::vector<Proc> nextProcs_;
  std::vector<Entry> nextLast_;
};

}  // namespace monitor
