// Autopilot's wait inside a boost routine's hour window: the routine must be on, its usual
// hour found in the last week, and now between a minute before and two hours after it.
#include "learn/boost_wait.h"
#include "learn/learned.h"
#include "unit/learn/routine_fixture.h"

namespace {

using routinetest::RoutineTest;

class RoutineWindowTest : public RoutineTest {
 protected:
  RoutineWindowTest() { at(2027, 1, 25, 6); }

  // Boosts at 9 on the given number of days before today, the routine answered as given.
  void habit(int days, std::optional<bool> answer) {
    app::withSettings([](app::Settings& s) { s.Routines.reset(); });
    learn::routineUpdate(clock, [&](app::RoutineStore& r) {
      r.Started = util::unixSeconds(clock.now()) - 10 * 86400;
      const int64_t today = util::dayNumber(clock.localNow());
      for (int i = 1; i <= days; ++i) (*r.BoostDays)["blender.exe"][util::dateText(today - i)] = 9;
      if (answer) (*r.Decisions)["boost:blender.exe"] = *answer;
    });
  }
};

TEST_F(RoutineWindowTest, TheShortWaitOnlyInsideAnAcceptedRoutinesWindow) {
  // Learned often boosted: 2 s outside the window, 0.5 s inside it.
  learn::learnUpdate(clock, "blender.exe", "Blender", [](app::Learned& l) { l.Boosts = 9; });
  struct Case {
    const char* what;
    int days;
    std::optional<bool> answer;
    int hour, minute, second;
    bool inWindow;
  } cases[] = {
      {"a minute before", 5, true, 8, 59, 0, true},
      {"a second earlier", 5, true, 8, 58, 59, false},
      {"at 10:59", 5, true, 10, 59, 59, true},
      {"at 11:00", 5, true, 11, 0, 0, false},
      {"not answered", 5, std::nullopt, 9, 30, 0, false},
      {"declined", 5, false, 9, 30, 0, false},
      {"three days are no habit", 3, true, 9, 30, 0, false},
  };
  int day = 25;
  for (const Case& c : cases) {
    at(2027, 1, ++day, 6);
    habit(c.days, c.answer);
    at(2027, 1, day, c.hour, c.minute, c.second);
    EXPECT_EQ(learn::routineInWindow(clock, "blender.exe"), c.inWindow) << c.what;
    EXPECT_EQ(learn::boostWait(clock, "blender.exe"),
              c.inWindow ? learn::kWaitInRoutine : learn::kWaitOftenBoosted)
        << c.what;
    EXPECT_FALSE(learn::routineInWindow(clock, "other.exe")) << c.what;
  }
}

TEST_F(RoutineWindowTest, NoStoreNoWindowAndNothingWritten) {
  const int before = writes;
  EXPECT_FALSE(learn::routineInWindow(clock, "blender.exe"));
  EXPECT_FALSE(hasStore());
  EXPECT_EQ(writes, before);
}

}  // namespace
