#pragma once
// Fixed-size UTF-16 text fields in system records (a tooltip of 128 units, a notice's
// title of 64): the text is cut so that its terminating zero still fits.
#include <cstddef>
#include <string>
#include <string_view>

namespace os::win {

// The text as UTF-16, cut to at most fieldUnits - 1 units (nothing for a field of 0 or
// 1 unit). A cut never splits a surrogate pair: its first half goes too, so the shell
// never shows half a character. Zero characters are dropped, as they would end the
// field's text early.
std::u16string cutUTF16(std::string_view text, size_t fieldUnits);

// Writes the cut text and its terminating zero into the field; the rest of the field
// is left as it was. The number of units written before the zero.
template <class Unit, size_t N>
size_t copyUTF16(Unit (&field)[N], std::string_view text) {
  static_assert(sizeof(Unit) == 2 && N > 0, "a field of UTF-16 units");
  const std::u16string cut = cutUTF16(text, N);
  for (size_t i = 0; i < cut.size(); ++i) field[i] = static_cast<Unit>(cut[i]);
  field[cut.size()] = 0;
  return cut.size();
}

}  // namespace os::win
