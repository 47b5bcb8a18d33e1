// Registry value bytes as text and numbers.
#include "os/windows/parse/reg_decode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "unit/os/windows/parse/byte_builder.h"

namespace {

// Registry value type codes for the non-text cases; the two string types come from the header.
constexpr uint32_t kDword = 4, kBinary = 3, kMultiSz = 7;

// UTF-16LE bytes of the given units.
std::vector<uint8_t> le16(std::u16string_view units) {
  testbuf::Bytes b;
  b.utf16(0, units, false);
  // Only the raw bytes are returned, because regDecodeString takes bytes rather than the builder.
  return b.b;
}

// An expected nullopt means the value must be refused, not read as empty text.
struct StringCase {
  const char* what;
  uint32_t type;
  std::vector<uint8_t> bytes;
  std::optional<std::string> expected;
};

// Decoding stops at the first zero unit or at the last whole unit, so a missing terminator is
// accepted and an odd last byte is dropped. Fewer than two bytes, or any type other than the two
// string types, gives nullopt, while a lone terminator gives empty text. A lone surrogate becomes
// the replacement character.
TEST(RegDecodeString, ReadsUpToTheFirstZeroOrTheEnd) {
  const StringCase cases[] = {
      {"with terminator", os::win::kRegSz, le16(u"hello\0"), "hello"},
      {"without terminator", os::win::kRegSz, le16(u"hello"), "hello"},
      {"embedded zero", os::win::kRegSz, le16(std::u16string(u"ab\0cd\0", 6)), "ab"},
      {"expand-sz kept unexpanded", os::win::kRegExpandSz, le16(u"%TEMP%\\x\0"), "%TEMP%\\x"},
      {"only a terminator", os::win::kRegSz, le16(std::u16string(1, u'\0')), ""},
      {"odd trailing byte dropped", os::win::kRegSz, {'h', 0, 'i', 0, 'x'}, "hi"},
      {"non-ASCII", os::win::kRegSz, le16(u"caf\u00e9 \u65e5"), "caf\xc3\xa9 \xe6\x97\xa5"},
      {"surrogate pair", os::win::kRegSz, le16(u"\U0001F600"), "\xf0\x9f\x98\x80"},
      {"lone surrogate", os::win::kRegSz, le16(std::u16string(1, char16_t(0xD800))),
       "\xef\xbf\xbd"},
      {"one byte is too short", os::win::kRegSz, {'h'}, std::nullopt},
      {"empty", os::win::kRegSz, {}, std::nullopt},
      {"a DWORD is no text", kDword, {1, 0, 0, 0}, std::nullopt},
      {"binary is no text", kBinary, le16(u"text"), std::nullopt},
      {"multi-sz is no text", kMultiSz, le16(std::u16string(u"a\0b\0\0", 5)), std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(os::win::regDecodeString(c.type, c.bytes), c.expected) << c.what;
}

struct NumberCase {
  const char* what;
  std::vector<uint8_t> bytes;
  std::optional<uint64_t> expected;
};

// Eight or more bytes are read as a little-endian 64-bit value and four to seven as a 32-bit
// value, which is never sign-extended; bytes past that width are ignored. For example,
// {1,0,0,0,9,9} has six bytes, so only the first four count and the result is 1. Fewer than four
// bytes gives nullopt.
TEST(RegDecodeNumber, TakesEightOrFourLittleEndianBytes) {
  const NumberCase cases[] = {
      {"dword", {0x78, 0x56, 0x34, 0x12}, 0x12345678u},
      {"dword with the top bit is unsigned", {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFu},
      {"qword", {1, 2, 3, 4, 5, 6, 7, 0x80}, 0x8007060504030201ull},
      {"six bytes: the first four", {1, 0, 0, 0, 9, 9}, 1u},
      {"twelve bytes: the first eight",
       {1, 0, 0, 0, 0, 0, 0, 1, 7, 7, 7, 7},
       0x0100000000000001ull},
      {"two bytes are too few", {1, 2}, std::nullopt},
      {"three bytes are too few", {1, 2, 3}, std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(os::win::regDecodeNumber(c.bytes), c.expected) << c.what;
}

}  // namespace
