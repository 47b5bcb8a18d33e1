#pragma once
// All time in the program's logic comes from a Clock, so that tests can run every
// timing rule with a manual clock instead of sleeping.
#include <chrono>
#include <cstdint>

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
// Seconds since 1970-01-01 UTC.
int64_t unixSeconds(WallTime t);
WallTime fromUnixSeconds(int64_t s);

}  // namespace util
