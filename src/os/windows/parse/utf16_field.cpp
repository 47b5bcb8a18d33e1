/*
 * Converts text to UTF-16 for a fixed-size field: zero bytes are dropped first, then the result is
 * cut to one unit less than the field.
 */
#include "os/windows/parse/utf16_field.h"

#include "os/windows/parse/utf_convert.h"

namespace os::win {

std::u16string cutUTF16(std::string_view text, size_t fieldUnits) {
  if (fieldUnits < 2) return {};
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (c != '\0') clean += c;
  std::u16string units = toUtf16(clean);
  // With a field of 4 units, room is 3, so "abcd" becomes "abc". Because fieldUnits is at least 2,
  // n is at least 1 below.
  const size_t room = fieldUnits - 1;
  if (units.size() <= room) return units;
  size_t n = room;
  const char16_t last = units[n - 1];
  if (last >= 0xD800 && last <= 0xDBFF) --n;  // the first half of a pair cut in two
  units.resize(n);
  return units;
}

}  // namespace os::win
