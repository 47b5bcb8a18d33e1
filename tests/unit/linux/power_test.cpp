/*
 * Checks how the Linux layer turns power_supply entries into a PowerStatus: whole fixture trees
 * read through LinuxSystem, an empty or missing class folder, the machine running the test, and
 * powerStatusOf combining supplies built by hand. expectStatus compares known, onBattery,
 * hasBattery and percent, and tags each failure with the case name. The expected values keep two
 * conventions. When the folder is read but no percentage is known, percent is 255. When the folder
 * cannot be read at all, known is false and percent is -1.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "linux_test_support.h"
#include "os/linux/parse/power_supply.h"
#include "os/linux/system.h"

namespace {

using os::PowerStatus;
using os::linux::LinuxSystem;
using os::linux::PowerSupply;

// LinuxSystem takes this fixture folder as its root in place of the real one; the tests below
// build sys/class/power_supply under a temporary root the same way.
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
  struct Case { const char* tree; bool onBattery, hasBattery; int percent; };
  const Case cases[] = {
      // The mouse's own battery (scope Device) at 10 % is not the laptop's.
      {"laptop_discharging", true, true, 55},
      {"laptop_charging", false, true, 80},
      {"mains_only", false, false, 255},
      {"desktop_with_mouse", false, false, 255},
  };
  for (const auto& c : cases)
    expectStatus(LinuxSystem(fixture(c.tree)).powerStatus(), true, c.onBattery, c.hasBattery,
                 c.percent, c.tree);
}

// The class folder is present but holds no supply, so the machine is known and has no battery; in
// the next test the folder is absent, and the status is unknown.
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
  // What this machine reports depends on its hardware, so only the rules are checked: known
  // follows the folder's existence, and a status without a battery carries 255.
  if (!std::filesystem::exists("/sys/class/power_supply")) {
    EXPECT_FALSE(s.known);
  } else {
    EXPECT_TRUE(s.known);
    EXPECT_TRUE(s.hasBattery ? s.percent >= 0 && s.percent <= 255 : s.percent == 255);
  }
}

TEST(PowerStatusOf, CombinesSupplies) {
  auto battery = [](const char* status, int capacity, int present = 1) {
    PowerSupply p;
    p.type = "Battery";
    p.status = status;
    p.capacity = capacity;
    p.present = present;
    return p;
  };
  auto external = [](const char* type, int online) {
    PowerSupply p;
    p.type = type;
    p.online = online;
    return p;
  };
  struct Case { const char* what; std::vector<PowerSupply> supplies; bool onBattery, hasBattery; int percent; };
  // Worked cases: 40 and 61 average to 50.5 and 51 is expected, so the mean is rounded. A capacity
  // of 104 is capped at 100, and a battery with present 0 is ignored. An offline mains supply
  // makes an Unknown status count as on battery, but with no external supply Unknown does not. Any
  // one external supply online means not on battery.
  const Case cases[] = {
      {"nothing", {}, false, false, 255},
      {"two batteries average", {battery("Discharging", 40), battery("Discharging", 61)}, true, true, 51},
      {"battery without capacity", {battery("Discharging", -1)}, true, true, 255},
      {"capacity above 100 is 100", {battery("Full", 104)}, false, true, 100},
      {"battery not present", {battery("Unknown", 0, 0), external("Mains", 1)}, false, false, 255},
      {"mains offline, status unknown", {battery("Unknown", 30), external("Mains", 0)}, true, true, 30},
      {"no mains information, not discharging", {battery("Unknown", 30)}, false, true, 30},
      {"usb-c supply online", {battery("Discharging", 30), external("USB", 1)}, false, true, 30},
      {"one of two supplies online", {battery("Charging", 90), external("Mains", 0), external("USB_PD", 1)}, false, true, 90},
  };
  for (const auto& c : cases)
    expectStatus(os::linux::powerStatusOf(c.supplies), true, c.onBattery, c.hasBattery, c.percent, c.what);
}

// Only a plain non-negative integer is accepted, optionally wrapped in whitespace such as the
// newline sysfs values end with; empty, signed or trailing-garbage text yields -1.
TEST(PowerStatusOf, ReadsSysfsNumbers) {
  EXPECT_EQ(os::linux::parseSysNumber("55\n"), 55);
  EXPECT_EQ(os::linux::parseSysNumber(" 0 "), 0);
  EXPECT_EQ(os::linux::parseSysNumber(""), -1);
  EXPECT_EQ(os::linux::parseSysNumber("abc"), -1);
  EXPECT_EQ(os::linux::parseSysNumber("-3"), -1);
  EXPECT_EQ(os::linux::parseSysNumber("12x"), -1);
}

}  // namespace
