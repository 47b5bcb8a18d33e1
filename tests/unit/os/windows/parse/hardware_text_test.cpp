#include "os/windows/parse/hardware_text.h"

#include <gtest/gtest.h>

namespace os::win {
namespace {

// The white space and digit rules themselves are util's, tested there.
TEST(HardwareText, RegistryTextsFollowTheCommonRules) {
  EXPECT_EQ(cpuNameFromRegistry("  Intel(R) Core(TM)   i7-9700K\tCPU @ 3.60GHz \r\n"),
            "Intel(R) Core(TM) i7-9700K CPU @ 3.60GHz");
  EXPECT_EQ(buildNumberFromRegistry(" 22631 "), 22631);
}

TEST(HardwareText, SystemDrive) {
  EXPECT_EQ(systemDriveFrom(""), "C:");
  EXPECT_EQ(systemDriveFrom("d:"), "D:");
  EXPECT_EQ(systemDriveFrom("C:"), "C:");
}

}  // namespace
}  // namespace os::win
