/*
 * Reads desktop entry files. parseDesktopEntry scans the [Desktop Entry] group and undoes string
 * escapes; for Exec it passes the unescaped line to execProgram, which splits it like a command
 * line and skips an env prefix. shownOnDesktop then matches the entry's OnlyShowIn and NotShowIn
 * lists against the current desktop names.
 */
#include "os/linux/parse/desktop_entry.h"

#include <vector>

#include "os/linux/parse/text_scan.h"

namespace os::lnx {
namespace {

// Carriage returns are trimmed too, so files with CRLF line ends read the same.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (isSpace(s.front()) || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (isSpace(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The string escapes of desktop entry values: \s \n \t \r \\.
std::string unescapeValue(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[++i];
      switch (c) {
        case 's': out.push_back(' '); break;
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        // An unknown escape keeps only the escaped character, so "\;" gives ";"; a backslash at
        // the very end stays as it is.
        default: out.push_back(c);
      }
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// The non-empty items of a list value ("GNOME;KDE;") or of $XDG_CURRENT_DESKTOP ("ubuntu:GNOME").
std::vector<std::string> listValue(std::string_view s, char sep) {
  std::vector<std::string> out;
  while (!s.empty()) {
    const size_t end = s.find(sep);
    // Items are trimmed and unescaped, and empty ones are dropped, so "GNOME;;KDE;" yields GNOME
    // and KDE.
    std::string item = unescapeValue(trimmed(s.substr(0, end)));
    if (!item.empty()) out.push_back(std::move(item));
    if (end == std::string_view::npos) break;
    s.remove_prefix(end + 1);
  }
  return out;
}

// Splits an Exec value into arguments: blanks separate, double quotes group, and inside
// quotes a backslash escapes the next character. False on an open quote.
bool splitExec(std::string_view s, std::vector<std::string>& args) {
  std::string cur;
  bool inArg = false, quoted = false;
  // For example, "/opt/my app/run" --x gives /opt/my app/run and --x; runs of blanks give no empty
  // arguments, but "" gives one.
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (quoted) {
      // Only inside quotes; outside them a backslash is an ordinary character.
      if (c == '\\' && i + 1 < s.size()) cur.push_back(s[++i]);
      else if (c == '"') quoted = false;
      else cur.push_back(c);
    } else if (c == '"') {
      quoted = true;
      inArg = true;
    } else if (c == ' ' || c == '\t') {
      if (inArg) args.push_back(std::move(cur));
      cur.clear();
      inArg = false;
    } else {
      cur.push_back(c);
      inArg = true;
    }
  }
  if (quoted) return false;
  if (inArg) args.push_back(std::move(cur));
  return true;
}

}  // namespace

DesktopEntry parseDesktopEntry(std::string_view s) {
  DesktopEntry e;
  bool inMain = false;
  std::string_view line;
  while (takeLine(s, line)) {
    line = trimmed(line);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Every header resets this, so keys in a [Desktop Action …] group are ignored until another
      // [Desktop Entry] header; a repeated key overwrites its earlier value.
      inMain = line == "[Desktop Entry]";
      continue;
    }
    if (!inMain) continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = trimmed(line.substr(0, eq));
    std::string_view value = trimmed(line.substr(eq + 1));
    if (key == "Type") e.type = unescapeValue(value);
    else if (key == "Name") e.name = unescapeValue(value);
    else if (key == "Exec") {
      // String escapes are undone before splitting, because the Exec value is a string first and a
      // command line second.
      e.execLine = unescapeValue(value);
      e.exec = execProgram(e.execLine);
    }
    else if (key == "TryExec") e.tryExec = unescapeValue(value);
    else if (key == "Icon") e.icon = unescapeValue(value);
    else if (key == "NoDisplay") e.noDisplay = value == "true";
    else if (key == "Hidden") e.hidden = value == "true";
    else if (key == "X-GNOME-Autostart-enabled") e.autostartOff = value == "false";
    else if (key == "OnlyShowIn") e.onlyShowIn = listValue(value, ';');
    else if (key == "NotShowIn") e.notShowIn = listValue(value, ';');
  }
  return e;
}

std::string execProgram(std::string_view exec) {
  std::vector<std::string> args;
  if (!splitExec(exec, args)) return {};
  size_t i = 0;
  if (i < args.size() && (args[i] == "env" || args[i] == "/usr/bin/env")) {
    ++i;
    while (i < args.size() &&
           (args[i].find('=') != std::string::npos || args[i] == "-i" || args[i] == "-u")) {
      // For example, env -u NAME FOO=1 prog %U skips env, -u, NAME and FOO=1 and returns prog.
      if (args[i] == "-u") ++i;  // "-u NAME" unsets a variable
      ++i;
    }
  }
  if (i >= args.size()) return {};
  const std::string& prog = args[i];
  // A field code such as %U in program position means there is no program.
  if (prog.empty() || prog[0] == '%') return {};
  return prog;
}

bool shownOnDesktop(const DesktopEntry& e, std::string_view currentDesktops) {
  const std::vector<std::string> current = listValue(currentDesktops, ':');
  auto listed = [&](const std::vector<std::string>& list) {
    for (const std::string& d : current)
      for (const std::string& l : list)
        if (d == l) return true;
    return false;
  };
  // NotShowIn wins. With no current desktops, an entry that has an OnlyShowIn list is not shown,
  // and any other entry is.
  if (listed(e.notShowIn)) return false;
  return e.onlyShowIn.empty() || listed(e.onlyShowIn);
}

}  // namespace os::lnx
