/*
 * Checks monitor::CpuLoad, which turns two successive cumulative CpuTimes readings into the busy
 * percentage between them; a first reading or a failed one gives 0.
 */
#include "monitor/cpu_load.h"

#include <gtest/gtest.h>

namespace {

os::CpuTimes times(uint64_t idle, uint64_t total) { return os::CpuTimes{true, idle, total}; }

struct LoadCase {
  const char* what;
  os::CpuTimes first, second;
  double expected;
};

TEST(CpuLoad, FromTwoReadings) {
  // Trace of the first case: total rises by 1000 and idle by 750, so 250 of 1000 is busy, which is
  // 25 %. Idle rising faster than total, or a falling total, is clamped to 0.
  const LoadCase cases[] = {
      {"a quarter busy", times(100, 1000), times(850, 2000), 25},
      {"nothing counted in between: no division by zero", times(100, 1000), times(100, 1000), 0},
      {"fully idle", times(0, 0), times(500, 500), 0},
      {"fully busy", times(0, 0), times(0, 500), 100},
      {"idle grew more than the total (iowait went back): clamped", times(0, 1000), times(2000, 1500), 0},
      {"total went backwards", times(100, 1000), times(50, 500), 0},
  };
  for (const LoadCase& c : cases) {
    monitor::CpuLoad load;
    EXPECT_EQ(load.next(c.first), 0) << c.what << ": no previous reading";
    EXPECT_NEAR(load.next(c.second), c.expected, 1e-9) << c.what;
  }
}

TEST(CpuLoad, FailedReadingGivesZeroAndKeepsThePreviousOne) {
  monitor::CpuLoad load;
  load.next(times(0, 1000));
  // A default CpuTimes is a failed reading: it gives 0 and does not replace the stored reading, so
  // the next figure is 500 idle out of 1000, which is 50 %.
  EXPECT_EQ(load.next(os::CpuTimes{}), 0);
  EXPECT_NEAR(load.next(times(500, 2000)), 50, 1e-9);
}

}  // namespace
