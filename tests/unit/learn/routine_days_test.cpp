// The calendar rules of routines: days learned, the usual hour, the hour window, pruning.
#include "unit/learn/routine_fixture.h"

namespace {

using namespace std::chrono_literals;
using routinetest::RoutineTest;

// Hours on the last seven days, by days before today (0 = today).
learn::DateValues hoursOn(const util::Clock& clock, std::vector<std::pair<int, int>> ago) {
  learn::DateValues d;
  // Today's day number comes from the clock's local time, so in the fixture's Central European
  // zone the dates follow local midnight, not UTC.
  const int64_t today = util::dayNumber(clock.localNow());
  // Each pair becomes one date key, and a repeated days-ago value overwrites the earlier hour.
  // Callers pass only 0 to 6 days ago, except the case that tests days older than a week.
  for (auto [back, hour] : ago) d[util::dateText(today - back)] = hour;
  return d;
}

// Traced cases: 9 9 10 21 has upper middle 10, and only 9, 9 and 10 lie within an hour of it,
// which is three days. With a fifth 9 the sorted hours are 9 9 9 10 21, the median is 9 and four
// days lie near it. Midnight and 23 are compared without wrapping around, so 0 0 23 23 has median
// 23 and only two days near it.
TEST_F(RoutineTest, UsualHourNeedsFourDaysOfTheLastWeekWithinAnHourOfTheMedian) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> days;  // (days ago, hour)
    std::optional<int> want;
  } cases[] = {
      {"three days are too few", {{0, 9}, {1, 9}, {2, 9}}, {}},
      {"four the same", {{0, 9}, {1, 9}, {2, 9}, {3, 9}}, 9},
      {"9 10 9 21: the upper middle is 10, three near it", {{0, 9}, {1, 10}, {2, 9}, {3, 21}}, {}},
      {"a fifth at 9", {{0, 9}, {1, 10}, {2, 9}, {3, 21}, {4, 9}}, 9},
      {"a fifth at 10", {{0, 9}, {1, 10}, {2, 9}, {3, 21}, {4, 10}}, 10},
      {"spread out", {{0, 7}, {1, 9}, {2, 11}, {3, 13}, {4, 15}}, {}},
      {"days older than a week do not count", {{0, 9}, {1, 9}, {2, 9}, {7, 9}, {8, 9}}, {}},
      {"hours outside 0..23 do not count", {{0, 9}, {1, 9}, {2, 9}, {3, 24}, {4, -1}}, {}},
      {"midnight and 11 PM are not near", {{0, 0}, {1, 0}, {2, 23}, {3, 23}}, {}},
      {"seven days", {{0, 8}, {1, 8}, {2, 9}, {3, 9}, {4, 9}, {5, 10}, {6, 23}}, 9},
  };
  // Built once for all cases. Days 7 and 8 ago fall outside these seven dates, which leaves only
  // three days in that case.
  const auto week = learn::lastWeekDays(clock);
  for (const Case& c : cases)
    EXPECT_EQ(learn::usualHour(hoursOn(clock, c.days), week), c.want) << c.what;
}

TEST_F(RoutineTest, LastWeekIsSevenDatesEndingToday) {
  // 00:30 local is 23:30 UTC on March 1 in winter, so the week must come from the local date. The
  // week also crosses the end of a 28-day February.
  at(2027, 3, 2, 0, 30);
  const auto week = learn::lastWeekDays(clock);
  EXPECT_EQ(week.front(), "2027-02-24");
  EXPECT_EQ(week.back(), "2027-03-02");
}

// Hour 0 must read 12 AM and hour 12 must read 12 PM. Every other hour is taken modulo 12.
TEST(RoutineHourText, TwelveHourClock) {
  struct Case {
    int hour;
    const char* text;
  } cases[] = {{0, "12 AM"},  {1, "1 AM"},  {9, "9 AM"},  {11, "11 AM"},
               {12, "12 PM"}, {13, "1 PM"}, {21, "9 PM"}, {23, "11 PM"}};
  for (const Case& c : cases) EXPECT_EQ(learn::hourText(c.hour), c.text);
}

