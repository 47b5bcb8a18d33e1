/*
 * SystemMonitor turns the system's counters into one SystemStats per call. Each sample reads every
 * counter into reading_ and measures the seconds since the previous sample. The RateTrackers then
 * turn cumulative disk, drive and network meters into per-second rates. CPU, memory, GPU,
 * temperature, power and system-drive space are added to the same record. update and last share mu
 * and the cached stats. The constructor's warm-up sample gives the first update a baseline.
 * diskBusyPercent and diskFill reduce raw disk figures to a percent and a fraction.
 */
#include "monitor/system_monitor.h"

#include <algorithm>

namespace monitor {

SystemMonitor::SystemMonitor(os::Counters& counters, os::Gpu& g, util::Clock& clock)
    : counters_(counters), clock_(clock), gpu(g) {
  std::lock_guard lock(mu);
  // The warm-up reading: rates and load of the first sample are measured from here. Its
  // figures that need no earlier reading (memory, disk space, power) are already real.
  stats = sampleLocked();
}

void SystemMonitor::readCounters() {
  // Cleared first so that nothing from the previous sample stays in the reading, whatever
  // counters_.read fills in.
  reading_.clear();
  counters_.read(reading_);
}

// For example, an idle percent of 30 gives 70. With no idle percent, two disks summing 1200 busy
// ms per second give 1200 / 2 / 10 = 60. With no idle percent and no disks the result is 0.
double diskBusyPercent(std::optional<double> idlePercent, double busyMsPerSecondSum, int disks) {
  double busy = 0;
  if (idlePercent) busy = 100 - std::min(*idlePercent, 100.0);
  else if (disks > 0) busy = busyMsPerSecondSum / disks / 10.0;  // ms per second → percent
  return std::clamp(busy, 0.0, 100.0);
}

// For example, total 100, freeForUser 30 and reservedFree 10 give used 60 and 60 / 90 ≈ 0.67. The
// mins keep the subtractions from wrapping when a figure exceeds total, and a volume with nothing
// used or free gives 0.
double diskFill(const os::DiskSpace& space) {
  uint64_t free = std::min(space.freeForUser, space.total);
  uint64_t reserved = std::min(space.reservedFree, space.total - free);
  uint64_t used = space.total - free - reserved;
  if (used + free == 0) return 0;
  return double(used) / double(used + free);
}

SystemStats SystemMonitor::update() {
  std::lock_guard lock(mu);
  stats = sampleLocked();
  return stats;
}

SystemStats SystemMonitor::sampleLocked() {
  SystemStats s;
  readCounters();
  util::MonoTime now = clock_.monotonic();
  // On the constructor's sample, lastTime_ still holds its default value.
  double seconds = std::chrono::duration<double>(now - lastTime_).count();
  // Every tracker is opened with the elapsed seconds before any rate is taken and closed at the
  // end. Only after that does lastTime_ move on.
  for (RateTracker* t : {&diskRead_, &diskWrite_, &diskBusy_, &driveRead_, &driveWrite_,
                         &netIn_, &netOut_})
    t->begin(seconds);

  s.CPU = cpu_.next(reading_.cpu);
  if (reading_.memoryOk) {
    s.Memory = reading_.memory;
    s.Memory.Length = 64;
  }

  s.GPU = gpu.read(now);

  double busySum = 0;
  int busyDisks = 0;
  for (const os::DiskMeter& d : reading_.disks) {
    s.DiskRead += diskRead_.rate(d.name, d.readBytes);
    s.DiskWrite += diskWrite_.rate(d.name, d.writeBytes);
    // Disks without a busy meter are left out of both the sum and the count, so they do not pull
    // the mean down.
    if (d.busyMs.kind != os::Meter::Absent) {
      busySum += diskBusy_.rate(d.name, d.busyMs);
      ++busyDisks;
    }
  }
  s.DiskBusy = diskBusyPercent(reading_.diskIdlePercent, busySum, busyDisks);

  for (const os::DriveMeter& d : reading_.drives) {
    // A drive with neither meter gets no DriveRates entry at all.
    if (d.readBytes.kind == os::Meter::Absent && d.writeBytes.kind == os::Meter::Absent) continue;
    DriveRate& r = s.DriveRates[d.key];
    r.Read = driveRead_.rate(d.key, d.readBytes);
    r.Write = driveWrite_.rate(d.key, d.writeBytes);
  }

  for (const os::InterfaceMeter& n : reading_.interfaces) {
    if (n.loopback) continue;
    s.NetDown += netIn_.rate(n.name, n.receivedBytes);
    s.NetUp += netOut_.rate(n.name, n.sentBytes);
  }
  for (RateTracker* t : {&diskRead_, &diskWrite_, &diskBusy_, &driveRead_, &driveWrite_,
                         &netIn_, &netOut_})
    t->end();
  lastTime_ = now;

  if (auto t = hottestZone(reading_.tempsC, reading_.fallbackTempsC)) {
    s.Thermal.TempC = *t;
    s.Thermal.HasTemp = true;
  }

  // An unknown power state counts as mains power for isThrottling below, with BatteryPct at -1.
  os::PowerStatus power = counters_.powerStatus();
  if (power.known) {
    s.OnBattery = power.onBattery;
    s.BatteryPct = power.percent;
  } else {
    s.OnBattery = false;
    s.BatteryPct = -1;
  }
  s.Thermal.Throttling = isThrottling(reading_.perfLimitPercent, s.OnBattery);

  // When no space figure is returned, MainDiskUsed and MainDiskFree stay 0.
  if (auto space = counters_.diskSpace(counters_.systemRoot())) {
    s.MainDiskUsed = diskFill(*space);
    s.MainDiskFree = space->freeForUser;
  }

  return s;
}

SystemStats SystemMonitor::last() const {
  std::lock_guard lock(mu);
  return stats;
}

}  // namespace monitor
