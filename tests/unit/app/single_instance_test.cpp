/*
 * Tests the single-copy startup logic against FakeInstance and ManualClock, so lock attempts,
 * sleeps and sent messages are counted without real processes or real waiting. The tests cover how
 * many times singleInstance tries the lock and when, when sameFile treats two paths as one file,
 * and when takeOverOtherCopy asks a running copy to end and then ends it. They also check what
 * signalRunningInstance reports.
 */
#include "app/single_instance.h"

#include <gtest/gtest.h>

#include "fakes/fake_instance.h"
#include "fakes/manual_clock.h"

namespace {

using fakes::FakeInstance;
using fakes::ManualClock;

TEST(SingleInstance, TriesOnceWithoutWaitAndFortyTimesWithWait) {
  struct Case {
    // The number of failed lock attempts before the lock frees; -1 means it never frees.
    int freeAfter;
    bool wait;
    bool held;
    int attempts;
    int sleeps;
  } cases[] = {
      {0, false, true, 1, 0},    // free at once
      {1, false, false, 1, 0},   // taken, no waiting
      {5, true, true, 6, 5},     // the old copy lets go after 5 retries
      {39, true, true, 40, 39},  // the last try still counts
      {40, true, false, 40, 40}, // about 10 s of waiting, then give up
      {-1, true, false, 40, 40},
  };
  // With waiting, every failed attempt is followed by a 250 ms sleep, up to 40 attempts; for
  // freeAfter 5, five failures and five sleeps come before the sixth attempt succeeds.
  for (const auto& c : cases) {
    FakeInstance inst;
    inst.lockFreeAfter = c.freeAfter;
    ManualClock clock;
    auto start = clock.monotonic();
    EXPECT_EQ(app::singleInstance(inst, clock, c.wait), c.held) << c.freeAfter;
    EXPECT_EQ(inst.lockAttempts, c.attempts) << c.freeAfter;
    EXPECT_EQ(clock.sleeps(), c.sleeps) << c.freeAfter;
    // Elapsed clock time is 250 ms per sleep, so 40 sleeps come to 10 000 ms.
    EXPECT_EQ(clock.monotonic() - start, util::Millis(250) * c.sleeps);
  }
}

TEST(SingleInstance, SameFileCleansPathsAndIgnoresCase) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"/opt/q/quorvane", "/opt/q/quorvane", true},
      {"/opt/q/./quorvane", "/opt//q/quorvane", true},
      {"/opt/x/../q/quorvane", "/opt/q/quorvane", true},
      {"/Opt/Q/Quorvane", "/opt/q/quorvane", true},
      {"/opt/q/quorvane", "/home/me/Downloads/quorvane", false},
      {"", "", false},
      {"/opt/q/quorvane", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(app::sameFile(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

TEST(SingleInstance, TakesOverOnlyACopyOfAnotherFile) {
  const std::string own = "/home/me/.local/bin/quorvane";
  struct Case {
    const char* name;
    // The copy reported as running, as a process id and file path; nullopt means none runs.
    std::optional<os::RunningCopy> running;
    bool terminates;
    bool result;
    std::vector<std::string> sent;
  } cases[] = {
      {"nothing runs", std::nullopt, true, false, {}},
      {"same file", os::RunningCopy{42, own}, true, false, {}},
      {"can't inspect", os::RunningCopy{42, ""}, true, false, {}},
      {"other file", os::RunningCopy{42, "/home/me/Downloads/quorvane"}, true, true,
       {"endsession", "terminate 42"}},
      {"other file, won't die", os::RunningCopy{42, "/tmp/quorvane"}, false, false,
       {"endsession", "terminate 42"}},
  };
  for (const auto& c : cases) {
    FakeInstance inst;
    inst.running = c.running;
    inst.terminateWorks = c.terminates;
    ManualClock clock;
    auto start = clock.monotonic();
    EXPECT_EQ(app::takeOverOtherCopy(inst, clock, own), c.result) << c.name;
    // Messages are recorded in order: endsession first, then terminate with the process id.
    EXPECT_EQ(inst.sent, c.sent) << c.name;
    // The other copy gets 800 ms to end its boost before it is ended.
    if (!c.sent.empty()) {
      EXPECT_EQ(clock.monotonic() - start, util::Millis(800)) << c.name;
    }
  }
}

TEST(SingleInstance, SignalReportsWhetherACopyWasFound) {
  FakeInstance none;
  EXPECT_FALSE(app::signalRunningInstance(none));
  FakeInstance one;
  one.running = os::RunningCopy{7, "/x"};
  // Finding a copy sends it exactly one "show" message.
  EXPECT_TRUE(app::signalRunningInstance(one));
  EXPECT_EQ(one.sent, std::vector<std::string>{"show"});
}

}  // namespace
