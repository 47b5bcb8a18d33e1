// Text cut to fit a fixed-size UTF-16 field of a system record.
#include "os/windows/parse/utf16_field.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using os::win::copyUTF16;
using os::win::cutUTF16;

// Joins piece to itself the given number of times; zero times gives empty text.
std::string repeat(std::string_view piece, size_t times) {
  std::string s;
  for (size_t i = 0; i < times; ++i) s += piece;
  return s;
}

// With a 128-unit field at most 127 units are kept, leaving room for the zero. Length is counted
// in UTF-16 units, not bytes. A surrogate pair that would end past unit 127 is dropped whole: 126
// 'a' plus a pair would need 128 units, so the result stops at 126. Zero bytes in the input are
// removed, so "ab\0cd" gives 4.
TEST(CutUTF16, KeepsRoomForTheZeroOfA128UnitTooltip) {
  struct Case {
    const char* name;
    std::string text;
    size_t units;  // expected length
  };
  // In "pairs only", 63 pairs fill 126 units and a 64th pair would reach 128, so the result stops
  // at 126.
  const std::string emoji = "\xF0\x9F\x9A\x80";  // U+1F680, two units
  const Case cases[] = {
      {"empty", "", 0},
      {"short", "Quorvane+", 9},
      {"126 characters", repeat("a", 126), 126},
      {"exactly 127", repeat("a", 127), 127},
      {"128 loses one", repeat("a", 128), 127},
      {"far too long", repeat("a", 1000), 127},
      // Two-byte UTF-8 letters are one unit each: counted in units, not bytes.
      {"127 accented letters", repeat("\xC3\xA9", 127), 127},
      {"a pair ending at 127", repeat("a", 125) + emoji, 127},
      {"a pair across the cut goes whole", repeat("a", 126) + emoji, 126},
      {"pairs only", repeat(emoji, 100), 126},
      {"zeros dropped", std::string("ab\0cd", 5), 4},
  };
  for (const Case& c : cases) {
    const std::u16string cut = cutUTF16(c.text, 128);
    EXPECT_EQ(cut.size(), c.units) << c.name;
    // The last kept unit must never be a high surrogate, because that would leave half a pair.
    if (!cut.empty()) {
      const char16_t last = cut.back();
      EXPECT_FALSE(last >= 0xD800 && last <= 0xDBFF) << c.name << ": ends in half a pair";
    }
  }
}

// Text up to the limit is kept as is. A size of 6 keeps 5 units. "a" plus a pair needs 3 units, so
// it fits a size of 4 but with a size of 3 only "a" remains. An invalid byte becomes the
// replacement character.
TEST(CutUTF16, KeepsTheTextItselfUpToTheCut) {
  EXPECT_EQ(cutUTF16("Quorvane+ \xE2\x80\x93 Boosting Blender", 128),
            u"Quorvane+ \u2013 Boosting Blender");
  EXPECT_EQ(cutUTF16("Still here", 6), u"Still");
  EXPECT_EQ(cutUTF16("a\xF0\x9F\x9A\x80"
                     "b",
                     4),
            u"a\U0001F680");
  EXPECT_EQ(cutUTF16("a\xF0\x9F\x9A\x80"
                     "b",
                     3),
            u"a");
  EXPECT_EQ(cutUTF16("bad \xFF byte", 128), u"bad \uFFFD byte");
}

// Sizes 0 and 1 leave no room for any unit besides the zero, so the result is empty; a size of 2
// holds one unit.
TEST(CutUTF16, FieldsTooSmallForAnyText) {
  EXPECT_EQ(cutUTF16("abc", 0), u"");
  EXPECT_EQ(cutUTF16("abc", 1), u"");
  EXPECT_EQ(cutUTF16("abc", 2), u"a");
}

// copyUTF16 takes the field's length from its array type. It writes the cut text and one zero,
// then returns the number of units before the zero. Units after the zero are not touched, as the
// '#' fill shows.
TEST(CopyUTF16, WritesTheCutTextAndItsZeroOnly) {
  char16_t field[8];
  for (auto& u : field) u = u'#';
  EXPECT_EQ(copyUTF16(field, "Quorvane+"), 7u);
  EXPECT_EQ(std::u16string(field, 8), std::u16string(u"Quorvan") + u'\0');

  for (auto& u : field) u = u'#';
  EXPECT_EQ(copyUTF16(field, "abc"), 3u);
  EXPECT_EQ(std::u16string(field, 8), std::u16string(u"abc\0####", 8)) << "the rest is left alone";

  // The sizes of the shell's fields: tooltip, notice title, notice text.
  char16_t tip[128], title[64], info[256];
  // Given 300 characters, each field takes its size minus one, and the zero lands in the last
  // slot.
  EXPECT_EQ(copyUTF16(tip, repeat("t", 300)), 127u);
  EXPECT_EQ(tip[127], 0);
  EXPECT_EQ(copyUTF16(title, repeat("t", 300)), 63u);
  EXPECT_EQ(title[63], 0);
  EXPECT_EQ(copyUTF16(info, repeat("t", 300)), 255u);
  EXPECT_EQ(info[255], 0);
}

}  // namespace
