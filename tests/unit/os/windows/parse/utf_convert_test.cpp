// UTF-8 <-> UTF-16 for the Windows build.
#include "os/windows/parse/utf_convert.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using os::win::fromUtf16;
using os::win::toUtf16;

// Valid UTF-8, including an embedded zero and the highest code point, must come back unchanged
// through toUtf16 and then fromUtf16. A four-byte sequence becomes a surrogate pair.
TEST(UtfConvert, ValidTextRoundTrips) {
  const std::string texts[] = {
      "",
      "plain ASCII",
      "caf\xc3\xa9",                           // 2 bytes
      "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",  // 3 bytes
      "\xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",     // 4 bytes, the last code point
      std::string("zero\0inside", 11),
  };
  for (const auto& t : texts) EXPECT_EQ(fromUtf16(toUtf16(t)), t);
  EXPECT_EQ(toUtf16("\xf0\x9f\x98\x80"), std::u16string(u"\xD83D\xDE00"));
  EXPECT_EQ(toUtf16("\xe2\x82\xac"), std::u16string(u"\u20AC"));
}

struct BrokenUtf8 {
  const char* what;
  std::string in;
  std::u16string out;
};

// In these cases each byte of a bad sequence becomes its own replacement unit. Overlong forms,
// encoded surrogates and values above the Unicode maximum are not accepted even in part. A
// truncated sequence gives one replacement per byte present, and ASCII that follows it is still
// kept.
TEST(UtfConvert, BrokenUtf8BecomesReplacementCharacters) {
  const BrokenUtf8 cases[] = {
      {"lone continuation", "a\x80z", u"a\uFFFDz"},
      {"overlong slash", "\xc0\xaf", u"\uFFFD\uFFFD"},
      {"truncated at the end", "a\xe2\x82", u"a\uFFFD\uFFFD"},
      {"truncated before ASCII", "\xe2\x82z", u"\uFFFD\uFFFDz"},
      {"encoded surrogate", "\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"invalid lead byte",
       "\xff"
       "a",
       u"\uFFFDa"},
  };
  for (const auto& c : cases) EXPECT_EQ(toUtf16(c.in), c.out) << c.what;
}

// On the way back, a high surrogate with no low one after it, or a low surrogate with no high one
// before it, gives one replacement character each. The unit that follows, such as 'x', is still
// read.
TEST(UtfConvert, UnpairedSurrogatesBecomeReplacementCharacters) {
  EXPECT_EQ(fromUtf16(std::u16string(1, char16_t(0xD83D))), "\xef\xbf\xbd");
  EXPECT_EQ(fromUtf16(std::u16string{char16_t(0xDE00), char16_t(0xD83D)}),
            "\xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_EQ(fromUtf16(std::u16string{char16_t(0xD83D), u'x'}), "\xef\xbf\xbdx");
}

}  // namespace
