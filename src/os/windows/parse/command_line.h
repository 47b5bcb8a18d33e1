#pragma once
// Windows passes a program one command line, which its C runtime (or
// CommandLineToArgvW) splits back into arguments. These quote arguments so that the
// split gives back exactly the strings we meant.
#include <string>
#include <string_view>
#include <vector>

namespace os::win {

// One argument, quoted only when it must be: empty, or holding a blank, a tab, a line
// break or a double quote. Inside quotes, backslashes are doubled where they precede a
// quote (or the closing quote) and each double quote is escaped.
std::string quoteArg(std::string_view arg);

// The arguments quoted and joined with single blanks.
std::string joinArgs(const std::vector<std::string>& args);

}  // namespace os::win
