// What SYSTEM_POWER_STATUS says about the battery.
#include "os/windows/parse/power_decode.h"

#include <gtest/gtest.h>

namespace {

// Raw power bytes fed to decodePowerStatus, followed by the decoded fields each row expects.
struct PowerCase {
  const char* what;
  uint8_t ac, flag, percent;
  bool onBattery, hasBattery;
  int expectedPercent;
};

// The cases expect known to be true even when every byte is 255. The percent passes through
// unchanged, 255 included. onBattery holds only when the AC byte is 0, and hasBattery is false for
// the flag values 128 and 255.
TEST(DecodePowerStatus, ReadsTheThreeFields) {
  const PowerCase cases[] = {
      {"desktop without battery", 1, 128, 255, false, false, 255},
      {"laptop on mains, charging", 1, 8, 40, false, true, 40},
      {"laptop on battery, high", 0, 1, 90, true, true, 90},
      {"laptop on battery, critical", 0, 4, 3, true, true, 3},
      {"unknown battery state", 255, 255, 255, false, false, 255},
      {"battery with no flags set", 1, 0, 100, false, true, 100},
  };
  for (const auto& c : cases) {
    const os::PowerStatus s = os::win::decodePowerStatus(c.ac, c.flag, c.percent);
    EXPECT_TRUE(s.known) << c.what;
    EXPECT_EQ(s.onBattery, c.onBattery) << c.what;
    EXPECT_EQ(s.hasBattery, c.hasBattery) << c.what;
    EXPECT_EQ(s.percent, c.expectedPercent) << c.what;
  }
}

}  // namespace
