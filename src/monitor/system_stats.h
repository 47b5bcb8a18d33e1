#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "monitor/drive_rate.h"
#include "monitor/gpu_sample.h"
#include "monitor/thermal.h"
#include "os/counters.h"

namespace monitor {

using memoryStatusEx = os::memoryStatusEx;

// One sample of the whole machine.
struct SystemStats {
  double CPU = 0;  // percent of all logical processors, 0–100
  memoryStatusEx Memory;
  double DiskRead = 0;   // bytes per second, all physical disks
  double DiskWrite = 0;
  double DiskBusy = 0;   // percent 0–100
  std::map<std::string, DriveRate> DriveRates;  // "C:" on Windows, mount points on Linux
  double NetDown = 0;    // bytes per second, all interfaces but loopback
  double NetUp = 0;
  monitor::Thermal Thermal;
  gpuSample GPU;
  double MainDiskUsed = 0;   // fraction 0–1 of the system drive in use
  uint64_t MainDiskFree = 0; // bytes free on it for the current user
  bool OnBattery = false;
  int BatteryPct = -1;       // 255 when the system does not know, -1 when it can't be asked

  uint64_t MemoryUsed() const { return Memory.TotalPhys - Memory.AvailPhys; }
};

}  // namespace monitor
