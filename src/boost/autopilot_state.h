#pragma once
// What Autopilot and the user's boost remember between ticks: the target, the timers
// around it and the running boost. The App record holds it; the rules in this folder read
// and change it under the App lock.
#include <optional>
#include <string>

#include "boost/app_group.h"
#include "util/clock.h"

namespace boosting {

// A moment on the monotonic clock, or none ("zero": not counting).
using Moment = std::optional<util::MonoTime>;

// Timing rules of Autopilot and the target choice.
inline constexpr util::Millis kTargetGrace{3000};    // a vanished target is kept this long
inline constexpr util::Millis kUserStopHold{60000};  // no automatic boost after the user's stop
inline constexpr util::Millis kIdleOff{120000};      // idle time that ends a boost
inline constexpr util::Millis kHeatPause{10000};     // time at the heat limit that pauses
inline constexpr double kCoolDownC = 8;              // below the limit before Boost may return
inline constexpr util::Millis kHoldBackEvery{3000};  // between two hold-back passes

struct AutopilotState {
  std::optional<AppGroup> target;        // what Boost is aimed at (a private copy)
  bool targetManual = false;             // the user chose it
  Moment targetGoneAt;                   // when the target went missing
  std::string workloadChoice = "auto";   // "auto", "cpu", "gpu" or "both"
  std::string workload = "unknown";      // "unknown", "cpu", "gpu" or "both": as measured
  std::string lastTargetKey;             // the target key of the previous tick

  Moment busySince;  // since when the target works hard without a boost; may lie ahead
  Moment idleSince;  // since when the boosted target rests
  bool boostActive = false;
  // A boost is being started or ended: its system calls run without the App lock, and
  // neither Autopilot nor the user starts or ends another until it is recorded.
  bool boostChanging = false;
  bool endAfterStart = false;  // an end was asked for while the boost was being started
  bool boostAuto = false;  // the running (or last) boost was started by Autopilot
  std::string boostKey, boostName;
  bool endByUser = false;
  util::MonoTime boostStart{};
  Moment lastHold;  // the last hold-back pass
  bool heatPaused = false;
  Moment hotSince;  // since when the machine is at or above the heat limit
};

}  // namespace boosting
