#pragma once
// One entry of the icon's pop-up menu as AppendMenuW takes it.
#include <string>
#include <string_view>

#include "os/tray.h"

namespace os::win {

// AppendMenuW's flags (MF_STRING is 0).
inline constexpr unsigned kMenuGrayed = 0x1;      // MF_GRAYED
inline constexpr unsigned kMenuDisabled = 0x2;    // MF_DISABLED
inline constexpr unsigned kMenuChecked = 0x8;     // MF_CHECKED
inline constexpr unsigned kMenuSeparator = 0x800; // MF_SEPARATOR

// A separator is only that; any other entry is text, checked and greyed as it says.
unsigned menuItemFlags(const MenuItem& item);

// The entry's text as the menu shows it literally: a single "&" would underline the
// next letter and vanish (an app named "AT&T"), so each is doubled.
std::string menuItemText(std::string_view text);

}  // namespace os::win
