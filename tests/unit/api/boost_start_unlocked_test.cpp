// A boost's power call can wait seconds on D-Bus. While it waits the App lock is free: the
// page's state is built, the tick runs (and starts no second boost), and once the call
// answers the boost is recorded with what the call really did.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "api/boost_state.h"
#include "unit/app/app_rig.h"

namespace {

using namespace std::chrono_literals;
using util::json;

// Far beyond any real wait: only a broken start (one that never reaches the power call)
// runs into it, and then the test fails instead of hanging.
constexpr auto kNeverNeeded = 60s;

bool anyContains(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

class BoostStartUnlocked : public ::testing::Test {
 protected:
  BoostStartUnlocked() {
    app::withSettings([](app::Settings& s) { s.Autopilot = false; });
    ts.server.app = rig.a.get();
    rig.start(10, "blender.exe");
    rig.load(10, 60);
    rig.ticks(2);
    // The first power call waits at the gate until the test opens it; later ones pass.
    rig.power->beforeBest = [this] {
      if (powerCalls++ > 0) return;
      reached.set_value();
      gateOpen.wait();
    };
  }
  ~BoostStartUnlocked() override {
    if (starter.joinable()) {
      openGate();
      starter.join();
    }
  }

  // The user's toggle on its own thread, as the page's request would run it.
  void toggleInBackground() {
    starter = std::thread([this] { rig.a->toggleBoost(); });
    ASSERT_EQ(reached.get_future().wait_for(kNeverNeeded), std::future_status::ready)
        << "the boost never asked for the power mode";
  }
  void openGate() {
    if (!opened) gate.set_value();
    opened = true;
  }
  void finishStart() {
    openGate();
    starter.join();
  }
  bool appLockFree() {
    if (!rig.a->mu.try_lock()) return false;
    rig.a->mu.unlock();
    return true;
  }

  apprig::AppRig rig;
  apitest::TestServer ts;
  std::atomic<int> powerCalls{0};
  std::promise<void> reached, gate;
  std::shared_future<void> gateOpen = gate.get_future().share();
  bool opened = false;
  std::thread starter;
};

TEST_F(BoostStartUnlocked, StateIsBuiltAndTheTickRunsWhileThePowerCallWaits) {
  ASSERT_TRUE(rig.a->snapshot()->target.has_value());
  ASSERT_EQ(rig.a->snapshot()->target->Key, "blender.exe");
  toggleInBackground();

  ASSERT_TRUE(appLockFree()) << "the App lock is held across the power call";
  const json during = api::boostState(ts.server);
  EXPECT_EQ(during["active"], false);
  EXPECT_EQ(during["target"]["key"], "blender.exe");
  EXPECT_TRUE(rig.a->snapshot()->boostStarting);

  // Autopilot would start the busy target by now; the start under way keeps it from a
  // second one, and the ticks still publish.
  app::withSettings([](app::Settings& s) { s.Autopilot = true; });
  const int64_t ticksBefore = rig.a->snapshot()->ticks;
  rig.ticks(8);
  EXPECT_EQ(rig.a->snapshot()->ticks, ticksBefore + 8);
  EXPECT_EQ(powerCalls.load(), 1);
  EXPECT_FALSE(rig.a->snapshot()->boostActive);

  finishStart();
  const auto after = rig.a->snapshot();
  EXPECT_TRUE(after->boostActive);
  EXPECT_FALSE(after->boostStarting);
  EXPECT_FALSE(after->boostAuto);
  EXPECT_EQ(after->boostKey, "blender.exe");
  EXPECT_TRUE(after->now.powerChanged);
  EXPECT_EQ(rig.power->mode, "best");
  EXPECT_EQ(rig.settings().Stats.Boosts, 1);
  EXPECT_TRUE(anyContains(rig.logTexts(), "power mode set to Best performance"));
  EXPECT_EQ(api::boostState(ts.server)["active"], true);
}

TEST_F(BoostStartUnlocked, AnEndAskedForDuringTheStartPutsEverythingBack) {
  toggleInBackground();
  ASSERT_TRUE(appLockFree()) << "the App lock is held across the power call";
  // What the session's end does; the start is not recorded yet.
  rig.a->endBoost("", "");
  EXPECT_FALSE(anyContains(rig.power->calls, "restore"));
  finishStart();
  EXPECT_TRUE(anyContains(rig.power->calls, "best"));
  EXPECT_FALSE(rig.a->snapshot()->boostActive);
  EXPECT_EQ(rig.power->mode, "balanced");
  EXPECT_EQ(rig.power->requestsHeld, 0);
  EXPECT_TRUE(anyContains(rig.power->calls, "restore"));
}

// Every change to a process (raising the target, holding back, calming helpers, putting
// back) is made without the App lock, by the tick and by the user's toggle alike.
TEST(BoostProcessCalls, NoneRunsUnderTheAppLock) {
  apprig::AppRig rig;
  app::withSettings([](app::Settings& s) { s.Autopilot = true; });
  int calls = 0, locked = 0;
  rig.control->onSet = [&] {
    ++calls;
    // Asked from another thread: a mutex held by this one can't be asked here.
    auto free = std::async(std::launch::async, [&] {
      if (!rig.a->mu.try_lock()) return false;
      rig.a->mu.unlock();
      return true;
    });
    if (!free.get()) ++locked;
  };
  rig.start(10, "blender.exe");
  rig.load(10, 60);
  rig.start(20, "other.exe");
  rig.load(20, 20);
  rig.start(30, "onedrive.exe");
  rig.ticks(8);  // Autopilot starts the boost and holds back
  ASSERT_TRUE(rig.a->snapshot()->boostActive);
  rig.a->toggleBoost();  // the user ends it: everything is put back
  ASSERT_FALSE(rig.a->snapshot()->boostActive);
  rig.a->toggleBoost();
  rig.a->endBoost("", "");
  EXPECT_GE(calls, 9) << "raised, held back, calmed and put back, twice";
  EXPECT_EQ(locked, 0);
}

// What is logged and shown follows what the power call did, nothing else.
TEST(BoostPowerOutcome, OnlyAChangeThatHappenedIsReported) {
  struct Case {
    const char* name;
    bool powerAnswers;
  };
  for (const Case& c : {Case{"changed", true}, Case{"refused", false}}) {
    SCOPED_TRACE(c.name);
    apprig::AppRig rig;
    app::withSettings([](app::Settings& s) { s.Autopilot = false; });
    if (!c.powerAnswers) rig.power->nextChange.reset();
    rig.start(10, "blender.exe");
    rig.load(10, 60);
    rig.ticks(2);
    rig.a->toggleBoost();
    const auto snap = rig.a->snapshot();
    // The boost ran and the power mode was asked for either way.
    ASSERT_TRUE(snap->boostActive);
    EXPECT_TRUE(anyContains(rig.power->calls, "best"));
    EXPECT_EQ(anyContains(rig.logTexts(), "power mode set"), c.powerAnswers);
    EXPECT_EQ(snap->now.powerChanged, c.powerAnswers);
    const std::vector<boosting::NowItem> items = boosting::nowItemsFrom(snap->now, os::terms());
    EXPECT_EQ(std::any_of(items.begin(), items.end(),
                          [](const boosting::NowItem& i) { return i.Text.find("Power mode") == 0; }),
              c.powerAnswers);
  }
}

}  // namespace
