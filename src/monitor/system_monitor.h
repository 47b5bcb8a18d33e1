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
  // Takes a first reading so that the first sample already has rates and a load.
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

// Disks busy in percent: from the system's idle percent when it gives one, else the mean
// of the disks' busy milliseconds per second; 0–100.
double diskBusyPercent(std::optional<double> idlePercent, double busyMsPerSecondSum, int disks);

}  // namespace monitor
