/*
 * Compares and builds paths under one separator and case rule; within, under and join are all
 * built on same and append.
 */
#include "disk/path_rules.h"

#include "util/strings.h"

namespace disk {

bool PathRules::same(std::string_view a, std::string_view b) const {
  return ignoreCase ? util::iequals(a, b) : a == b;
}

bool PathRules::under(std::string_view path, std::string_view folder) const {
  if (folder.empty() || path.size() <= folder.size()) return false;
  if (!same(path.substr(0, folder.size()), folder)) return false;
  // A folder written with its separator at the end (a drive root, "/") needs no other.
  if (folder.back() == sep) return true;
  // Without this, "/ab" would count as under "/a": the prefix matches, but the next character is
  // 'b', not the separator.
  return path[folder.size()] == sep;
}

bool PathRules::within(std::string_view path, std::string_view folder) const {
  return same(path, folder) || under(path, folder);
}

void PathRules::append(std::string& folder, std::string_view name) const {
  // A separator is added only when folder lacks one at its end, so "/" and "x" give "/x", and an
  // empty folder also gives "/x".
  if (folder.empty() || folder.back() != sep) folder.push_back(sep);
  folder.append(name);
}

std::string PathRules::join(std::string_view folder, std::string_view name) const {
  std::string p(folder);
  p.reserve(folder.size() + 1 + name.size());
  append(p, name);
  return p;
}

std::string PathRules::rootName(std::string_view path) const {
  const size_t cut = path.rfind(sep);
  std::string_view last = cut == std::string_view::npos ? path : path.substr(cut + 1);
  // For "/" or "C:\" the part after the last separator is empty, so the whole path serves as the
  // name.
  if (last.empty() || last == "." || (last.size() == 1 && last[0] == sep)) return std::string(path);
  return std::string(last);
}

}  // namespace disk
