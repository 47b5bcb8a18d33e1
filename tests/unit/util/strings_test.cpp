#include "util/strings.h"

#include <gtest/gtest.h>

namespace {

TEST(HexDigit, BothCasesAndNothingAroundThem) {
  const std::pair<char, int> cases[] = {
      {'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
      // The neighbours of each range in ASCII.
      {'/', -1}, {':', -1}, {'`', -1}, {'g', -1}, {'@', -1}, {'G', -1},
      {' ', -1}, {'\0', -1}, {char(0xB0), -1},
  };
  for (auto [c, value] : cases) EXPECT_EQ(util::hexDigit(c), value) << int(c);
}

}  // namespace
