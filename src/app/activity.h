#pragma once
// The activity log: what the program did, in short lines for the user, newest first. It is
// the program's only log and lives in memory.
#include <deque>
#include <string>

#include "util/clock.h"

namespace app {

struct Activity {
  util::WallTime Time;  // "time"
  std::string Icon;     // "icon": one lower-case word, e.g. "bolt", "leaf"
  std::string Text;     // "text"
};

inline constexpr size_t kActivityLines = 60;

// Puts a line in front and keeps the newest 60.
void addActivity(std::deque<Activity>& log, Activity line);

}  // namespace app
