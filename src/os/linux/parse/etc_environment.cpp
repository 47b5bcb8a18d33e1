/*
 * Parses /etc/environment into ordered name-value pairs. Each line is cut at "#", trimmed,
 * stripped of an "export" prefix, split at the first "=" and unquoted; a later assignment to a
 * name replaces the value in place.
 */
#include "os/linux/parse/etc_environment.h"

#include <algorithm>

namespace os::lnx {

namespace {

bool nameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string_view trimmed(std::string_view s) {
  const char* ws = " \t\r";
  const size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> etcEnvironmentEntries(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t start = 0;
  // Using "<=" lets a last line without a newline through; the loop stops after the segment that
  // reaches the end.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // Because of the cut at "#", a line such as A="x#y" leaves the value "x with its lone quote
    // kept, since the quotes no longer match.
    std::string_view line = text.substr(start, end - start);
    start = end + 1;

    // A "#" ends what is read of the line, inside quotes too, as at login.
    line = trimmed(line.substr(0, line.find('#')));
    // "export" only counts when a space or tab follows, so "exported=1" stays a name.
    if (line.rfind("export", 0) == 0 && line.size() > 6 && (line[6] == ' ' || line[6] == '\t'))
      line = trimmed(line.substr(6));
    const size_t eq = line.find('=');
    // A line without "=", or starting with one, is not an assignment.
    if (eq == 0 || eq == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, eq);
    if (!std::all_of(name.begin(), name.end(), nameChar)) continue;
    std::string_view value = trimmed(line.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);

    auto it = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == name; });
    if (it != out.end()) it->second = std::string(value);
    else out.emplace_back(std::string(name), std::string(value));
  }
  return out;
}

}  // namespace os::lnx
