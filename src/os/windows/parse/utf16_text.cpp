/*
 * Gathers UTF-16 units either from a byte buffer at an offset or from an array in memory,
 * optionally stopping at a zero unit, and hands them to fromUtf16.
 */
#include "os/windows/parse/utf16_text.h"

#include "os/windows/parse/utf_convert.h"

namespace os::win {

std::string utf16ToUtf8(ByteSpan b, uint64_t off, uint64_t maxUnits, bool stopAtZero) {
  if (off > b.size()) return {};
  // The check above keeps this subtraction from wrapping. Integer halving drops an odd byte: 7
  // bytes from offset 2 give 2 units.
  uint64_t avail = (b.size() - off) / 2;
  size_t count = size_t(maxUnits < avail ? maxUnits : avail);
  std::u16string units;
  for (size_t i = 0; i < count; ++i) {
    char16_t u = char16_t(u16At(b, off + 2 * i));
    if (u == 0 && stopAtZero) break;
    units += u;
  }
  return fromUtf16(units);
}

std::string utf16ToUtf8(const char16_t* units, size_t count, bool stopAtZero) {
  if (units == nullptr) return {};
  std::u16string_view text(units, count);
  if (stopAtZero) text = text.substr(0, text.find(u'\0'));
  return fromUtf16(text);
}

}  // namespace os::win
