/*
 * Checks three text helpers against tables of input and expected output: hex digit values,
 * whitespace collapsing and trimming, and pulling a number out of the digits in a string. Each
 * table row is checked on its own, and a failing row prints its input.
 */
#include "util/strings.h"

#include <gtest/gtest.h>

namespace {

TEST(HexDigit, BothCasesAndNothingAroundThem) {
  // Each pair is a character and the value hexDigit must give for it, with -1 for anything that is
  // not a hex digit.
  const std::pair<char, int> cases[] = {
      {'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
      // The neighbours of each range in ASCII.
      {'/', -1}, {':', -1}, {'`', -1}, {'g', -1}, {'@', -1}, {'G', -1},
      {' ', -1}, {'\0', -1}, {char(0xB0), -1},
  };
  // Printing the character as an int makes control and high-bit characters such as '\0' readable
  // in a failure message.
  for (auto [c, value] : cases) EXPECT_EQ(util::hexDigit(c), value) << int(c);
}

TEST(CollapseSpaces, RunsBecomeOneBlankAndTheEndsGo) {
  // Any run of blanks, tabs, line ends, vertical tabs or form feeds becomes one space, and blanks
  // at either end are dropped. Input made only of whitespace collapses to the empty string.
  const std::pair<const char*, const char*> cases[] = {
      {"  Intel(R) Core(TM)   i7-9700K\tCPU @ 3.60GHz  ", "Intel(R) Core(TM) i7-9700K CPU @ 3.60GHz"},
      {"AMD Ryzen 9 5900X 12-Core Processor\t\t\r\n", "AMD Ryzen 9 5900X 12-Core Processor"},
      {"a \t\n\v\f b", "a b"},
      {" \t ", ""},
      {"", ""},
  };
  for (auto [in, out] : cases) EXPECT_EQ(util::collapseSpaces(in), out) << in;
  // trim removes whitespace only at the ends, so the single inner space of "x y" stays.
  EXPECT_EQ(util::trim("\v\f x y \r\n"), "x y");
}

TEST(DigitsNumber, DigitsInOrderOrZero) {
  // Non-digit characters are skipped, not treated as the end, so "226x31" reads as 22631. A value
  // above 2147483647, the largest 32-bit int, gives 0, the same result as no digits at all.
  const std::pair<const char*, int> cases[] = {
      {"22631", 22631}, {"226x31", 22631}, {" 19045 ", 19045}, {"", 0},
      {"abc", 0},       {"0", 0},          {"2147483647", 2147483647},
      {"2147483648", 0}, {"99999999999999", 0},
  };
  for (auto [in, want] : cases) EXPECT_EQ(util::digitsNumber(in), want) << in;
}

}  // namespace
