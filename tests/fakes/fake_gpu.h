#pragma once
// Graphics adapters and readings set by the test.
#include "os/gpu.h"

namespace fakes {

class FakeGpu final : public os::Gpu {
 public:
  std::vector<os::GpuAdapter> list;
  os::GpuReading next;
  int reads = 0;

  std::vector<os::GpuAdapter> adapters() override { return list; }
  void read(os::GpuReading& out) override {
    ++reads;
    out = next;
  }

  // An engine of the system's own percentage (as Windows reports it).
  static os::GpuEngineReading percent(uint32_t pid, std::string luid, std::string eng, double pct) {
    os::GpuEngineReading e;
    e.pid = pid;
    e.luid = std::move(luid);
    e.engType = std::move(eng);
    e.id = std::to_string(pid) + "|" + e.luid + "|" + e.engType;
    e.percent = pct;
    return e;
  }
  // An engine with a running total of busy nanoseconds (as Linux reports it).
  static os::GpuEngineReading busy(uint32_t pid, std::string luid, std::string eng,
                                   std::string id, uint64_t ns, uint32_t capacity = 1) {
    os::GpuEngineReading e;
    e.pid = pid;
    e.luid = std::move(luid);
    e.engType = std::move(eng);
    e.id = std::move(id);
    e.cumulative = true;
    e.busyNs = ns;
    e.capacity = capacity;
    return e;
  }
};

}  // namespace fakes
