#pragma once
// A clock that moves only when told: sleep advances it instantly. Its local time is UTC
// unless a zone is set; the zone may move its clocks by an hour for the summer.
#include <cstdint>
#include <mutex>

#include "util/clock.h"

namespace fakes {

// A time zone: a fixed offset east of UTC and, when summer is on, one hour more from
// 01:00 UTC on the last Sunday of March to 01:00 UTC on the last Sunday of October (the
// rule of the European Union).
struct Zone {
  int64_t offsetSeconds = 0;
  bool summer = false;

  static Zone utc() { return {}; }
  static Zone centralEurope() { return {3600, true}; }
};

class ManualClock final : public util::Clock {
 public:
  explicit ManualClock(util::WallTime start = util::fromUnixSeconds(1800000000))
      : wall_(start) {}

  util::WallTime now() const override { std::lock_guard l(mu_); return wall_; }
  util::MonoTime monotonic() const override { std::lock_guard l(mu_); return mono_; }
  util::LocalTime local(util::WallTime t) const override;
  void sleep(util::Millis d) override { advance(d); ++sleeps_; }

  void advance(util::Millis d) {
    std::lock_guard l(mu_);
    wall_ += d;
    mono_ += d;
  }
  // Moves the wall clock alone (a clock set by hand or by the network); monotonic time
  // stays.
  void setWall(util::WallTime t) { std::lock_guard l(mu_); wall_ = t; }
  void setZone(Zone z) { std::lock_guard l(mu_); zone_ = z; }
  // Moves both clocks forward to the first moment the local clock reads the given date
  // and time (which must lie ahead).
  void advanceToLocal(int year, int month, int day, int hour, int minute = 0, int second = 0);
  // The zone's offset from UTC at t, summer hour included.
  int64_t offsetAt(util::WallTime t) const;
  int sleeps() const { return sleeps_; }

 private:
  mutable std::mutex mu_;
  util::WallTime wall_;
  util::MonoTime mono_{};
  Zone zone_;
  int sleeps_ = 0;
};

}  // namespace fakes
