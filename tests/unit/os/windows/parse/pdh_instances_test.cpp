/*
 * Checks the helpers that read performance-counter instance names and thermal readings. Drive
 * instances become upper-case keys only in the exact letter-colon form. Loopback adapters are
 * recognised by "loopback" anywhere in the name, in any letter case. Zone temperatures are
 * converted from Kelvin or tenths of Kelvin and then passed through monitor::hottestZone, which
 * drops implausible values and keeps the hottest.
 */
#include "os/windows/parse/pdh_instances.h"

#include <gtest/gtest.h>

#include <vector>

#include "monitor/thermal.h"

namespace os::win {
namespace {

// Only the two-character letter-colon form is accepted, and a lower-case letter is raised. Totals,
// volume names, a trailing backslash and reversed or partial forms give no key.
TEST(PdhInstances, DriveKeys) {
  struct Case {
    const char* name;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {"C:", "C:"},
      {"c:", "C:"},
      {"z:", "Z:"},
      {"_Total", std::nullopt},
      {"HarddiskVolume3", std::nullopt},
      {"C:\\", std::nullopt},
      {"C", std::nullopt},
      {":C", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(driveKeyFromInstance(c.name), c.want) << c.name;
}

// "loopbac" is one letter short, so it must not match.
TEST(PdhInstances, LoopbackInAnyLetterCase) {
  struct Case {
    const char* name;
    bool want;
  };
  const std::vector<Case> cases = {
      {"Software Loopback Interface 1", true},
      {"LOOPBACK", true},
      {"my-loopBack-adapter", true},
      {"loopbac", false},
      {"Intel[R] Ethernet Connection I219-V", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isLoopbackInstance(c.name), c.want) << c.name;
}

// Worked numbers: 3000 tenths of a Kelvin is 300 K, which is 26.85 °C. The readings 0 and 5000
// give −273.15 and 226.85 °C and are rejected by the window. 3131.5 and 3441.5 give 40 and 71 °C,
// so 71 wins.
TEST(PdhInstances, ZoneTemperaturesThroughTheThermalWindow) {
  EXPECT_NEAR(celsiusFromTenthKelvin(3000), 26.85, 1e-9);
  EXPECT_NEAR(celsiusFromKelvin(318.15), 45.0, 1e-9);
  // 0 K and 500 K fall outside the window; the hottest plausible zone wins.
  const std::vector<double> zones = {celsiusFromTenthKelvin(0), celsiusFromTenthKelvin(5000),
                                     celsiusFromTenthKelvin(3131.5),
                                     celsiusFromTenthKelvin(3441.5)};
  const auto t = monitor::hottestZone(zones, {});
  ASSERT_TRUE(t.has_value());
  EXPECT_NEAR(*t, 71.0, 1e-9);
  // When every zone falls outside the window, the result is an empty optional rather than a value.
  EXPECT_FALSE(monitor::hottestZone({celsiusFromTenthKelvin(0), celsiusFromTenthKelvin(5000)}, {}));
}

}  // namespace
}  // namespace os::win
