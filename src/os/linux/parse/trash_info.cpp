/*
 * Builds the text of a freedesktop .trashinfo record and the names and paths written into it.
 * trashInfoText encodes its Path line with percentEncodePath; pathForTrash first makes the path
 * relative to a trash's top folder on another drive.
 */
#include "os/linux/parse/trash_info.h"

#include "util/strings.h"

namespace os::lnx {

std::string percentEncodePath(std::string_view path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (char ch : path) {
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
    if (plain) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      // High half first, then low: a blank, 0x20, becomes "%20".
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::string trashInfoText(std::string_view path, std::string_view date) {
  return "[Trash Info]\nPath=" + percentEncodePath(path) + "\nDeletionDate=" + std::string(date) +
         "\n";
}

std::string trashDate(int year, int month, int day, int hour, int minute, int second) {
  return util::format("%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute, second);
}

std::string trashedName(std::string_view name, int n) {
  // n of 1 or less gives the bare name; n of 3 gives "name.3".
  if (n <= 1) return std::string(name);
  return std::string(name) + "." + std::to_string(n);
}

std::string pathForTrash(std::string_view path, std::string_view topdir) {
  // Under root the path loses only its leading '/': "/home/x" becomes "home/x".
  if (topdir == "/") return std::string(path.substr(path.empty() ? 0 : 1));
  // The path must reach past "topdir/", so topdir itself, or "/mnt/ab" beside "/mnt/a", stays
  // absolute.
  if (path.size() > topdir.size() + 1 && path.substr(0, topdir.size()) == topdir &&
      path[topdir.size()] == '/')
    return std::string(path.substr(topdir.size() + 1));
  return std::string(path);
}

}  // namespace os::lnx
