#pragma once
#include "os/counters.h"
#include "util/clock.h"

namespace monitor {

// Time since the system started; 24 hours when the system can't say, so that nothing
// that waits for a fresh start mistakes an unknown uptime for one.
util::Millis uptime(os::Counters& counters);

}  // namespace monitor
