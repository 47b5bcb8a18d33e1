#pragma once
#include <mutex>

#include "monitor/cpu_load.h"
#include "monitor/gpu_counters.h"
#include "monitor/rate_tracker.h"
#include "monitor/system_stats.h"
#include "os/counters.h"
#include "os/gpu.h"
#include "util/clock.h"

namespace monitor {

// Samples the whole machine once per tick.
class SystemMonitor {
 public:
  // Takes a first reading so that the first sample already has rates and a load; until
  // then it is the last sample.
  SystemMonitor(os::Counters& counters, os::Gpu& gpu, util::Clock& clock);

  // One sample; also kept as the last one.
  SystemStats update();
  // The last sample taken.
  SystemStats last() const;

 private:
  void readCounters();
  SystemStats sampleLocked();

  mutable std::mutex mu;
  os::Counters& counters_;
  util::Clock& clock_;
  gpuCounters gpu;
  CpuLoad cpu_;
  os::CounterReading reading_;
  util::MonoTime lastTime_{};
  RateTracker diskRead_, diskWrite_, diskBusy_, driveRead_, driveWrite_, netIn_, netOut_;
  SystemStats stats;
};

// How full a volume is, 0–1: the space in use over the space the user could have
// (in use + available), as df shows it; space kept back for the administrator counts as
// neither.
double diskFill(const os::DiskSpace& space);

// Disks busy in percent: from the system's idle percent when it gives one, else the mean
// of the disks' busy milliseconds per second; 0–100.
double diskBusyPercent(std::optional<double> idlePercent, double busyMsPerSecondSum, int disks);

}  // namespace monitor