// Whole calendar dates between start and now are counted, not elapsed 24-hour spans. A start at
// 23:59 gives 1 by 00:01 the next day. Summer time begins on 2027-03-28, so from 22 March 10:00 to
// 29 March 00:30 only 157.5 hours pass. That is 6 by division, but seven dates apart.
TEST_F(RoutineTest, DaysLearnedCountsCalendarDates) {
  struct Case {
    const char* what;
    int64_t started;  // Unix seconds
    int y, m, d, hour, minute;
    int want;
  } cases[] = {
      {"late start, early next day", unixAtLocal(2027, 1, 15, 23) + 59 * 60, 2027, 1, 16, 0, 1, 1},
      {"six days", unixAtLocal(2027, 1, 15, 9), 2027, 1, 21, 23, 59, 6},
      {"seven days", unixAtLocal(2027, 1, 15, 9), 2027, 1, 22, 0, 0, 7},
      {"across the spring change: hours ÷ 24 would give 6", unixAtLocal(2027, 3, 22, 10), 2027, 3,
       29, 0, 30, 7},
      {"a start later than now counts as now", unixAtLocal(2027, 12, 1, 9), 2027, 3, 29, 9, 0, 0},
  };
  for (const Case& c : cases) {
    at(c.y, c.m, c.d, c.hour, c.minute);
    // A fresh store for each case, with only Started set.
    app::RoutineStore r;
    r.Started = c.started;
    EXPECT_EQ(learn::daysLearned(r, clock), c.want) << c.what;
    // Ready holds exactly when at least seven days are learned.
    EXPECT_EQ(learn::ready(r, clock), c.want >= 7) << c.what;
  }
}

// The window starts inclusive at 8:59:00 and ends exclusive: 9:10:00 falls outside the ten-minute
// window and 11:00:00 outside the two-hour one.
TEST_F(RoutineTest, HourWindowAroundTheUsualHour) {
  struct Case {
    int hour, minute, second;
    bool inRoutine;  // a minute before to two hours after 9:00
    bool readyLine;  // a minute before to ten minutes after
  } cases[] = {
      {8, 58, 59, false, false}, {8, 59, 0, true, true},  {9, 0, 0, true, true},
      {9, 9, 59, true, true},    {9, 10, 0, true, false}, {10, 59, 59, true, false},
      {11, 0, 0, false, false},
  };
  // Each case gets its own later date, because at() only moves the clock forward.
  int day = 16;
  for (const Case& c : cases) {
    at(2027, 1, day++, c.hour, c.minute, c.second);
    EXPECT_EQ(learn::inHourWindow(clock, 9, 1min, 2h), c.inRoutine) << c.hour << ":" << c.minute;
    EXPECT_EQ(learn::inHourWindow(clock, 9, 1min, 10min), c.readyLine) << c.hour << ":" << c.minute;
  }
}

TEST_F(RoutineTest, TheWindowOfASkippedHourStartsWhenTheClockJumps) {
  // 2:00 does not exist on 2027-03-28: the clock goes from 1:59:59 to 3:00.
  at(2027, 3, 28, 1, 58, 59);
  EXPECT_FALSE(learn::inHourWindow(clock, 2, 1min, 10min));
  clock.advance(1s);  // 1:59 local, a minute before the jump
  EXPECT_TRUE(learn::inHourWindow(clock, 2, 1min, 10min));
  // Ten real minutes after 1:59 would be 2:09, which does not exist, so the wall shows 3:09. The
  // window still holds because it is measured from the jump.
  clock.advance(10min);  // 3:09
  EXPECT_TRUE(learn::inHourWindow(clock, 2, 1min, 10min));
  // 3:10 is ten minutes past the jump, which is the exclusive end.
  clock.advance(1min);
  EXPECT_FALSE(learn::inHourWindow(clock, 2, 1min, 10min));
}

TEST_F(RoutineTest, PruneKeepsTwentyEightDaysAndDropsWhatIsNoDate) {
  // The cutoff is inclusive: 2027-02-01 stays and 2027-01-31 goes.
  at(2027, 3, 1, 12);  // 28 days before is 2027-02-01
  std::map<std::string, learn::DateValues> days{
      {"a", {{"2027-01-31", 9}, {"2027-02-01", 9}, {"2027-03-01", 10}}},
      {"b", {{"2027-01-01", 9}}},
      {"c", {{"2027-2-10", 9}, {"yesterday", 9}, {"2027-02-30", 9}}},
      {"d", {{"2027-02-15", 99}}},  // a bad hour is still a date: kept, never counted
  };
  // A key whose dates are all dropped is removed entirely. Here that applies to b, and to c, whose
  // entries are an unpadded date, a word and an impossible date.
  learn::pruneDays(days, clock);
  const std::map<std::string, learn::DateValues> want{
      {"a", {{"2027-02-01", 9}, {"2027-03-01", 10}}},
      {"d", {{"2027-02-15", 99}}},
  };
  EXPECT_EQ(days, want);
}

}  // namespace
