/*
 * Checks the calendar arithmetic in util/clock and the time-zone model of the manual test clock.
 * Day numbers count days from 1970-01-01, which is day 0, and weekdays run from 0 for Sunday. The
 * zone tests use UTC+1 in winter and UTC+2 in summer, switching at 01:00 UTC on the last Sunday of
 * March and back on the last Sunday of October, as the case comments show.
 */
#include <gtest/gtest.h>

#include "fakes/manual_clock.h"
#include "util/clock.h"

namespace {

using namespace std::chrono_literals;

int64_t unix(const util::WallTime t) { return util::unixSeconds(t); }

TEST(Calendar, DayNumbersAndDatesGoBothWays) {
  struct Case {
    int y, m, d;
    int64_t n;
    int weekday;
  } cases[] = {
      {1970, 1, 1, 0, 4},      {1969, 12, 31, -1, 3},   {2000, 2, 29, 11016, 2},
      {2027, 1, 15, 20833, 5}, {2027, 3, 28, 20905, 0}, {2100, 3, 1, 47541, 1},
  };
  // Each case is checked both ways, date to day number and day number back to date and weekday.
  // Day -1 is 1969-12-31, so negative numbers reach before the epoch.
  for (const Case& c : cases) {
    EXPECT_EQ(util::dayNumber(c.y, c.m, c.d), c.n) << c.y << "-" << c.m << "-" << c.d;
    const util::LocalTime t = util::dateOf(c.n);
    EXPECT_EQ(t.year, c.y);
    EXPECT_EQ(t.month, c.m);
    EXPECT_EQ(t.day, c.d);
    EXPECT_EQ(t.weekday, c.weekday) << c.n;
  }
  // The day before March 1 is February 28 in 2027 and February 29 in the leap year 2028.
  EXPECT_EQ(util::dateText(util::dayNumber(2027, 3, 1) - 1), "2027-02-28");
  EXPECT_EQ(util::dateText(util::dayNumber(2028, 3, 1) - 1), "2028-02-29");
}

TEST(Calendar, OnlyRealDatesWrittenYearMonthDayParse) {
  struct Case {
    const char* text;
    std::optional<int64_t> n;
  } cases[] = {
      {"2027-01-15", 20833}, {"1970-01-01", 0},  {"2028-02-29", 21243},
      {"2027-02-29", {}},    {"2027-04-31", {}}, {"2027-13-01", {}},
      {"2027-00-10", {}},    {"2027-01-00", {}}, {"2027-1-15", {}},
      {"27-01-15", {}},      {"2027/01/15", {}}, {" 2027-01-15", {}},
      {"2027-01-15 ", {}},   {"2027-01-1x", {}}, {"", {}},
      {"+027-01-15", {}},
  };
  // Only a four-digit year, two-digit month and two-digit day forming a real date will parse.
  // Signs, other separators, spaces, short fields and impossible dates such as 2027-02-29 give
  // nothing.
  for (const Case& c : cases) EXPECT_EQ(util::parseDate(c.text), c.n) << c.text;
}

TEST(ManualClockZone, SummerTimeMovesTheLocalClockOnTheLastSundays) {
  fakes::ManualClock clock;
  clock.setZone(fakes::Zone::centralEurope());
  struct Case {
    int64_t unix;
    int day, hour, minute;
  } cases[] = {
      {util::dayNumber(2027, 1, 15) * 86400 + 8 * 3600, 15, 9, 0},   // winter: +1
      {util::dayNumber(2027, 3, 28) * 86400 + 3600 - 1, 28, 1, 59},  // last winter second
      {util::dayNumber(2027, 3, 28) * 86400 + 3600, 28, 3, 0},       // the clock jumps
      {util::dayNumber(2027, 7, 1) * 86400, 1, 2, 0},                // summer: +2
      {util::dayNumber(2027, 10, 31) * 86400 + 3600 - 1, 31, 2, 59},
      {util::dayNumber(2027, 10, 31) * 86400 + 3600, 31, 2, 0},  // and goes back
  };
  // On 28 March, local 01:59:59 is followed by 03:00 at 01:00 UTC. On 31 October, 02:59:59 is
  // followed by 02:00 again.
  for (const Case& c : cases) {
    const util::LocalTime t = clock.local(util::fromUnixSeconds(c.unix));
    EXPECT_EQ(t.day, c.day) << c.unix;
    EXPECT_EQ(t.hour, c.hour) << c.unix;
    EXPECT_EQ(t.minute, c.minute) << c.unix;
  }
}

TEST(WallAt, FindsTheFirstMomentTheLocalClockReadsTheHour) {
  fakes::ManualClock clock;
  clock.setZone(fakes::Zone::centralEurope());
  const int64_t spring = util::dayNumber(2027, 3, 28) * 86400;
  const int64_t autumn = util::dayNumber(2027, 10, 31) * 86400;
  struct Case {
    const char* what;
    int y, m, d, hour;
    int64_t want;
  } cases[] = {
      {"winter", 2027, 1, 15, 9, util::dayNumber(2027, 1, 15) * 86400 + 8 * 3600},
      {"midnight", 2027, 1, 15, 0, util::dayNumber(2027, 1, 14) * 86400 + 23 * 3600},
      {"before the jump", 2027, 3, 28, 1, spring},
      {"the skipped hour is the jump", 2027, 3, 28, 2, spring + 3600},
      {"after the jump", 2027, 3, 28, 3, spring + 3600},
      {"summer", 2027, 3, 28, 9, spring + 7 * 3600},
      {"the doubled hour, first time", 2027, 10, 31, 2, autumn},
      {"after going back", 2027, 10, 31, 3, autumn + 2 * 3600},
  };
  // An hour that doesn't exist, 02:00 on the spring day, maps to the jump itself, the same moment
  // as 03:00. An hour that occurs twice maps to its first, summer-time occurrence. Local midnight
  // in winter is 23:00 UTC of the day before.
  for (const Case& c : cases)
    EXPECT_EQ(unix(clock.wallAt(c.y, c.m, c.d, c.hour)), c.want) << c.what;
}

TEST(WallAt, TheSystemClockAgreesWithItsOwnLocalTime) {
  const util::Clock& clock = util::systemClock();
  const util::LocalTime now = clock.localNow();
  // Asks for noon of today's local date and reads it back; this runs on the real system zone, so
  // only the round trip is checked.
  const util::WallTime at = clock.wallAt(now.year, now.month, now.day, 12);
  const util::LocalTime back = clock.local(at);
  EXPECT_EQ(back.day, now.day);
  EXPECT_EQ(back.hour, 12);
  EXPECT_EQ(back.minute, 0);
}

TEST(ManualClockZone, AdvanceToLocalMovesBothClocks) {
  fakes::ManualClock clock;  // 2027-01-15 08:00 UTC
  clock.setZone(fakes::Zone::centralEurope());
  const util::MonoTime mono = clock.monotonic();
  // From 09:00 local on 15 January to 08:59:30 local on 16 January is 23 h 59 min 30 s, and the
  // monotonic clock must move by the same amount.
  clock.advanceToLocal(2027, 1, 16, 8, 59, 30);
  const util::LocalTime t = clock.localNow();
  EXPECT_EQ(t.day, 16);
  EXPECT_EQ(t.hour, 8);
  EXPECT_EQ(t.minute, 59);
  EXPECT_EQ(t.second, 30);
  EXPECT_EQ(clock.monotonic() - mono, util::Millis((23 * 3600 + 59 * 60 + 30) * 1000LL));
}

}  // namespace
