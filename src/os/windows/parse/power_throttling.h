#pragma once
// Efficiency mode as Windows' process power-throttling record describes it.
#include <cstdint>

#include "os/process_control.h"

namespace os::win {

// PROCESS_POWER_THROTTLING_STATE: Version 1, then which throttling the process decides
// itself (ControlMask) and whether it is on (StateMask). 1 = execution speed (EcoQoS).
struct PowerThrottlingState {
  uint32_t Version = 1;
  uint32_t ControlMask = 0;
  uint32_t StateMask = 0;
};
static_assert(sizeof(PowerThrottlingState) == 12);

// On: forced on; off: forced off; default: Windows decides again.
constexpr PowerThrottlingState throttlingFor(Efficiency e) {
  switch (e) {
    case Efficiency::On: return {1, 1, 1};
    case Efficiency::Off: return {1, 1, 0};
    default: return {1, 0, 0};
  }
}

}  // namespace os::win
