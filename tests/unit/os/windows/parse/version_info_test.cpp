/*
 * Checks how version-resource language keys and string queries are built and how answers are
 * judged. versionLanguages turns the translation table, four bytes per entry, into lower-case
 * eight-hex-digit keys, at most eight of them, and in every case shown appends the same three
 * fallbacks. versionStringQueries turns each key into a StringFileInfo path for a named field.
 * versionStringAnswer decides whether the returned units count as text, and versionInfoSizeOk
 * bounds the buffer size.
 */
#include "os/windows/parse/version_info.h"

#include <gtest/gtest.h>

#include "unit/os/windows/parse/byte_builder.h"

namespace os::win {
namespace {

using testbuf::Bytes;
using Strings = std::vector<std::string>;

// Writes each pair as two 16-bit values, language first and then code page, at four bytes per
// entry.
Bytes translations(const std::vector<std::pair<uint16_t, uint16_t>>& pairs) {
  Bytes b;
  for (size_t i = 0; i < pairs.size(); ++i) {
    b.u16(i * 4, pairs[i].first);
    b.u16(i * 4 + 2, pairs[i].second);
  }
  return b;
}

// A table shorter than 4 bytes counts as no table, and a partial entry after whole ones is
// ignored. Keys equal to a fallback are not removed, so 040904b0 can appear twice.
TEST(VersionLanguages, TranslationTableFirstThenTheThreeFallbacks) {
  struct Case {
    const char* what;
    Bytes table;
    Strings want;
  };
  Bytes odd = translations({{0x0407, 0x04E4}});
  odd.b.push_back(0x09);  // a stray byte after the entry
  Bytes short3;
  short3.b = {0x09, 0x04, 0xb0};
  const std::vector<Case> cases = {
      {"no table", Bytes(), {"040904b0", "040904e4", "000004b0"}},
      {"fewer than 4 bytes", short3, {"040904b0", "040904e4", "000004b0"}},
      {"one entry",
       translations({{0x0407, 0x04B0}}),
       {"040704b0", "040904b0", "040904e4", "000004b0"}},
      {"odd length", odd, {"040704e4", "040904b0", "040904e4", "000004b0"}},
      {"upper hex digits come out lower-case",
       translations({{0xABCD, 0xEF01}}),
       {"abcdef01", "040904b0", "040904e4", "000004b0"}},
      {"same as a fallback is still tried in its place",
       translations({{0x0409, 0x04B0}}),
       {"040904b0", "040904b0", "040904e4", "000004b0"}},
  };
  for (const auto& c : cases) EXPECT_EQ(versionLanguages(c.table.span()), c.want) << c.what;
}

// 1000 entries are cut to the first eight, 0400 through 0407. The three fallbacks bring the total
// to 11, and index 8 is the first fallback.
TEST(VersionLanguages, AtMostEightEntries) {
  std::vector<std::pair<uint16_t, uint16_t>> many;
  for (uint16_t i = 0; i < 1000; ++i) many.push_back({uint16_t(0x0400 + i), 0x04B0});
  Strings got = versionLanguages(translations(many).span());
  ASSERT_EQ(got.size(), 11u);
  EXPECT_EQ(got[0], "040004b0");
  EXPECT_EQ(got[7], "040704b0");
  EXPECT_EQ(got[8], "040904b0");
}

// Each key becomes \StringFileInfo\<key>\<field> in the same order. An empty table still gives the
// fallback queries, starting with 040904b0.
TEST(VersionLanguages, QueryPaths) {
  Strings got = versionStringQueries(translations({{0x0411, 0x04B0}}).span(), "FileDescription");
  EXPECT_EQ(got, (Strings{"\\StringFileInfo\\041104b0\\FileDescription",
                          "\\StringFileInfo\\040904b0\\FileDescription",
                          "\\StringFileInfo\\040904e4\\FileDescription",
                          "\\StringFileInfo\\000004b0\\FileDescription"}));
  EXPECT_EQ(versionStringQueries({}, "CompanyName")[0], "\\StringFileInfo\\040904b0\\CompanyName");
}

// The length is in units and may include the terminator, and the text ends at its first zero. Zero
// length, a lone terminator, whitespace only or a null pointer gives nullopt. Spaces around other
// text are kept.
TEST(VersionLanguages, WhichAnswersCount) {
  struct Case {
    const char* what;
    std::u16string units;  // as VerQueryValueW returns them, terminator included
    uint32_t length;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {"plain text", std::u16string(u"Google Chrome\0", 14), 14, "Google Chrome"},
      {"one unit is only the terminator", std::u16string(u"\0", 1), 1, std::nullopt},
      {"single character and terminator", std::u16string(u"X\0", 2), 2, "X"},
      {"zero length", u"abc", 0, std::nullopt},
      {"white space only", std::u16string(u" \t \0", 4), 4, std::nullopt},
      {"surrounding space is kept", std::u16string(u" Tool \0", 7), 7, " Tool "},
      {"length without terminator", u"abc", 3, "abc"},
      {"text ends at its first zero", std::u16string(u"ab\0cd\0", 6), 6, "ab"},
      {"non-ASCII", std::u16string(u"\u30e1\u30e2\u5e33\0", 4), 4,
       "\xe3\x83\xa1\xe3\x83\xa2\xe5\xb8\xb3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(versionStringAnswer(c.units.data(), c.length), c.want) << c.what;
  EXPECT_EQ(versionStringAnswer(nullptr, 10), std::nullopt);
}

// Accepted sizes run from 1 to 4194303, one below 4 MiB (4 × 1024 × 1024 = 4194304); 0 and 4194304
// are refused.
TEST(VersionLanguages, SizeLimits) {
  EXPECT_FALSE(versionInfoSizeOk(0));
  EXPECT_TRUE(versionInfoSizeOk(1));
  EXPECT_TRUE(versionInfoSizeOk(4194303));
  EXPECT_FALSE(versionInfoSizeOk(4194304));
}

}  // namespace
}  // namespace os::win
