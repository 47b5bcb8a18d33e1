#pragma once
// A power setting with a mode, a request counter and a graphics preference table.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "os/power.h"

namespace fakes {

class FakePower : public os::Power {
 public:
  std::string mode = "balanced";
  std::optional<os::PowerChange> nextChange = os::PowerChange{
      "Power mode set to Best performance", "balanced-guid", "", 0};
  int requestsHeld = 0;
  int requestsMade = 0;
  bool refuseAwake = false;
  bool switchFails = false;  // the undo record is handed over, then the switch fails
  std::map<std::string, std::string> gpuPrefs;
  std::vector<std::string> calls;
  // Runs at the start of each change of the power mode (a test may hold the call there).
  std::function<void()> beforeBest;
  // Runs when the mode is switched, after the undo record was handed over.
  std::function<void()> atSwitch;

  std::optional<os::PowerChange> setBestPerformance(const os::RecordFirst& recordFirst) override {
    if (beforeBest) beforeBest();
    if (nextChange && recordFirst) recordFirst(*nextChange);
    calls.push_back("best");
    if (atSwitch) atSwitch();
    if (switchFails || !nextChange) return std::nullopt;
    mode = "best";
    return nextChange;
  }
  void restore(const os::PowerChange& c) override {
    calls.push_back("restore " + c.restoreMode + "|" + c.restorePlan);
    mode = "balanced";
  }
  void restoreAfterCrash(const std::string& m, const std::string& p) override {
    calls.push_back("crash " + m + "|" + p);
    mode = "balanced";
  }
  std::optional<uint64_t> keepAwake(const std::string& reason) override {
    calls.push_back("awake " + reason);
    if (refuseAwake) return std::nullopt;
    ++requestsHeld;
    return uint64_t(++requestsMade);
  }
  void allowSleep(uint64_t request) override {
    calls.push_back("sleep " + std::to_string(request));
    --requestsHeld;
  }
  bool preferHighPerformanceGPU(const std::string& path) override {
    if (path.empty()) return false;
    auto it = gpuPrefs.find(path);
    if (it != gpuPrefs.end() && it->second.find("GpuPreference=") != std::string::npos) return false;
    gpuPrefs[path] = "GpuPreference=2;";
    return true;
  }
};

}  // namespace fakes
