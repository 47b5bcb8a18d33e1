#pragma once
// Graphics adapters and their use per process. The readings are raw: engine busy time
// (or the system's own percentages) and memory per process and adapter; the monitor
// turns them into utilisation and applies the aggregation rules.
#include <cstdint>
#include <string>
#include <vector>

namespace os {

// One adapter as the system lists it.
struct GpuAdapter {
  std::string name;
  uint32_t vendorId = 0;
  // The adapter's join key with the per-process readings (Windows: its LUID text,
  // Linux: its PCI address such as "0000:03:00.0").
  std::string luid;
  uint64_t dedicatedBytes = 0;
  uint64_t sharedBytes = 0;
  bool software = false;  // a software renderer, never listed
};

// One engine of one graphics client of a process.
struct GpuEngineReading {
  uint32_t pid = 0;
  std::string luid;
  std::string engType;
  // Names this engine of this client from one reading to the next.
  std::string id;
  // Either a running total of busy nanoseconds spread over `capacity` engines of the
  // type, or a utilisation percentage the system computed itself.
  bool cumulative = false;
  uint64_t busyNs = 0;
  uint32_t capacity = 1;
  double percent = 0;
};

struct GpuProcessMemory {
  uint32_t pid = 0;
  std::string luid;
  uint64_t dedicated = 0;  // bytes of the adapter's own memory
  uint64_t shared = 0;     // bytes of system memory used for graphics
};

struct GpuAdapterMemory {
  std::string luid;
  uint64_t dedicatedUsed = 0;
  uint64_t sharedUsed = 0;
};

struct GpuReading {
  bool countersExist = false;  // per-process engine figures can be read at all
  std::vector<GpuEngineReading> engines;
  std::vector<GpuProcessMemory> processMemory;
  std::vector<GpuAdapterMemory> adapterMemory;

  void clear() {
    countersExist = false;
    engines.clear();
    processMemory.clear();
    adapterMemory.clear();
  }
};

class Gpu {
 public:
  virtual ~Gpu() = default;
  // The adapters, in the system's order; empty when none can be found.
  virtual std::vector<GpuAdapter> adapters() = 0;
  // One reading of engine and memory use.
  virtual void read(GpuReading& out) = 0;
};

}  // namespace os
