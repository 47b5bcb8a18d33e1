#include <gtest/gtest.h>

#include <filesystem>

#include "linux_test_support.h"
#include "os/linux/factory.h"
#include "os/linux/system.h"

namespace {

using os::PowerStatus;
using os::lnx::LinuxSystem;

std::string fixture(const char* name) {
  return std::string(QUORVANE_FIXTURES) + "/linux/power/" + name;
}

void expectStatus(const PowerStatus& s, bool known, bool onBattery, bool hasBattery, int percent,
                  const std::string& what) {
  EXPECT_EQ(s.known, known) << what;
  EXPECT_EQ(s.onBattery, onBattery) << what;
  EXPECT_EQ(s.hasBattery, hasBattery) << what;
  EXPECT_EQ(s.percent, percent) << what;
}

TEST(PowerSupplyTrees, StatusOfEachFixtureMachine) {
  struct Case {
    const char* tree;
    bool onBattery, hasBattery;
    int percent;
  };
  const Case cases[] = {
      // The mouse's own battery (scope Device) at 10 % is not the laptop's.
      {"laptop_discharging", true, true, 55},
      // The battery counts charge: 3.9 of 5 Ah, though its capacity file says 80.
      {"laptop_charging", false, true, 78},
      {"mains_only", false, false, 255},
      {"desktop_with_mouse", false, false, 255},
      // 20 of 20 Wh and 6 of 60 Wh: 33 % by energy, not the mean of 100 % and 10 %.
      {"two_batteries", true, true, 33},
      {"removed_battery", false, false, 255},
  };
  // The system query and the counters read the same way.
  for (const auto& c : cases) {
    expectStatus(LinuxSystem(fixture(c.tree)).powerStatus(), true, c.onBattery, c.hasBattery,
                 c.percent, c.tree);
    expectStatus(os::lnx::makeCounters(fixture(c.tree))->powerStatus(), true, c.onBattery,
                 c.hasBattery, c.percent, std::string("counters: ") + c.tree);
  }
}

TEST(PowerSupplyTrees, EmptyFolderIsAMachineWithoutBattery) {
  linuxtest::TempFolder tmp;
  std::filesystem::create_directories(tmp / "sys/class/power_supply");
  expectStatus(LinuxSystem(tmp.path()).powerStatus(), true, false, false, 255, "empty");
}

TEST(PowerSupplyTrees, MissingFolderIsUnknown) {
  linuxtest::TempFolder tmp;
  expectStatus(LinuxSystem(tmp.path()).powerStatus(), false, false, false, -1, "missing");
}

TEST(PowerSupplyTrees, ThisMachineCanBeAsked) {
  PowerStatus s = LinuxSystem().powerStatus();
  if (!std::filesystem::exists("/sys/class/power_supply")) {
    EXPECT_FALSE(s.known);
  } else {
    EXPECT_TRUE(s.known);
    EXPECT_TRUE(s.hasBattery ? s.percent >= 0 && s.percent <= 255 : s.percent == 255);
  }
}

}  // namespace
