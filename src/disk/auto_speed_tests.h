#pragma once
// The once-per-start test of every fixed drive never measured, run when the PC is calm.
#include <functional>
#include <string>

#include "disk/drive.h"
#include "disk/speed_tester.h"
#include "os/drives.h"
#include "util/clock.h"
#include "util/tasks.h"

namespace disk {

inline constexpr util::Millis kAutoTestDelay{90000};  // after the start
inline constexpr util::Millis kAutoTestRecheck{60000};  // between two busy checks
inline constexpr int kAutoTestChecks = 30;

struct AutoTestPeers {
  // Boost is active, or the processor or the disks are busy above 40 %.
  std::function<bool()> busy;
  // Whether a result is stored under the key (read under the settings lock).
  std::function<bool(const std::string& key)> measured;
};

// Waits on the clock, checks for a calm PC and queues the fixed drives that have no
// result; returns early when a stop is asked for. The letters queued.
std::vector<std::string> autoSpeedTests(SpeedTester& tester, os::Drives& drives,
                                        util::Clock& clock, const AutoTestPeers& peers,
                                        const util::StopToken& stop);

}  // namespace disk
