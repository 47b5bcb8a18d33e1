// Text for wide-character system calls.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "os/windows/text.h"

namespace {

using os::win::u16;
using os::win::utf16At;

TEST(U16, DropsEmbeddedZeros) {
  // The five-byte input keeps only a, b and c: zero bytes are dropped, not taken as the end.
  EXPECT_EQ(u16(std::string("ab\0c\0", 5)), L"abc");
  EXPECT_EQ(u16(std::string(3, '\0')), L"");
}

TEST(U16, ConvertsToUtf16AndIsTerminated) {
  const std::wstring w = u16("caf\xc3\xa9 \xf0\x9f\x98\x80");
  // The four-byte sequence is a character outside the basic plane, so it becomes the surrogate
  // pair D83D DE00.
  EXPECT_EQ(w, std::wstring(L"caf\u00e9 ") + wchar_t(0xD83D) + wchar_t(0xDE00));
  EXPECT_EQ(w.c_str()[w.size()], L'\0');
  // The system agrees about the length of what we hand it.
  EXPECT_EQ(size_t(lstrlenW(w.c_str())), w.size());
}

TEST(Utf16At, ReadsToTheFirstZero) {
  const wchar_t text[] = L"caf\u00e9\0tail";
  EXPECT_EQ(utf16At(text), "caf\xc3\xa9");
  EXPECT_EQ(utf16At(nullptr), "");
}

TEST(Utf16At, NeverReadsMoreThan32768Units) {
  std::wstring longText(40000, L'a');
  // With no zero within the first 32768 units, exactly that many come back.
  EXPECT_EQ(utf16At(longText.c_str()), std::string(32768, 'a'));
  std::wstring exact(32768, L'b');
  EXPECT_EQ(utf16At(exact.c_str()).size(), 32768u);
}

}  // namespace
