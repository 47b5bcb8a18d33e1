#pragma once
// Linux: best performance through power-profiles-daemon (a profile hold, or switching
// the active profile where holds are missing), keeping awake through a logind sleep
// inhibitor. No graphics preference exists here.
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "os/power.h"

struct sd_bus;

namespace os::lnx {

struct PowerOptions {
  // The system bus's address; empty = the system bus (DBUS_SYSTEM_BUS_ADDRESS honoured).
  std::string systemBus;
  // Limit of connecting and of each call.
  uint64_t callTimeoutUsec = 3'000'000;
};

class LinuxPower final : public Power {
 public:
  explicit LinuxPower(PowerOptions options = {});
  // Closing the connection ends a hold, and closing an inhibitor's descriptor releases it.
  ~LinuxPower() override;
  LinuxPower(const LinuxPower&) = delete;
  LinuxPower& operator=(const LinuxPower&) = delete;

  // A hold: message, handle = the cookie, nothing to restore after a crash (the hold
  // ends with the connection). Switching the active profile instead: restoreMode = the
  // profile before. None when already in "performance", when the machine offers no
  // such profile, or without the service.
  std::optional<PowerChange> setBestPerformance(const RecordFirst& recordFirst) override;
  void restore(const PowerChange& change) override;
  // mode: a profile name recorded when the active profile was switched; set again
  // when the machine offers it and still runs "performance". The plan is Windows' own.
  void restoreAfterCrash(const std::string& mode, const std::string& plan) override;
  // The request is the inhibitor's file descriptor.
  std::optional<uint64_t> keepAwake(const std::string& reason) override;
  void allowSleep(uint64_t request) override;
  bool preferHighPerformanceGPU(const std::string& programPath) override;

 private:
  // The connection, opened on first use and kept: a profile hold belongs to the
  // connection that asked for it. Called with mu_ held.
  sd_bus* bus();
  void switchBack(const std::string& profile);

  PowerOptions options_;
  std::mutex mu_;  // sd-bus connections are not thread-safe
  sd_bus* bus_ = nullptr;
  std::set<int> inhibitors_;
};

}  // namespace os::lnx
