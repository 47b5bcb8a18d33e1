/*
 * Turns cumulative idle and total processor times into a load percentage by differencing each
 * reading against the one kept from the previous call.
 */
#include "monitor/cpu_load.h"

#include <algorithm>

namespace monitor {

double CpuLoad::next(const os::CpuTimes& t) {
  if (!t.ok) return 0;
  double load = 0;
  if (hasLast_) {
    double total = double(t.total) - double(lastTotal_);
    double idle = double(t.idle) - double(lastIdle_);
    // If total grew by 1000 and idle by 250, the load is 75 %.
    if (total > 0) load = (total - idle) / total * 100.0;
  }
  lastIdle_ = t.idle;
  lastTotal_ = t.total;
  hasLast_ = true;
  return std::clamp(load, 0.0, 100.0);
}

}  // namespace monitor
