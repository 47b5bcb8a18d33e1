/*
 * Checks RateTracker, which turns named Meter readings into per-second rates within rounds opened
 * by begin with the elapsed seconds and closed by end. A counting meter gives the rise since that
 * name's reading in the previous round, divided by the elapsed time. A first reading, a fall or
 * zero elapsed time gives 0, and a fall becomes the new base. perSecond meters pass through, with
 * negatives and empty meters giving 0. A name not read in a round is forgotten.
 */
#include "monitor/rate_tracker.h"

#include <gtest/gtest.h>

namespace {

using os::Meter;

TEST(RateTracker, RunningTotalsBecomeRates) {
  monitor::RateTracker t;
  t.begin(0);
  EXPECT_EQ(t.rate("eth0", Meter::counting(1000)), 0) << "first reading";
  t.end();
  // 4000 more over 2 s is 2000 per second.
  t.begin(2.0);
  EXPECT_DOUBLE_EQ(t.rate("eth0", Meter::counting(5000)), 2000);
  t.end();
  t.begin(1.0);
  EXPECT_EQ(t.rate("eth0", Meter::counting(10)), 0) << "went backwards";
  t.end();
  // The fall to 10 became the base, so 110 over 1 s gives 100.
  t.begin(1.0);
  EXPECT_DOUBLE_EQ(t.rate("eth0", Meter::counting(110)), 100) << "measured from the reset value";
  t.end();
}

TEST(RateTracker, NoElapsedTimeGivesZero) {
  monitor::RateTracker t;
  t.begin(0);
  t.rate("sda", Meter::counting(0));
  t.end();
  // No time has passed, so the rise of 4096 gives 0 rather than a division by zero.
  t.begin(0);
  EXPECT_EQ(t.rate("sda", Meter::counting(4096)), 0);
  t.end();
}

TEST(RateTracker, SystemRatesPassThroughNeverNegative) {
  monitor::RateTracker t;
  t.begin(0);
  EXPECT_DOUBLE_EQ(t.rate("C:", Meter::perSecond(1234.5)), 1234.5);
  EXPECT_EQ(t.rate("C:", Meter::perSecond(-3)), 0);
  EXPECT_EQ(t.rate("C:", Meter{}), 0);
  t.end();
}

TEST(RateTracker, NamesNotReadInARoundAreForgotten) {
  monitor::RateTracker t;
  t.begin(0);
  // wlan0 is left out of the next round, so by the third it has no history.
  t.rate("wlan0", Meter::counting(100));
  t.rate("eth0", Meter::counting(100));
  t.end();
  t.begin(1);
  t.rate("eth0", Meter::counting(200));  // wlan0 went away
  t.end();
  t.begin(1);
  EXPECT_EQ(t.rate("wlan0", Meter::counting(900)), 0) << "back again: a first reading";
  EXPECT_DOUBLE_EQ(t.rate("eth0", Meter::counting(300)), 100);
  t.end();
}

TEST(RateTracker, EachNameHasItsOwnHistory) {
  monitor::RateTracker t;
  t.begin(0);
  t.rate("a", Meter::counting(0));
  t.rate("b", Meter::counting(1000));
  t.end();
  t.begin(1);
  EXPECT_DOUBLE_EQ(t.rate("b", Meter::counting(1500)), 500);
  EXPECT_DOUBLE_EQ(t.rate("a", Meter::counting(10)), 10);
  t.end();
}

}  // namespace
