#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "os/counters.h"

namespace monitor {

// Per-second rates of named meters between two rounds of readings. A running total gives
// its growth over the time between rounds; the first reading of a name, a total that went
// backwards (a device reset, a counter wrap) and a round without elapsed time give 0.
// A system's own rate is passed through, never below 0. Names not read in a round are
// forgotten. Storage is reused from round to round.
class RateTracker {
 public:
  void begin(double elapsedSeconds);
  double rate(std::string_view name, const os::Meter& m);
  void end();

 private:
  struct Entry {
    std::string name;
    uint64_t total = 0;
    bool seen = false;
  };
  std::vector<Entry> entries_;
  double seconds_ = 0;
};

}  // namespace monitor
