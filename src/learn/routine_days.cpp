/*
 * Calendar arithmetic behind routines: how many local days the store has learned, which dates to
 * keep, the last seven dates, the hour a habit clusters around and whether now lies in a window
 * around that hour. usualHour walks a store's dates against the seven texts lastWeekDays builds,
 * relying on date texts sorting in date order.
 */
#include "learn/routines.h"

#include <algorithm>
#include <cstdlib>

namespace learn {

namespace {

// Dates more than this many days before today are dropped; today minus 28 itself stays, so a key
// keeps up to 29 dates.
constexpr int64_t kKeptDays = 28;

int64_t today(const util::Clock& clock) { return util::dayNumber(clock.localNow()); }

}  // namespace

int daysLearned(const RoutineStore& store, const util::Clock& clock) {
  const util::WallTime now = clock.now();
  const util::WallTime started = std::min(util::fromUnixSeconds(store.Started), now);
  // Calendar dates, not hours ÷ 24: a day the clocks went forward is still a whole day.
  return int(util::dayNumber(clock.local(now)) - util::dayNumber(clock.local(started)));
}

bool ready(const RoutineStore& store, const util::Clock& clock) {
  return daysLearned(store, clock) >= 7;
}

bool isOn(const RoutineStore& store, const std::string& id) {
  if (!store.Decisions) return false;
  auto it = store.Decisions->find(id);
  return it != store.Decisions->end() && it->second;
}

void pruneDays(std::map<std::string, DateValues>& days, const util::Clock& clock) {
  const int64_t oldest = today(clock) - kKeptDays;
  for (auto key = days.begin(); key != days.end();) {
    DateValues& dates = key->second;
    for (auto d = dates.begin(); d != dates.end();) {
      const std::optional<int64_t> n = util::parseDate(d->first);
      // Keys that fail to parse as dates are erased too; erase returns the next iterator, so the
      // walk stays valid.
      d = (!n || *n < oldest) ? dates.erase(d) : std::next(d);
    }
    key = dates.empty() ? days.erase(key) : std::next(key);
  }
}

std::array<std::string, 7> lastWeekDays(const util::Clock& clock) {
  const int64_t t = today(clock);
  std::array<std::string, 7> out;
  for (int i = 0; i < 7; ++i) out[size_t(i)] = util::dateText(t - 6 + i);
  return out;
}

std::optional<int> usualHour(const DateValues& days, const std::array<std::string, 7>& lastWeek) {
  std::array<int, 7> hours{};
  size_t n = 0;
  // Dates sort as text: one search finds the week's first, then both lists run side by side.
  size_t k = 0;
  for (auto it = days.lower_bound(lastWeek[0]); it != days.end() && k < lastWeek.size(); ++it) {
    while (k < lastWeek.size() && lastWeek[k] < it->first) ++k;
    if (k == lastWeek.size()) break;
    if (lastWeek[k] != it->first) continue;
    // n never passes seven: each match advances k, and k stops at the week's seven dates.
    if (it->second >= 0 && it->second <= 23) hours[n++] = it->second;
    ++k;
  }
  if (n < 4) return std::nullopt;
  // At most seven: an insertion sort, without the heap.
  for (size_t i = 1; i < n; ++i)
    for (size_t j = i; j > 0 && hours[j - 1] > hours[j]; --j) std::swap(hours[j - 1], hours[j]);
  // Example: hours 8, 9, 9, 10, 20 give median 9 with four near it (8, 9, 9, 10), so 9; with 9, 9,
  // 10, 14, 22 only three are near 10 and nothing is returned.
  const int median = hours[n / 2];
  const auto near = std::count_if(hours.begin(), hours.begin() + long(n),
                                  [median](int h) { return std::abs(h - median) <= 1; });
  if (near < 4) return std::nullopt;
  return median;
}

bool inHourWindow(const util::Clock& clock, int hour, std::chrono::seconds before,
                  std::chrono::seconds after) {
  const util::WallTime now = clock.now();
  const util::LocalTime t = clock.local(now);
  // Example: hour 9 with one minute before and ten after admits 8:59 up to, but not including,
  // 9:10 today.
  const util::WallTime at = clock.wallAt(t.year, t.month, t.day, hour);
  return now >= at - before && now < at + after;
}

}  // namespace learn
