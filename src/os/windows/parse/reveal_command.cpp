/*
 * Wraps a path in Explorer's select command, first rejecting any byte that could break the
 * quoting.
 */
#include "os/windows/parse/reveal_command.h"

namespace os::win {

std::string revealCommandLine(const std::string& path) {
  if (path.empty()) return {};
  for (unsigned char c : path)
    if (c == '"' || c < 0x20 || c == 0x7F) return {};
  return "explorer.exe /select,\"" + path + "\"";
}

}  // namespace os::win
