#pragma once
// Pieces the benchmarks of the App record share: a clock that only moves when slept on
// and a system whose own process id is given.
#include <cstdint>
#include <string>

#include "os/system.h"
#include "util/clock.h"

namespace bench_support {

// A clock that moves by what is slept; the benchmarks never wait.
class StepClock final : public util::Clock {
 public:
  util::WallTime now() const override { return util::fromUnixSeconds(1800000000) + elapsed_; }
  util::MonoTime monotonic() const override { return util::MonoTime{} + elapsed_; }
  util::LocalTime local(util::WallTime) const override { return {2027, 1, 15, 8, 0, 0, 5}; }
  void sleep(util::Millis d) override { elapsed_ += d; }

 private:
  util::Millis elapsed_{0};
};

class OwnSystem final : public os::System {
 public:
  explicit OwnSystem(uint32_t ownPid) : ownPid_(ownPid) {}
  bool isAdmin() override { return false; }
  std::string exePath() override { return {}; }
  int driveType(const std::string&) override { return os::DriveFixed; }
  std::string volumeLabel(const std::string&) override { return {}; }
  os::PowerStatus powerStatus() override { return {}; }
  uint32_t ownPid() override { return ownPid_; }

 private:
  uint32_t ownPid_;
};

}  // namespace bench_support
