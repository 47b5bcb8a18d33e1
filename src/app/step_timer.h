#pragma once
// Each step of the tick is timed, as a collector would be: the last durations are kept for
// the benchmarks and the snapshot, and a step slower than kSlowStep is reported once per
// step name on standard error.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "util/clock.h"

namespace app {

inline constexpr util::Millis kSlowStep{250};

struct StepTime {
  std::string name;
  double ms = 0;
};

class StepTimer {
 public:
  explicit StepTimer(const util::Clock& clock) : clock_(clock) {}

  // Runs f, timing it under name.
  template <class F>
  void run(const std::string& name, F&& f) {
    const util::MonoTime start = clock_.monotonic();
    f();
    record(name, clock_.monotonic() - start);
  }
  // Starts a new pass: the previous pass's times are dropped.
  void begin() { times_.clear(); }
  const std::vector<StepTime>& times() const { return times_; }
  // The steps reported as slow so far.
  const std::set<std::string>& reported() const { return reported_; }

 private:
  void record(const std::string& name, std::chrono::steady_clock::duration took);

  const util::Clock& clock_;
  std::vector<StepTime> times_;
  std::set<std::string> reported_;
};

}  // namespace app
