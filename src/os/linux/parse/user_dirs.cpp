/*
 * Reads one key from XDG user-dirs text: each non-comment KEY="value" line for the key is
 * unquoted, a leading $HOME is expanded and the value kept when absolute. The last such line wins,
 * and a result equal to home counts as unset.
 */
#include "os/linux/parse/user_dirs.h"

#include "util/strings.h"

namespace os::lnx {

namespace {

std::string unquoted(std::string_view v) {
  // Only fully quoted values count; a backslash keeps the next character as it is, and an
  // unescaped inner quote refuses the value.
  if (v.size() < 2 || v.front() != '"' || v.back() != '"') return {};
  v = v.substr(1, v.size() - 2);
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) ++i;
    else if (v[i] == '"') return {};
    out.push_back(v[i]);
  }
  return out;
}

std::string trimmedSlashes(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

}  // namespace

std::string userDirOf(std::string_view text, std::string_view key, std::string_view home) {
  std::string found;
  for (const std::string& raw : util::split(text, '\n')) {
    const std::string line = util::trim(raw);
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos || util::trim(line.substr(0, eq)) != key) continue;
    const std::string value = unquoted(util::trim(line.substr(eq + 1)));
    std::string path;
    // "$HOME" must stand alone or be followed by '/', so "$HOMEX/a" is skipped.
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
      if (home.empty()) continue;
      path = std::string(home) + value.substr(5);
    } else if (!value.empty() && value[0] == '/') {
      path = value;
    } else {
      continue;
    }
    found = trimmedSlashes(path);  // the last line of a key wins, as in a shell
  }
  // A folder set to home itself, slashes aside, is reported as unset.
  if (found == trimmedSlashes(std::string(home))) return {};
  return found;
}

}  // namespace os::lnx
