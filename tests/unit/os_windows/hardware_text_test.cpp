/*
 * Checks the registry text parsers: CPU names are trimmed and inner whitespace runs collapsed,
 * build numbers keep only their digits, and the system drive has a default and is upper-cased.
 */
#include "os/windows/parse/hardware_text.h"

#include <gtest/gtest.h>

namespace os::win {
namespace {

TEST(HardwareText, CpuName) {
  EXPECT_EQ(cpuNameFromRegistry("  Intel(R) Core(TM) i7-9700K CPU @ 3.60GHz   "),
            "Intel(R) Core(TM) i7-9700K CPU @ 3.60GHz");
  EXPECT_EQ(cpuNameFromRegistry("AMD Ryzen 9 5900X 12-Core Processor\t\t\r\n"), "AMD Ryzen 9 5900X 12-Core Processor");
  // A mixed run of space, tab and newline inside the name becomes a single space.
  EXPECT_EQ(cpuNameFromRegistry("a \t\n b"), "a b");
  EXPECT_EQ(cpuNameFromRegistry(" \t "), "");
  EXPECT_EQ(cpuNameFromRegistry(""), "");
}

TEST(HardwareText, BuildNumber) {
  struct Case {
    const char* raw;
    int want;
  };
  // Non-digits are dropped rather than ending the number, so "226x31" gives 22631; no digits at
  // all, or a value too large for an int, both give 0.
  const std::vector<Case> cases = {
      {"22631", 22631}, {"226x31", 22631}, {" 19045 ", 19045}, {"", 0},
      {"abc", 0},       {"0", 0},          {"99999999999999", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(buildNumberFromRegistry(c.raw), c.want) << c.raw;
}

TEST(HardwareText, SystemDrive) {
  // An empty value falls back to "C:"; a lower-case letter is upper-cased.
  EXPECT_EQ(systemDriveFrom(""), "C:");
  EXPECT_EQ(systemDriveFrom("d:"), "D:");
  EXPECT_EQ(systemDriveFrom("C:"), "C:");
}

}  // namespace
}  // namespace os::win
