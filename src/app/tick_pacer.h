#pragma once
// Paces the tick loop at one tick a second. A tick that overruns does not make ticks pile
// up: at most one is pending, and it runs as soon as the long one ends; the rest are dropped.
#include "util/clock.h"

namespace app {

class TickPacer {
 public:
  explicit TickPacer(util::MonoTime start, util::Millis period = util::Millis(1000))
      : next_(start + period), period_(period) {}

  // How long to wait from now until the next tick is due (0 when it is due already).
  util::Millis waitFrom(util::MonoTime now) const;
  // A tick ran; now is when it finished.
  void ticked(util::MonoTime now);

  util::MonoTime next() const { return next_; }

 private:
  util::MonoTime next_;
  util::Millis period_;
};

}  // namespace app
