#include "app/tick_pacer.h"

namespace app {

util::Millis TickPacer::waitFrom(util::MonoTime now) const {
  if (now >= next_) return util::Millis(0);
  return std::chrono::ceil<util::Millis>(next_ - now);
}

void TickPacer::ticked(util::MonoTime now) {
  next_ += period_;
  // Missed more than one beat: keep only the latest one pending (due now), and carry on
  // from there on the same one-second grid.
  if (now >= next_) {
    auto missed = (now - next_) / period_;
    next_ += missed * period_;
  }
}

}  // namespace app
