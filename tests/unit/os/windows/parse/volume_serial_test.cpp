// Volume serial numbers as text, and the letters of the logical drives' bit mask.
#include <gtest/gtest.h>

#include "os/windows/parse/volume_serial.h"

namespace {

TEST(VolumeSerial, EightUpperCaseHexDigitsWithLeadingZeros) {
  struct Case {
    uint32_t serial;
    const char* text;
  } cases[] = {
      {0, "00000000"}, {0x1A2B, "00001A2B"}, {0xDEADBEEF, "DEADBEEF"}, {0xFFFFFFFF, "FFFFFFFF"},
      {0x0ABCDEF0, "0ABCDEF0"},
  };
  for (const Case& c : cases) EXPECT_EQ(os::win::volumeSerialText(c.serial), c.text) << c.serial;
}

TEST(VolumeSerial, DriveLettersFromTheMaskInOrder) {
  EXPECT_EQ(os::win::driveLetters(0), std::vector<std::string>{});
  EXPECT_EQ(os::win::driveLetters(0b1101), (std::vector<std::string>{"A:", "C:", "D:"}));
  EXPECT_EQ(os::win::driveLetters(1u << 25), std::vector<std::string>{"Z:"});
  // Bits above Z name no drive.
  EXPECT_EQ(os::win::driveLetters(0xFE000000u), std::vector<std::string>{"Z:"});
}

}  // namespace
