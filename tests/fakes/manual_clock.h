#pragma once
// A clock that moves only when told: sleep advances it instantly.
#include <mutex>

#include "util/clock.h"

namespace fakes {

class ManualClock final : public util::Clock {
 public:
  explicit ManualClock(util::WallTime start = util::fromUnixSeconds(1800000000))
      : wall_(start) {}

  util::WallTime now() const override { std::lock_guard l(mu_); return wall_; }
  util::MonoTime monotonic() const override { std::lock_guard l(mu_); return mono_; }
  // Local time is UTC here so that tests are the same everywhere.
  util::LocalTime local(util::WallTime t) const override;
  void sleep(util::Millis d) override { advance(d); ++sleeps_; }

  void advance(util::Millis d) {
    std::lock_guard l(mu_);
    wall_ += d;
    mono_ += d;
  }
  void setWall(util::WallTime t) { std::lock_guard l(mu_); wall_ = t; }
  int sleeps() const { return sleeps_; }

 private:
  mutable std::mutex mu_;
  util::WallTime wall_;
  util::MonoTime mono_{};
  int sleeps_ = 0;
};

}  // namespace fakes
