// Tasks that take a stop signal end when quit asks them to; one that ignores it does not
// hold quit past the deadline.
#include "util/tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(Tasks, ATaskThatWatchesItsStopSignalEndsBeforeTheDeadline) {
  std::atomic<int> rounds{0};
  std::promise<void> ended;
  const size_t before = util::stoppableTasksRunning();
  util::startTask("watcher", [&](const util::StopToken& stop) {
    while (!stop.stopRequested()) {
      ++rounds;
      stop.sleepFor(10ms);
    }
    ended.set_value();
  });
  // The task is seen at work before it is asked to stop.
  while (rounds.load() == 0) std::this_thread::sleep_for(1ms);

  // A deadline far beyond the task's own pace: an empty list means it ended by itself.
  EXPECT_EQ(util::stopTasks(60s), std::vector<std::string>{});
  EXPECT_EQ(ended.get_future().wait_for(0s), std::future_status::ready);
  EXPECT_EQ(util::stoppableTasksRunning(), before);
}

TEST(Tasks, ATaskThatIgnoresItsStopSignalDoesNotHoldQuitPastTheDeadline) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> ended;
  std::promise<void> begun;
  util::startTask("stubborn", [released, &begun, &ended](const util::StopToken&) {
    begun.set_value();
    released.wait();
    ended.set_value();
  });
  begun.get_future().wait();

  // stopTasks comes back while the task still runs, and names it.
  EXPECT_EQ(util::stopTasks(50ms), std::vector<std::string>{"stubborn"});
  release.set_value();
  ended.get_future().wait();
  while (util::stoppableTasksRunning() > 0) std::this_thread::sleep_for(1ms);
}

TEST(Tasks, AStopCutsASleepShortAndAStopSourceStopsItsOwnTokensOnly) {
  util::StopSource mine, other;
  std::promise<bool> woke;
  std::thread sleeper([&] { woke.set_value(mine.token().sleepFor(std::chrono::hours(1))); });
  mine.requestStop();
  EXPECT_TRUE(woke.get_future().get());
  sleeper.join();
  EXPECT_TRUE(mine.token().stopRequested());
  EXPECT_FALSE(other.token().stopRequested());
  EXPECT_FALSE(util::StopToken().sleepFor(1ms));
}

TEST(Tasks, AWakeNudgesATaskBlockedInALoopOfItsOwn) {
  // The task waits on something no stop flag interrupts (as an event loop or an accept
  // would): only its wake ends the wait.
  std::promise<void> wake;
  std::promise<void> blocking;
  std::promise<bool> ended;
  util::startTask("waiter", [&](const util::StopToken& stop) {
    stop.onStop([&wake] { wake.set_value(); });
    blocking.set_value();
    wake.get_future().wait();
    ended.set_value(stop.stopRequested());
  });
  blocking.get_future().wait();
  EXPECT_EQ(util::stopTasks(60s), std::vector<std::string>{});
  EXPECT_TRUE(ended.get_future().get());

  // A wake given after the stop runs at once, and only once.
  util::StopSource source;
  source.requestStop();
  int runs = 0;
  source.token().onStop([&] { ++runs; });
  source.requestStop();
  EXPECT_EQ(runs, 1);
}

TEST(Tasks, AFailingTaskEndsAloneAndLeavesTheList) {
  const size_t before = util::stoppableTasksRunning();
  std::promise<void> threw;
  util::startTask("thrower", [&](const util::StopToken&) {
    threw.set_value();
    throw std::runtime_error("boom");
  });
  threw.get_future().wait();
  while (util::stoppableTasksRunning() > before) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(util::stopTasks(60s), std::vector<std::string>{});
}

}  // namespace
