/*
 * Checks utf16ToUtf8 in two forms: one reads a pointer and a unit count, the other reads UTF-16LE
 * bytes from a span at a byte offset with a unit limit. The boolean decides whether reading stops
 * at the first zero unit. Both forms get the same units and must give the same text, with unpaired
 * surrogates turned into the replacement character.
 */
#include "os/windows/parse/utf16_text.h"

#include <gtest/gtest.h>

#include "unit/os/windows/parse/byte_builder.h"

namespace os::win {
namespace {

using testbuf::Bytes;

TEST(Utf16Text, ConvertsAllPlanes) {
  struct Case {
    const char* what;
    std::u16string units;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"ASCII", u"chrome.exe", "chrome.exe"},
      {"two-byte", u"caf\u00e9", "caf\xc3\xa9"},
      {"three-byte", u"\u4e2d\u6587", "\xe4\xb8\xad\xe6\x96\x87"},
      {"surrogate pair", u"\U0001F600", "\xf0\x9f\x98\x80"},
      {"lone high surrogate", std::u16string(1, char16_t(0xD800)) + u"a",
       "\xef\xbf\xbd"
       "a"},
      {"lone low surrogate", std::u16string(1, char16_t(0xDC00)), "\xef\xbf\xbd"},
      {"high surrogate at the end", u"a" + std::u16string(1, char16_t(0xDBFF)), "a\xef\xbf\xbd"},
  };
  // Every case goes through both forms, so the two must agree.
  for (const auto& c : cases) {
    EXPECT_EQ(utf16ToUtf8(c.units.data(), c.units.size(), true), c.want) << c.what;
    Bytes b;
    b.utf16(0, c.units, false);
    EXPECT_EQ(utf16ToUtf8(b.span(), 0, 1000, false), c.want) << c.what;
  }
}

// The units start at byte offset 2, and one extra byte follows them. The odd trailing byte is
// never read as a unit, and an odd offset pairs bytes across unit boundaries. An offset at or past
// the end, a huge offset and count, or a null pointer all give empty text.
TEST(Utf16Text, BoundsAndTerminators) {
  Bytes b;
  b.utf16(2, std::u16string(u"ab\0cd", 5), false);
  b.b.push_back(0x41);  // odd trailing byte
  EXPECT_EQ(utf16ToUtf8(b.span(), 2, 100, true), "ab");
  EXPECT_EQ(utf16ToUtf8(b.span(), 2, 100, false), std::string("ab\0cd", 5));
  // A limit of 1 reads just one unit.
  EXPECT_EQ(utf16ToUtf8(b.span(), 2, 1, false), "a");
  EXPECT_EQ(utf16ToUtf8(b.span(), 3, 1, false), "\xe6\x88\x80");  // misaligned start reads as found
  EXPECT_EQ(utf16ToUtf8(b.span(), b.b.size(), 100, false), "");
  EXPECT_EQ(utf16ToUtf8(b.span(), b.b.size() + 10, 100, false), "");
  EXPECT_EQ(utf16ToUtf8(b.span(), UINT64_MAX, UINT64_MAX, false), "");
  EXPECT_EQ(utf16ToUtf8(nullptr, 5, true), "");
}

}  // namespace
}  // namespace os::win
