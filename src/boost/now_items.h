#pragma once
// The Boost tab's list of what is happening right now: while boosting, each thing the
// boost does; otherwise why nothing is boosted. Then what limits the machine, if anything.
#include <optional>
#include <string>
#include <vector>

#include "boost/autopilot_state.h"
#include "boost/booster.h"
#include "boost/name_tables.h"
#include "boost/status_items.h"
#include "os/basics.h"

namespace boosting {

// Everything the list is made from, gathered under the App and Booster locks.
struct NowFacts {
  bool boosting = false;  // a boost runs and there is a target
  std::string targetName;
  bool targetRaised = false;  // the system let the boost raise the target's priority
  std::string raiseRefused;   // why not, when it did not
  std::vector<std::string> heldBack;  // distinct names of held-back processes
  std::vector<std::string> helpers;   // distinct display names of calmed helpers
  bool powerChanged = false;          // the power mode (or plan) is changed
  bool keepingAwake = false;
  bool autoOff = false;
  std::optional<double> idleSeconds;  // how long the target has rested, while counting
  bool heatPaused = false;
  bool autopilot = false;
  std::string bottleneck;
};

// Names listed in a line before " and N more".
inline constexpr size_t kNowNames = 3;
// Idle time that ends a boost, in seconds.
inline constexpr int kIdleOffSeconds = 120;

std::vector<NowItem> nowItemsFrom(const NowFacts& f, const os::Terms& terms);
// The facts of the running boost (read under the Booster's lock) and of Autopilot. While
// the Booster's lock is busy (a call to the system under way) the Booster's part is taken
// from previous, when given, rather than waited for.
NowFacts nowFacts(const AutopilotState& st, Booster& booster, const NameTables& names,
                  util::MonoTime now, const std::string& bottleneck,
                  const NowFacts* previous = nullptr);

// The line for a bottleneck; none for "" or an unknown word.
std::optional<NowItem> bottleneckItem(const std::string& bottleneck, const os::Terms& terms);

}  // namespace boosting
