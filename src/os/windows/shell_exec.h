#pragma once
// Handing things to the Windows shell.
#include <string>

namespace os::win {

// Opens a file, folder, web address or shell target ("ms-settings:...", "wf.msc") as
// a double-click would. The outcome is not reported.
void shellOpen(const std::string& target);

// Opens File Explorer on the item's folder with the item selected. A path holding a
// double quote or a control character is no file name and is not passed on, since it
// could add switches to Explorer's command line.
void revealInExplorer(const std::string& path);

}  // namespace os::win
