// The automatic tests at start, on the manual clock: 90 s first, then up to 30 checks a
// minute apart for a calm PC, then every fixed drive without a result.
#include <gtest/gtest.h>

#include "disk/auto_speed_tests.h"
#include "fakes/fake_drives.h"
#include "fakes/manual_clock.h"
#include "os/system.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

os::DriveFacts drive(const std::string& letter, int type, const std::string& serial) {
  os::DriveFacts f;
  f.letter = f.root = letter;
  f.type = type;
  f.total = f.free = disk::kTestMinFree * 2;
  f.serial = serial;
  return f;
}

struct AutoRig {
  fakes::ManualClock clock;
  fakes::FakeDrives drives{&clock};
  // The worker is held back so that the queue shows; at the end it runs, told to stop.
  std::function<void(const util::StopToken&)> worker;
  disk::SpeedTester tester{drives, clock, nullptr, [this](auto fn) { worker = fn; }};
  util::MonoTime start = clock.monotonic();
  int checks = 0;
  std::vector<util::Millis> checkedAt;

  ~AutoRig() {
    if (!worker) return;
    util::StopSource quit;
    quit.requestStop();
    worker(quit.token());
  }
  AutoRig() {
    drives.setDrives({drive("/", os::DriveFixed, "root-uuid"), drive("/data", os::DriveFixed, "data-uuid"),
                      drive("/media/stick", os::DriveRemovable, "stick-uuid"),
                      drive("/scratch", os::DriveFixed, "")});
  }
  std::vector<std::string> runWith(int busyChecks, const util::StopToken& stop = {}) {
    disk::AutoTestPeers peers;
    peers.busy = [this, busyChecks] {
      checkedAt.push_back(std::chrono::duration_cast<util::Millis>(clock.monotonic() - start));
      return ++checks <= busyChecks;
    };
    peers.measured = [](const std::string& key) { return key == "data-uuid"; };
    return disk::autoSpeedTests(tester, drives, clock, peers, stop);
  }
};

TEST(AutoSpeedTests, WhenCalmQueuesTheFixedDrivesWithoutAResult) {
  AutoRig rig;
  auto queued = rig.runWith(2);
  EXPECT_EQ(queued, (std::vector<std::string>{"/", "/scratch"}));
  EXPECT_EQ(rig.tester.state().queue, queued);
  EXPECT_EQ(rig.checkedAt, (std::vector<util::Millis>{seconds(90), seconds(150), seconds(210)}));
}

TEST(AutoSpeedTests, ThirtyBusyChecksGiveUpUntilTheNextStart) {
  AutoRig rig;
  EXPECT_TRUE(rig.runWith(30).empty());
  EXPECT_EQ(rig.checks, 30);
  EXPECT_EQ(rig.checkedAt.back(), seconds(90 + 29 * 60));
  EXPECT_TRUE(rig.tester.state().queue.empty());

  AutoRig calmAtLast;
  EXPECT_EQ(calmAtLast.runWith(29).size(), 2u);  // the 30th check found it calm
}

TEST(AutoSpeedTests, AStopDuringTheWaitQueuesNothing) {
  AutoRig rig;
  util::StopSource stop;
  stop.requestStop();
  EXPECT_TRUE(rig.runWith(0, stop.token()).empty());
  EXPECT_EQ(rig.checks, 0);
  EXPECT_LT(rig.clock.monotonic() - rig.start, seconds(90));
}

}  // namespace
