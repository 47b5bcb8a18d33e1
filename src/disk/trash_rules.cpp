/*
 * Decides whether a path may go to the trash. cleanPath rejects unusable paths and rewrites the
 * rest into one absolute form. isProtected checks a clean path against the protected places in
 * both directions. canTrash applies both checks to the path as written and again after
 * resolveParent.
 */
#include "disk/trash_rules.h"

#include <vector>

#include "util/strings.h"

namespace disk {

namespace {

// Longest path each system accepts: PATH_MAX (with its ending zero) on Linux, the
// extended-length limit on Windows.
constexpr size_t kLongestLinux = 4095;
constexpr size_t kLongestWindows = 32767;

// Rejects stray continuation bytes, invalid lead bytes, truncated sequences, overlong forms,
// surrogates and code points above 0x10FFFF.
bool validUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t more = 0;
    unsigned min = 0, cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      more = 1, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      more = 3, min = 0x10000, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + more >= s.size()) return false;
    for (size_t k = 1; k <= more; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // min catches overlong forms: the bytes C0 80 decode to 0, which is below 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += more + 1;
  }
  return true;
}

std::string lastName(const std::string& path, char sep) {
  const size_t cut = path.rfind(sep);
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

std::optional<std::string> cleanPath(const std::string& path, const PathRules& rules) {
  if (path.empty()) return std::nullopt;
  for (char c : path)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
  if (!validUtf8(path)) return std::nullopt;
  std::string p = path;
  std::string root;
  if (rules.sep == '\\') {
    for (char& c : p)
      if (c == '/') c = '\\';
    // OR with 0x20 lowers an ASCII capital, so "C:\" and "c:\" both pass.
    const bool drive = p.size() >= 3 && ((p[0] | 0x20) >= 'a' && (p[0] | 0x20) <= 'z') &&
                       p[1] == ':' && p[2] == '\\';
    if (!drive) return std::nullopt;
    root = p.substr(0, 3);
    p = p.substr(3);
  } else {
    if (p[0] != '/') return std::nullopt;
    root = "/";
  }
  std::string out = root;
  // Empty and "." parts are skipped, so "/a//./b/" becomes "/a/b".
  for (const std::string& part : util::split(p, rules.sep)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    // The root "/" or "C:\" already ends with the separator, so the first part is added without
    // another.
    if (out.back() != rules.sep) out.push_back(rules.sep);
    out += part;
  }
  if (out.size() > (rules.sep == '\\' ? kLongestWindows : kLongestLinux)) return std::nullopt;
  return out;
}

bool isProtected(const std::string& path, const os::ProtectedPlaces& places,
                 const PathRules& rules) {
  // Any path no longer than places.shortest, such as a root, counts as protected.
  if (path.size() <= places.shortest) return true;
  auto clean = [&](const std::string& s) { return cleanPath(s, rules).value_or(s); };
  for (const std::string& raw : places.selves) {
    const std::string self = clean(raw);
    // A self protects itself and every folder above it, but not what lies inside it.
    if (rules.same(path, self) || rules.under(self, path)) return true;
  }
  for (const std::string& raw : places.trees) {
    const std::string tree = clean(raw);
    // A tree protects everything within it and every folder above it.
    if (rules.within(path, tree) || rules.under(tree, path)) return true;
  }
  const std::string name = lastName(path, rules.sep);
  for (const std::string& protectedName : places.fileNames)
    if (rules.same(name, protectedName)) return true;
  return false;
}

bool canTrash(const std::string& path, const os::ProtectedPlaces& places, const PathRules& rules,
              const std::function<std::optional<std::string>(const std::string&)>& resolveParent) {
  const std::optional<std::string> written = cleanPath(path, rules);
  if (!written || isProtected(*written, places, rules)) return false;
  const std::optional<std::string> resolved = resolveParent(*written);
  if (!resolved) return false;
  const std::optional<std::string> real = cleanPath(*resolved, rules);
  return real && !isProtected(*real, places, rules);
}

}  // namespace disk
