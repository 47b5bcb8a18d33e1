/*
 * Chooses between a program's description and its file name, the latter trimmed of its extension
 * and capitalised.
 */
#include "monitor/friendly_name.h"

#include "util/strings.h"

namespace monitor {

std::string friendlyNameFrom(std::string_view d, std::string_view fileName, bool stripExtension) {
  if (!d.empty() && util::lower(d) != "application" && !util::endsWith(util::lower(d), ".exe") &&
      d.size() < 60)
    return std::string(d);
  std::string name(fileName);
  if (stripExtension) {
    size_t sep = name.find_last_of("\\/");
    size_t dot = name.rfind('.');
    // The dot must follow the last path separator, so a dot in a directory name is not taken as
    // the extension: "a.b/c" is kept whole.
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) {
      size_t baseStart = sep == std::string::npos ? 0 : sep + 1;
      if (dot == baseStart) return name;  // only an extension
      name.erase(dot);
    }
  }
  // Only an ASCII lower-case first byte is raised; any other first character is left as it is.
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = char(name[0] - 'a' + 'A');
  return name;
}

}  // namespace monitor
