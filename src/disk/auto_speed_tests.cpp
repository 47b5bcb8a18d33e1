#include "disk/auto_speed_tests.h"

#include "disk/list_drives.h"

namespace disk {

namespace {

// Sleeps on the clock a second at a time, so that a quit is seen soon; false when a stop
// was asked for.
bool wait(util::Clock& clock, util::Millis d, const util::StopToken& stop) {
  const util::Millis step{1000};
  while (d.count() > 0) {
    if (stop.stopRequested()) return false;
    const util::Millis now = std::min(d, step);
    clock.sleep(now);
    d -= now;
  }
  return !stop.stopRequested();
}

}  // namespace

std::vector<std::string> autoSpeedTests(SpeedTester& tester, os::Drives& drives,
                                        util::Clock& clock, const AutoTestPeers& peers,
                                        const util::StopToken& stop) {
  if (!wait(clock, kAutoTestDelay, stop)) return {};
  bool calm = false;
  for (int check = 0; check < kAutoTestChecks && !calm; ++check) {
    if (check > 0 && !wait(clock, kAutoTestRecheck, stop)) return {};
    calm = !peers.busy || !peers.busy();
  }
  if (!calm) return {};
  std::vector<std::string> letters;
  for (const Drive& d : listDrives(drives)) {
    if (d.Type != "Fixed") continue;
    if (peers.measured && peers.measured(d.resultKey())) continue;
    letters.push_back(d.Letter);
  }
  if (!letters.empty()) tester.enqueue(letters);
  return letters;
}

}  // namespace disk
