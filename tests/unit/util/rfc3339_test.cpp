/*
 * Checks RFC 3339 text for wall times: it is always written in UTC with a Z, parsed from any
 * offset, and read back to the same instant down to the nanosecond.
 */
#include "util/rfc3339.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::nanoseconds;
using util::fromUnixSeconds;
using util::parseRfc3339;
using util::rfc3339Text;

TEST(Rfc3339, WritesUtcWithFractionOnlyWhenThere) {
  // The fraction is written only when nonzero, with trailing zeros dropped (half a second is .5),
  // using up to nine digits.
  EXPECT_EQ(rfc3339Text(fromUnixSeconds(1797458280)), "2026-12-16T21:58:00Z");
  EXPECT_EQ(rfc3339Text(fromUnixSeconds(1797458280) + nanoseconds(500000000)),
            "2026-12-16T21:58:00.5Z");
  EXPECT_EQ(rfc3339Text(fromUnixSeconds(0) + nanoseconds(1)), "1970-01-01T00:00:00.000000001Z");
  EXPECT_EQ(rfc3339Text(fromUnixSeconds(-1)), "1969-12-31T23:59:59Z");
  EXPECT_EQ(rfc3339Text(fromUnixSeconds(951782400)), "2000-02-29T00:00:00Z");
}

TEST(Rfc3339, ParsesOffsetsAndFractions) {
  struct Case {
    const char* text;
    int64_t unix;
    int64_t nanos;
  };
  // Offsets are subtracted to reach UTC, so 22:58 at +01:00 and 16:28 at -05:30 are both 21:58Z.
  // Lowercase t and z are accepted, and digits past the ninth fraction digit are dropped, not
  // rounded.
  const Case cases[] = {
      {"2026-12-16T21:58:00Z", 1797458280, 0},
      {"2026-12-16t21:58:00z", 1797458280, 0},
      {"2026-12-16T22:58:00+01:00", 1797458280, 0},
      {"2026-12-16T16:28:00-05:30", 1797458280, 0},
      {"2026-12-16T21:58:00.25Z", 1797458280, 250000000},
      {"2026-12-16T21:58:00.1234567891Z", 1797458280, 123456789},
      {"1969-12-31T23:59:59Z", -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto t = parseRfc3339(c.text);
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, fromUnixSeconds(c.unix) + nanoseconds(c.nanos));
  }
}

TEST(Rfc3339, RejectsMalformedAndOutOfRange) {
  // Refused: a missing time or zone, a space in place of T, impossible dates, hour 24, minute or
  // second 60, an empty fraction, an offset without a colon or of 24 hours, trailing text, a sign
  // before the year, and the years 9999 and 0001 at the far ends.
  const char* cases[] = {"",
                         "yesterday",
                         "2026-12-16",
                         "2026-12-16T21:58:00",
                         "2026-12-16 21:58:00Z",
                         "2026-13-16T21:58:00Z",
                         "2026-02-30T21:58:00Z",
                         "2026-12-16T24:00:00Z",
                         "2026-12-16T21:60:00Z",
                         "2026-12-16T21:58:60Z",
                         "2026-12-16T21:58:00.Z",
                         "2026-12-16T21:58:00+0100",
                         "2026-12-16T21:58:00+24:00",
                         "2026-12-16T21:58:00Zjunk",
                         "+2026-12-16T21:58:00Z",
                         "9999-12-31T23:59:59Z",
                         "0001-01-01T00:00:00Z"};
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    EXPECT_FALSE(parseRfc3339(c));
  }
}

TEST(Rfc3339, RoundTripsEveryNanosecond) {
  // Covers no fraction, the smallest and largest nanosecond counts, and one value with trailing
  // zeros to drop.
  for (int64_t ns : {int64_t(0), int64_t(1), int64_t(999999999), int64_t(120000000)}) {
    auto t = fromUnixSeconds(1797458280) + nanoseconds(ns);
    EXPECT_EQ(parseRfc3339(rfc3339Text(t)), t);
  }
}

}  // namespace
