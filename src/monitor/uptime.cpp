/*
 * Reads the system uptime, falling back to 24 hours when the counters give none.
 */
#include "monitor/uptime.h"

namespace monitor {

util::Millis uptime(os::Counters& counters) {
  if (auto u = counters.uptime()) return *u;
  return std::chrono::hours(24);
}

}  // namespace monitor
