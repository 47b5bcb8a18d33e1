#pragma once
// What the page and the tray show, copied from the App record at the end of each tick and
// after each action that changes it. It never changes once published, so readers hold it
// without the App lock while the tick or an action goes on.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/activity.h"
#include "app/step_timer.h"
#include "boost/app_group.h"
#include "boost/now_items.h"
#include "boost/warnings.h"
#include "monitor/system_stats.h"
#include "util/clock.h"

namespace app {

struct StateSnapshot {
  int64_t ticks = 0;
  monitor::SystemStats stats;
  std::vector<boosting::AppGroup> groups;  // busiest first, as the tick found them
  std::optional<boosting::AppGroup> target;
  bool targetManual = false;
  std::string runsOn;  // what the target works on, in words
  std::string workloadChoice;
  bool boostActive = false;
  bool boostStarting = false;  // a start waits on the system; not active yet
  bool boostAuto = false;
  bool heatPaused = false;
  std::string boostKey, boostName;
  util::MonoTime boostStart{};
  std::optional<boosting::Warning> warning;
  std::string bottleneck;
  std::deque<Activity> activity;  // newest first
  boosting::NowFacts now;         // what the boost does right now
  std::vector<StepTime> steps;    // the last tick's step durations
  std::string modelAction;        // the last thing Autopilot did to Ollama
};

}  // namespace app
