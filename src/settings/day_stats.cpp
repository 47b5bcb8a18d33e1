/*
 * Replaces the stored day's figures with fresh ones whenever the clock's local date differs.
 */
#include "settings/day_stats.h"

namespace app {

void rollDay(Settings& s, const util::Clock& clock) {
  std::string today = util::dateText(clock.localNow());
  if (s.Stats.Day == today) return;
  s.Stats = DayStats{};
  s.Stats.Day = today;
}

}  // namespace app
