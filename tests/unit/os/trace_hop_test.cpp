// tracert's lines, in English and German, read as hops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/trace_hop.h"

namespace {

using os::RawHop;

// Keeps only the lines parseHop accepts, in order, so headers and blank lines drop out.
std::vector<RawHop> hopsOf(const std::vector<std::string>& lines) {
  std::vector<RawHop> out;
  for (const auto& l : lines)
    if (auto h = os::parseHop(l)) out.push_back(*h);
  return out;
}

TEST(ParseHop, EnglishOutput) {
  auto hops = hopsOf({
      "",
      "Tracing route to 203.0.113.9 over a maximum of 24 hops",
      "",
      "  1    <1 ms    <1 ms    <1 ms  192.168.1.1",
      "  3    12 ms    <1 ms    14 ms  203.0.113.9",
      "  5     *        *        *     Request timed out.",
      " 12    25 ms    24 ms    26 ms  [2001:db8::1]",
      "Trace complete.",
  });
  // The third RawHop field is the smallest of the three times, with <1 counting as 1: 12, <1, 14
  // gives 1 and 25, 24, 26 gives 24; a row of stars gives -1 and no address.
  ASSERT_EQ(hops.size(), 4u);
  EXPECT_EQ(hops[0], (RawHop{1, "192.168.1.1", 1}));
  EXPECT_EQ(hops[1], (RawHop{3, "203.0.113.9", 1}));
  EXPECT_EQ(hops[2], (RawHop{5, "", -1}));
  // The brackets around an IPv6 address are stripped.
  EXPECT_EQ(hops[3], (RawHop{12, "2001:db8::1", 24}));
}

TEST(ParseHop, GermanOutput) {
  auto hops = hopsOf({
      "Routenverfolgung zu 198.51.100.7 über maximal 24 Hops",
      "  1     2 ms     1 ms     1 ms  10.0.0.1",
      "  2     *        *        *     Zeitüberschreitung der Anforderung.",
      "  3    31 ms    30 ms    29 ms  198.51.100.7",
      "Ablaufverfolgung beendet.",
  });
  ASSERT_EQ(hops.size(), 3u);
  EXPECT_EQ(hops[0], (RawHop{1, "10.0.0.1", 1}));
  EXPECT_EQ(hops[1], (RawHop{2, "", -1}));
  EXPECT_EQ(hops[2], (RawHop{3, "198.51.100.7", 29}));
}

TEST(ParseHop, NumbersOutsideOneToSixtyFourAndLinesWithoutTimesAreNoHops) {
  // Hop numbers 0 and 65 fall outside 1 to 64, and the other lines lack a leading number or a
  // time.
  for (const char* line : {"  0    1 ms  10.0.0.1", " 65    1 ms  10.0.0.1", "  7  10.0.0.1",
                           "12 hops max", "x 1 ms", "  3"})
    EXPECT_FALSE(os::parseHop(line)) << line;
  // 64 is still accepted; the time is read even though the host name leaves the address empty.
  auto h = os::parseHop(" 64    7 ms  host.example");
  ASSERT_TRUE(h);
  EXPECT_EQ(*h, (RawHop{64, "", 7}));  // a name is no address
}

}  // namespace
