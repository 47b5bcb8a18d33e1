#pragma once
// How long a target must work hard, without a break, before Autopilot boosts it: sooner
// for an application the user keeps boosting, later for one whose boosts they keep stopping.
#include <chrono>
#include <string>

#include "settings/settings.h"
#include "util/clock.h"

namespace learn {

inline constexpr util::Millis kWaitDefault{5000};
inline constexpr util::Millis kWaitOftenSkipped{20000};
inline constexpr util::Millis kWaitOftenBoosted{2000};
inline constexpr util::Millis kWaitInRoutine{500};

// The wait from what is learned alone (none learned: the default).
util::Millis learnedWait(const app::Learned* learned);

// The wait given what is learned and whether a boost routine's hour window is open.
util::Millis requiredWait(const app::Learned* learned, bool inRoutineWindow);

// The wait Autopilot uses now: inside a boost routine's hour window it is the shortest.
util::Millis boostWait(const util::Clock& clock, const std::string& key);

}  // namespace learn
