/*
 * Tracks running totals per name between rounds. Callers bracket each round with begin and end and
 * call rate once per name in between.
 */
#include "monitor/rate_tracker.h"

#include <algorithm>

namespace monitor {

void RateTracker::begin(double elapsedSeconds) {
  seconds_ = elapsedSeconds;
  for (Entry& e : entries_) e.seen = false;
}

double RateTracker::rate(std::string_view name, const os::Meter& m) {
  if (m.kind == os::Meter::Absent) return 0;
  if (m.kind == os::Meter::PerSecond) return m.rate > 0 ? m.rate : 0;
  for (Entry& e : entries_) {
    if (e.name != name) continue;
    double r = 0;
    // A second reading of the same name in one round gives 0 but still updates the stored total.
    if (!e.seen && seconds_ > 0 && m.total >= e.total) r = double(m.total - e.total) / seconds_;
    e.total = m.total;
    e.seen = true;
    return r;
  }
  // A new name is stored with its total and gives 0 this round.
  entries_.push_back(Entry{std::string(name), m.total, true});
  return 0;
}

void RateTracker::end() {
  // Names not read since begin are dropped here.
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [](const Entry& e) { return !e.seen; }),
                 entries_.end());
}

}  // namespace monitor
