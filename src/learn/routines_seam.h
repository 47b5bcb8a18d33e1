#pragma once
// Where per-application learning meets the weekly routines. The routines feature is not
// part of this build yet: until it arrives, no boost is recorded for a routine and no
// application is ever inside a routine's hour window, so Autopilot keeps its learned wait.
#include <string>

#include "util/clock.h"

namespace learn {

// Hands a starting boost to the routine learner. Does nothing until routines exist.
void routineRecordBoost(const util::Clock& clock, const std::string& key, const std::string& name);

// True when a boost routine for the application is on and now lies in its usual hour
// window. Always false until routines exist.
bool routineInWindow(const util::Clock& clock, const std::string& key);

}  // namespace learn
