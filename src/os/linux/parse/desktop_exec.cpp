/*
 * Produces desktop-entry text that reads back exactly. desktopString applies the string escapes,
 * execArgument adds the Exec quoting layer beneath them, programEntryText assembles the program's
 * own entry, and userDirFrom resolves a folder from user-dirs.dirs text.
 */
#include "os/linux/parse/desktop_exec.h"

#include "os/linux/parse/text_scan.h"

namespace os::lnx {

std::optional<std::string> desktopString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (u < 0x20 || u == 0x7f) return std::nullopt;
    else out.push_back(c);
  }
  return out;
}

std::optional<std::string> execArgument(std::string_view arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    // There are two layers: a$b is quoted as "a\$b", then desktopString doubles that backslash, so
    // the file holds "a\\$b".
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    // "50%" becomes "50%%", so a literal percent is never read as a field code.
    if (c == '%') quoted.push_back('%');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return desktopString(quoted);
}

std::optional<std::string> programEntryText(const EntryText& e) {
  auto exec = execArgument(e.exe);
  if (!exec) return std::nullopt;
  std::string text = "[Desktop Entry]\nType=Application\nName=Quorvane+\n";
  if (!e.comment.empty()) {
    auto comment = desktopString(e.comment);
    if (!comment) return std::nullopt;
    text += "Comment=" + *comment + "\n";
  }
  text += "Exec=" + *exec + e.extraArgs + "\n";
  if (!e.iconPath.empty()) {
    auto icon = desktopString(e.iconPath);
    if (!icon) return std::nullopt;
    text += "Icon=" + *icon + "\n";
  }
  text += "Terminal=false\nCategories=Utility;\n";
  if (!e.wmClass.empty()) text += "StartupWMClass=" + e.wmClass + "\n";
  if (e.autostart) text += "X-GNOME-Autostart-enabled=true\n";
  return text;
}

std::string userDirFrom(std::string_view text, std::string_view key, std::string_view home) {
  std::string found;
  std::string_view line;
  while (takeLine(text, line)) {
    while (!line.empty() && isSpace(line.front())) line.remove_prefix(1);
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || line.substr(0, eq) != key) continue;
    std::string_view v = line.substr(eq + 1);
    while (!v.empty() && (isSpace(v.back()) || v.back() == '\r')) v.remove_suffix(1);
    // A value without both quotes also clears an earlier match, which keeps the rule that the last
    // line wins.
    if (v.size() < 2 || v.front() != '"' || v.back() != '"') {
      found.clear();
      continue;
    }
    v = v.substr(1, v.size() - 2);
    std::string value;
    for (size_t i = 0; i < v.size(); ++i) {
      if (v[i] == '\\' && i + 1 < v.size()) ++i;
      value.push_back(v[i]);
    }
    // The last line for the key counts, as the shell that sources the file would see it.
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
      found = home.empty() ? std::string() : std::string(home) + value.substr(5);
    } else if (!value.empty() && value[0] == '/') {
      found = value;
    } else {
      found.clear();
    }
  }
  while (found.size() > 1 && found.back() == '/') found.pop_back();
  std::string_view h = home;
  while (h.size() > 1 && h.back() == '/') h.remove_suffix(1);
  // Trailing slashes are dropped on both sides first, so "$HOME/" matches home and reports the
  // folder as off.
  if (found == h) return {};
  return found;
}

}  // namespace os::lnx
