/*
 * Reduces a drive-letter path to its upper-case root. "e:foo", which is relative to drive E's
 * current folder, yields empty because its third character is not a separator.
 */
#include "os/windows/parse/drive_root.h"

namespace os::win {

std::string driveRootOfPath(std::string_view path) {
  if (path.size() < 2 || path[1] != ':') return {};
  char c = path[0];
  if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  if (c < 'A' || c > 'Z') return {};
  if (path.size() > 2 && path[2] != '\\' && path[2] != '/') return {};
  return std::string(1, c) + ":\\";
}

}  // namespace os::win
