#pragma once
// The "learned" rows of the Boost tab: what Autopilot knows about the applications it
// boosted most, in one sentence each.
#include "util/json.h"

namespace learn {

inline constexpr size_t kSummaryRows = 8;

// Up to 8 objects with "key", "name", "boosts", "minutes", "prefs" and "text", most
// boosted first.
util::json learnedSummary();

// "1 PM", "12 AM": an hour of the day on the 12-hour clock.
std::string hourText(int hour);

}  // namespace learn
