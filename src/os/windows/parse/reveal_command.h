#pragma once
// The command line that opens File Explorer with one item selected.
#include <string>

namespace os::win {

// "explorer.exe /select,"PATH"" exactly, the path not otherwise escaped. Empty (run
// nothing) for an empty path or one holding a double quote or a control character:
// no file name has those, and a quote would let the rest of the text become more
// switches for Explorer.
std::string revealCommandLine(const std::string& path);

}  // namespace os::win
