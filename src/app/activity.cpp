/*
 * Keeps the activity log newest first, dropping lines past the cap.
 */
#include "app/activity.h"

namespace app {

void addActivity(std::deque<Activity>& log, Activity line) {
  log.push_front(std::move(line));
  while (log.size() > kActivityLines) log.pop_back();
}

}  // namespace app
