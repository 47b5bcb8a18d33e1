/*
 * Tells whether text is an http or https address with something after the scheme and no space,
 * control or delete byte; the scheme's case is ignored.
 */
#include <string>

#include "settings/settings.h"
#include "util/strings.h"

namespace app {

bool isWebAddress(const std::string& text) {
  const std::string lower = util::lower(text);
  for (const char* scheme : {"http://", "https://"}) {
    const std::string s = scheme;
    if (lower.rfind(s, 0) != 0) continue;
    const std::string rest = text.substr(s.size());
    // Something must follow the scheme, and it can't begin with a path, query or fragment.
    if (rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#') return false;
    for (unsigned char c : rest)
      if (c <= ' ' || c == 0x7f) return false;
    return true;
  }
  return false;
}

}  // namespace app
