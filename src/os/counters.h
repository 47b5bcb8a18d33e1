#pragma once
// System-wide readings of the machine: processor times, memory, disks, network,
// temperatures, the processor's performance limit, power and disk space. The readings
// are raw; every rule that turns them into figures (rates, load, windows, caps) lives in
// the monitor so that both platforms share it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/system.h"
#include "util/clock.h"

namespace os {

// Processor time of the whole machine since an arbitrary origin, in one unit of the
// platform's choosing (only ratios of differences are used).
struct CpuTimes {
  bool ok = false;
  uint64_t idle = 0;   // time nothing ran (Linux: idle + iowait)
  uint64_t total = 0;  // all time counted, idle included
};

// The system's memory status, in the order and widths Windows gives it.
struct memoryStatusEx {
  uint32_t Length = 64;
  uint32_t MemoryLoad = 0;  // percent
  uint64_t TotalPhys = 0;
  uint64_t AvailPhys = 0;
  uint64_t TotalPageFile = 0;
  uint64_t AvailPageFile = 0;
  uint64_t TotalVirtual = 0;
  uint64_t AvailVirtual = 0;
  uint64_t AvailExtendedVirtual = 0;
};

// One throughput figure as the system offers it. Linux keeps running totals, which the
// monitor turns into per-second rates between two readings; Windows' counters are rates
// already.
struct Meter {
  enum Kind : uint8_t { Absent, Total, PerSecond };
  Kind kind = Absent;
  uint64_t total = 0;  // Total: the running count
  double rate = 0;     // PerSecond: the system's own rate

  static Meter counting(uint64_t n) { Meter m; m.kind = Total; m.total = n; return m; }
  static Meter perSecond(double r) { Meter m; m.kind = PerSecond; m.rate = r; return m; }
};

// One physical disk (Windows: the "_Total" of all of them).
struct DiskMeter {
  std::string name;
  Meter readBytes;
  Meter writeBytes;
  Meter busyMs;  // milliseconds in which the disk had work
};

// One drive, keyed as the program shows it: "C:" on Windows, a mount point on Linux.
struct DriveMeter {
  std::string key;
  Meter readBytes;
  Meter writeBytes;
};

struct InterfaceMeter {
  std::string name;
  bool loopback = false;
  Meter receivedBytes;
  Meter sentBytes;
};

// Everything read once per sample.
struct CounterReading {
  CpuTimes cpu;
  bool memoryOk = false;
  memoryStatusEx memory;
  std::vector<DiskMeter> disks;
  // Windows' "% Idle Time" of all disks together; when present it gives the disks' busy
  // figure instead of the disks' busy milliseconds.
  std::optional<double> diskIdlePercent;
  std::vector<DriveMeter> drives;
  std::vector<InterfaceMeter> interfaces;
  // Temperatures in degrees Celsius; the fallback list is used only when no entry of the
  // first one is plausible.
  std::vector<double> tempsC;
  std::vector<double> fallbackTempsC;
  // How far the processor may run, as a percent of its rated performance (100 = no limit).
  std::optional<double> perfLimitPercent;

  // Empties every figure while keeping the lists' storage, so that a reading can be reused.
  void clear() {
    cpu = {};
    memoryOk = false;
    memory = {};
    disks.clear();
    diskIdlePercent.reset();
    drives.clear();
    interfaces.clear();
    tempsC.clear();
    fallbackTempsC.clear();
    perfLimitPercent.reset();
  }
};

struct DiskSpace {
  uint64_t freeForUser = 0;
  uint64_t total = 0;
  // Free space kept back for the administrator (Linux's reserved blocks): neither in use
  // nor available to the user.
  uint64_t reservedFree = 0;
};

// Facts about the machine read once at start; the monitor applies its rules to them.
struct HardwareFacts {
  std::string cpuName;             // raw, white space as the system has it
  std::string buildText;           // raw Windows build number text; empty elsewhere
  int logicalCores = 0;            // the machine's online processors
  std::optional<int> physicalCores;
};

class Counters {
 public:
  virtual ~Counters() = default;
  // Fills one reading; figures the system cannot give stay absent or empty.
  virtual void read(CounterReading& out) = 0;
  virtual PowerStatus powerStatus() = 0;
  // Space on the volume holding root; none when it can't be asked.
  virtual std::optional<DiskSpace> diskSpace(const std::string& root) = 0;
  // The system drive as the program names it ("C:", "/") and the root to ask about it.
  virtual std::string systemDrive() = 0;
  virtual std::string systemRoot() = 0;
  virtual HardwareFacts hardwareFacts() = 0;
  // Time since the system started; none when the system can't say.
  virtual std::optional<util::Millis> uptime() = 0;
};

}  // namespace os
