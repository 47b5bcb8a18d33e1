/*
 * Converts between the program's UTF-8 and the system's UTF-16 with toUtf16 and fromUtf16, copying
 * between char16_t and wchar_t strings unit by unit.
 */
#include "os/windows/text.h"

#include "os/windows/parse/utf_convert.h"

namespace os::win {

std::wstring u16(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (c != '\0') clean += c;
  const std::u16string w = toUtf16(clean);
  return std::wstring(w.begin(), w.end());
}

std::string utf16At(const wchar_t* p) {
  if (!p) return {};
  // The cap keeps a buffer with no zero unit from being read past 32768 units.
  constexpr size_t kMaxUnits = 32768;
  size_t n = 0;
  while (n < kMaxUnits && p[n] != 0) ++n;
  return narrow(std::wstring_view(p, n));
}

std::string narrow(std::wstring_view w) {
  return fromUtf16(std::u16string(w.begin(), w.end()));
}

}  // namespace os::win
