// traceroute and tracepath lines: fractional times rounded up, silent routers, headers.
#include <gtest/gtest.h>

#include "os/linux/parse/traceroute.h"

namespace {

using os::RawHop;
using os::lnx::parseTracepathLine;
using os::lnx::parseTracerouteLine;

TEST(Traceroute, ReadsHopsWithTimesRoundedUp) {
  EXPECT_FALSE(parseTracerouteLine("traceroute to 203.0.113.9 (203.0.113.9), 24 hops max, 60 byte packets"));
  // The time kept is the smallest answer rounded up to whole milliseconds. 0.380 gives 1, 12.2
  // gives 13 with the * skipped, and 0.9 gives 1 where 1.001 would give 2.
  EXPECT_EQ(parseTracerouteLine(" 1  10.0.0.1  0.428 ms  0.391 ms  0.380 ms"), (RawHop{1, "10.0.0.1", 1}));
  EXPECT_EQ(parseTracerouteLine(" 2  203.0.113.9  12.2 ms  *  13.9 ms"), (RawHop{2, "203.0.113.9", 13}));
  // A hop where every probe got no answer has an empty address and time -1.
  EXPECT_EQ(parseTracerouteLine(" 3  * * *"), (RawHop{3, "", -1}));
  EXPECT_EQ(parseTracerouteLine(" 4  * 198.51.100.1  5.1 ms 198.51.100.2  0.2 ms"),
            (RawHop{4, "198.51.100.1", 6}));  // the first router that answered, its times
  EXPECT_EQ(parseTracerouteLine("10  2001:db8::1  1.001 ms  0.9 ms  0.95 ms"), (RawHop{10, "2001:db8::1", 1}));
  EXPECT_FALSE(parseTracerouteLine(" 5"));
  // A hop number with nothing after it is refused, and so is hop 65.
  EXPECT_FALSE(parseTracerouteLine("65  10.0.0.1  1 ms"));
}

TEST(Tracepath, ReadsHopsAndSkipsNotes) {
  // Lines with "?:" for the local host are notes, not hops. Times are rounded up as in traceroute
  // (0.114 gives 1, 12.5 gives 13), and trailing words such as pmtu or "reached" are ignored.
  EXPECT_EQ(parseTracepathLine(" 1?: [LOCALHOST]                      pmtu 1500"), std::nullopt);
  EXPECT_EQ(parseTracepathLine(" 1:  10.0.0.1                                           0.114ms"),
            (RawHop{1, "10.0.0.1", 1}));
  EXPECT_EQ(parseTracepathLine(" 2:  203.0.113.9                                       12.5ms reached"),
            (RawHop{2, "203.0.113.9", 13}));
  EXPECT_EQ(parseTracepathLine(" 3:  no reply"), (RawHop{3, "", -1}));
  EXPECT_EQ(parseTracepathLine(" 1:  10.0.0.1  0.1ms pmtu 1500"), (RawHop{1, "10.0.0.1", 1}));
  EXPECT_FALSE(parseTracepathLine("     Resume: pmtu 1500 hops 2 back 2"));
  EXPECT_FALSE(parseTracepathLine(""));
}

}  // namespace
