/*
 * Maps a tray MenuItem to AppendMenuW flags and to text the menu shows literally.
 */
#include "os/windows/parse/menu_entry.h"

namespace os::win {

unsigned menuItemFlags(const MenuItem& item) {
  // A separator returns at once, so its Checked and Disabled fields are ignored.
  if (item.Separator) return kMenuSeparator;
  unsigned flags = 0;
  if (item.Checked) flags |= kMenuChecked;
  if (item.Disabled) flags |= kMenuGrayed | kMenuDisabled;
  return flags;
}

std::string menuItemText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}

}  // namespace os::win
