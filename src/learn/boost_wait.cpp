/*
 * Picks Autopilot's wait before a boost from the learned boost and skip counts; an open routine
 * window overrides both.
 */
#include "learn/boost_wait.h"

#include "learn/learned.h"
#include "learn/routines.h"

namespace learn {

util::Millis learnedWait(const app::Learned* l) {
  if (l == nullptr) return kWaitDefault;
  // The skip rule is checked first: 3 skips with 5 boosts (5 < 6) give the long wait.
  if (l->Skipped >= 2 && l->Boosts < 2 * l->Skipped) return kWaitOftenSkipped;
  if (l->Boosts >= 3 && l->Boosts >= 3 * l->Skipped) return kWaitOftenBoosted;
  return kWaitDefault;
}

util::Millis requiredWait(const app::Learned* learned, bool inRoutineWindow) {
  return inRoutineWindow ? kWaitInRoutine : learnedWait(learned);
}

util::Millis boostWait(const util::Clock& clock, const std::string& key) {
  auto learned = learnedFor(key);
  return requiredWait(learned ? &*learned : nullptr, routineInWindow(clock, key));
}

}  // namespace learn
