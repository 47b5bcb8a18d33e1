#include "app/absent_facilities.h"

namespace app {

namespace {

class NoCounters final : public os::Counters {
 public:
  // Clears the reading, so a caller reusing one buffer sees no values from an earlier read.
  void read(os::CounterReading& out) override { out.clear(); }
  os::PowerStatus powerStatus() override { return {}; }
  std::optional<os::DiskSpace> diskSpace(const std::string&) override { return std::nullopt; }
  std::string systemDrive() override { return {}; }
  std::string systemRoot() override { return {}; }
  os::HardwareFacts hardwareFacts() override { return {}; }
  std::optional<util::Millis> uptime() override { return std::nullopt; }
};

class NoProcesses final : public os::Processes {
 public:
  bool readProcesses(std::vector<os::procRaw>& out) override {
    out.clear();
    // Returns false with an empty list, so a caller that checks the result sees that no process
    // list was read.
    return false;
  }
  std::string processPath(uint32_t, int64_t) override { return {}; }
  std::string versionString(const std::string&, const std::string&) override { return {}; }
  std::optional<std::string> iconPNG(const std::string&) override { return std::nullopt; }
  bool namesHaveExtensions() const override { return false; }
};

class NoGpu final : public os::Gpu {
 public:
  std::vector<os::GpuAdapter> adapters() override { return {}; }
  void read(os::GpuReading& out) override { out.clear(); }
};

// Reads no priority, so the Booster records and changes nothing.
class NoProcessControl final : public os::ProcessControl {
 public:
  std::optional<uint32_t> getPriority(uint32_t, int64_t) override { return std::nullopt; }
  // A refused set; raiseRefusedText gives the reason a caller can show.
  bool setPriority(uint32_t, uint32_t, os::Efficiency, int64_t) override { return false; }
  bool isRaised(uint32_t) override { return false; }
  std::string raiseRefusedText() override { return "this system offers no priorities"; }
  int restoreAfterCrash() override { return 0; }
  uint32_t desktopSession() override { return 0; }
  uint32_t foregroundPID() override { return 0; }
};

class NoPower final : public os::Power {
 public:
  std::optional<os::PowerChange> setBestPerformance(const os::RecordFirst&) override {
    // No change is made, so there is no record and nothing to restore.
    return std::nullopt;
  }
  void restore(const os::PowerChange&) override {}
  void restoreAfterCrash(const std::string&, const std::string&) override {}
  // No keep-awake is taken, so allowSleep has nothing to release.
  std::optional<uint64_t> keepAwake(const std::string&) override { return std::nullopt; }
  void allowSleep(uint64_t) override {}
  bool preferHighPerformanceGPU(const std::string&) override { return false; }
};

// The platform's facility, or a stand-in kept in own.
template <class T, class Absent>
T* pick(const std::unique_ptr<T>& real, std::unique_ptr<T>& own) {
  if (real) return real.get();
  own = std::make_unique<Absent>();
  return own.get();
}

}  // namespace

AbsentFacilities::AbsentFacilities(os::Platform& p)
    : counters_(pick<os::Counters, NoCounters>(p.counters, ownCounters_)),
      processes_(pick<os::Processes, NoProcesses>(p.processes, ownProcesses_)),
      gpu_(pick<os::Gpu, NoGpu>(p.gpu, ownGpu_)),
      control_(pick<os::ProcessControl, NoProcessControl>(p.processControl, ownControl_)),
      power_(pick<os::Power, NoPower>(p.power, ownPower_)),
      realControl_(p.processControl != nullptr),
      realPower_(p.power != nullptr) {}

}  // namespace app
