/*
 * Works out the clock's local time from UTC plus the zone's offset, adding an hour inside the
 * summer window, and moves the clock forward to a given local moment.
 */
#include "fakes/manual_clock.h"

namespace fakes {

namespace {

// 01:00 UTC on the last Sunday of the month, in Unix seconds.
int64_t lastSundayAtOne(int year, int month) {
  // The day before the first of the next month is this month's last day, and December wraps to
  // January of the next year; stepping back by its weekday number gives the last Sunday.
  const int64_t lastDay = util::dayNumber(month == 12 ? year + 1 : year, month % 12 + 1, 1) - 1;
  const int weekday = util::dateOf(lastDay).weekday;
  return (lastDay - weekday) * 86400 + 3600;
}

}  // namespace

int64_t ManualClock::offsetAt(util::WallTime t) const {
  Zone z;
  {
    std::lock_guard l(mu_);
    // The zone is copied under the lock, so the date arithmetic runs without holding it.
    z = zone_;
  }
  const int64_t s = util::unixSeconds(t);
  if (!z.summer) return z.offsetSeconds;
  // Floor division puts times before 1970 on the earlier day: s = -1 gives day -1, not 0.
  const int year = util::dateOf(s >= 0 ? s / 86400 : (s - 86399) / 86400).year;
  const bool inSummer = s >= lastSundayAtOne(year, 3) && s < lastSundayAtOne(year, 10);
  return z.offsetSeconds + (inSummer ? 3600 : 0);
}

util::LocalTime ManualClock::local(util::WallTime t) const {
  const int64_t s = util::unixSeconds(t) + offsetAt(t);
  const int64_t day = s >= 0 ? s / 86400 : (s - 86399) / 86400;
  const int64_t rest = s - day * 86400;
  util::LocalTime lt = util::dateOf(day);
  lt.hour = int(rest / 3600);
  lt.minute = int(rest / 60 % 60);
  lt.second = int(rest % 60);
  return lt;
}

void ManualClock::advanceToLocal(int year, int month, int day, int hour, int minute, int second) {
  const util::WallTime target =
      wallAt(year, month, day, hour) + std::chrono::seconds(minute * 60 + second);
  const util::WallTime from = now();
  if (target > from) advance(std::chrono::duration_cast<util::Millis>(target - from));
}

}  // namespace fakes
