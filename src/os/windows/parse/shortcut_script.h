#pragma once
// The PowerShell script that makes the program's two shortcuts, with every path passed
// as a single-quoted string that no path can break out of.
#include <string>
#include <string_view>
#include <vector>

namespace os::win {

// A PowerShell single-quoted string: every quote character PowerShell takes for a
// single quote (' and the typographic ‘ ’ ‚ ‛) doubled, so the text stays one literal:
// $(…), ; and " inside it are plain characters.
std::string psQuote(std::string_view text);

// Creates "Quorvane+.lnk" in the user's Programs folder (the Start menu) and Desktop
// folder, each starting exe in folder.
std::string shortcutScript(std::string_view exe, std::string_view folder);

// The arguments PowerShell gets for a script: no profile, no prompts, hidden window.
std::vector<std::string> powerShellArgs(const std::string& script);

}  // namespace os::win
