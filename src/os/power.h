#pragma once
// The machine's power settings while boosting: the best-performance power mode, a
// request that keeps the machine awake, and the graphics adapter a program starts on.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace os {

// One change to the power mode, with what is needed to undo it.
struct PowerChange {
  std::string message;  // for the log, e.g. "Power mode set to Best performance"
  // What to put back if the program dies before undoing it (kept in the settings):
  // the previous power mode and the previous power plan. Both stay empty for a change
  // that the system undoes by itself when the program ends.
  std::string restoreMode;
  std::string restorePlan;
  // The platform's own handle of the change (e.g. a hold cookie); 0 when none.
  uint64_t handle = 0;
};

// Keeps a change's undo record (restoreMode / restorePlan) where the next start finds it.
// Called before a change that the system does not undo by itself is made, so that a run
// that ends abruptly in between leaves nothing it cannot put back.
using RecordFirst = std::function<void(const PowerChange& planned)>;

class Power {
 public:
  virtual ~Power() = default;
  // Switches to best performance. None when nothing was changed (already there, or
  // the system offers no way); recordFirst (may be empty) gets the undo record first.
  virtual std::optional<PowerChange> setBestPerformance(const RecordFirst& recordFirst) = 0;
  // Undoes a change made by setBestPerformance.
  virtual void restore(const PowerChange& change) = 0;
  // At start-up: puts back a mode and plan recorded by a run that ended abruptly.
  virtual void restoreAfterCrash(const std::string& mode, const std::string& plan) = 0;
  // Asks the system to stay awake while boosting; none when it refused.
  virtual std::optional<uint64_t> keepAwake(const std::string& reason) = 0;
  virtual void allowSleep(uint64_t request) = 0;
  // Makes a program start on the high-performance graphics adapter from its next start.
  // False when the user already chose, it could not be written, or the system has no
  // such preference.
  virtual bool preferHighPerformanceGPU(const std::string& programPath) = 0;
};

}  // namespace os
