#pragma once
// The desktop's own settings pages that stand for the Windows settings pages the program
// offers to open.
#include <string>
#include <string_view>
#include <vector>

namespace os::lnx {

// The program and its arguments that open the page standing for a Windows settings page
// ("ms-settings:powersleep") on the desktop named by XDG_CURRENT_DESKTOP (a list split by
// ':', first known desktop wins, case ignored). Empty when the desktop has no such page
// or is not known.
std::vector<std::string> settingsPageCommand(std::string_view page,
                                             std::string_view currentDesktop);

}  // namespace os::lnx
