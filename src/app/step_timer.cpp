/*
 * Stores each step's duration in milliseconds and warns about slow steps on standard error.
 */
#include "app/step_timer.h"

#include <cstdio>

namespace app {

void StepTimer::record(const std::string& name, std::chrono::steady_clock::duration took) {
  const double ms = std::chrono::duration<double, std::milli>(took).count();
  times_.push_back({name, ms});
  // insert(...).second is true only for a new name, so each slow step is reported once; exactly
  // kSlowStep is not slow.
  if (took > kSlowStep && reported_.insert(name).second)
    std::fprintf(stderr, "tick: the step \"%s\" took %.0f ms\n", name.c_str(), ms);
}

}  // namespace app
