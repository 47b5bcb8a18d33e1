/*
 * Checks that util::guidString writes the fixed 8-4-4-4-12 lowercase hex form and that
 * util::parseGUID reads it back, accepting uppercase too. Any other shape, length, separator
 * placement, brace or non-hex digit is refused.
 */
#include "util/guid.h"

#include <gtest/gtest.h>

namespace {

TEST(Guid, RoundTripsInTheFixedLayout) {
  util::Guid best{0xDED574B5, 0x45A0, 0x4F42, {0x87, 0x37, 0x46, 0x34, 0x5C, 0x09, 0xC2, 0x38}};
  EXPECT_EQ(util::guidString(best), "ded574b5-45a0-4f42-8737-46345c09c238");
  auto back = util::parseGUID("DED574B5-45A0-4F42-8737-46345C09C238");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, best);
}

TEST(Guid, ParsingNeedsAllElevenFields) {
  for (const char* bad : {"", "ded574b5", "ded574b5-45a0-4f42-8737-46345c09c2",
                          "ded574b5-45a0-4f42-873746345c09c238", "xed574b5-45a0-4f42-8737-46345c09c238",
                          "{ded574b5-45a0-4f42-8737-46345c09c238}", "ded574b-545a0-4f42-8737-46345c09c238"})
    EXPECT_FALSE(util::parseGUID(bad)) << bad;
}

}  // namespace
