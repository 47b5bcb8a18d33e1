#pragma once
// How the space map writes and compares paths: the system's separator, and letter case
// ignored where the system ignores it (Windows) and exact where it does not (Linux).
#include <string>
#include <string_view>

namespace disk {

struct PathRules {
  char sep = '/';
  bool ignoreCase = false;

  bool same(std::string_view a, std::string_view b) const;
  // path equals folder, or lies under it (folder, the separator, more).
  bool within(std::string_view path, std::string_view folder) const;
  // path lies strictly under folder.
  bool under(std::string_view path, std::string_view folder) const;
  // folder and name with one separator between them.
  std::string join(std::string_view folder, std::string_view name) const;
  void append(std::string& folder, std::string_view name) const;
  // The last component; the whole path when that would be empty, a separator or ".".
  std::string rootName(std::string_view path) const;
};

}  // namespace disk
