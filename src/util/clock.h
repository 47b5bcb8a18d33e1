#pragma once
// All time in the program's logic comes from a Clock, so that tests can run every
// timing rule with a manual clock instead of sleeping.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace util {

using WallTime = std::chrono::system_clock::time_point;
using MonoTime = std::chrono::steady_clock::time_point;
using Millis = std::chrono::milliseconds;

// A broken-down local date and time.
struct LocalTime {
  int year = 1970, month = 1, day = 1;  // month 1..12
  int hour = 0, minute = 0, second = 0;
  int weekday = 4;  // 0 = Sunday
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual WallTime now() const = 0;
  virtual MonoTime monotonic() const = 0;
  virtual LocalTime local(WallTime t) const = 0;
  virtual void sleep(Millis d) = 0;

  LocalTime localNow() const { return local(now()); }

  // The first moment the local clock reads that date at hour:00 or later. An hour the
  // clock skips when it goes forward gives the moment it jumps; an hour it shows twice
  // when it goes back gives the first of the two. Found through local() alone, so it
  // holds for every zone a clock knows.
  WallTime wallAt(int year, int month, int day, int hour) const;
};

// The real clock of the machine.
class SystemClock final : public Clock {
 public:
  WallTime now() const override;
  MonoTime monotonic() const override;
  LocalTime local(WallTime t) const override;
  void sleep(Millis d) override;
};

// The process-wide real clock.
Clock& systemClock();

// "2026-12-16": the local date as year-month-day.
std::string dateText(const LocalTime& t);
// The same for a day number (below).
std::string dateText(int64_t dayNumber);

// Calendar dates as day numbers (days since 1970-01-01), so that the difference of two
// dates is a plain subtraction whatever the clocks did in between.
int64_t dayNumber(int year, int month, int day);
inline int64_t dayNumber(const LocalTime& t) { return dayNumber(t.year, t.month, t.day); }
// The date of a day number; the time of day is midnight.
LocalTime dateOf(int64_t dayNumber);
// A date written exactly as "YYYY-MM-DD" that exists in the calendar; none otherwise.
std::optional<int64_t> parseDate(std::string_view text);
// Seconds since 1970-01-01 UTC.
int64_t unixSeconds(WallTime t);
WallTime fromUnixSeconds(int64_t s);

}  // namespace util
