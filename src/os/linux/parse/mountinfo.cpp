/*
 * Parses /proc/self/mountinfo text into MountEntry records and finds the mount at a folder.
 * parseMountInfo cuts the text into lines and splits each on blanks with fields. It finds the "-"
 * separator after the six fixed fields and keeps an entry only when every number parses and the
 * mount point is absolute. decodeMountField undoes the octal escapes in root, mount point, type
 * and source.
 */
#include "os/linux/parse/mountinfo.h"

#include <charconv>

namespace os::lnx {

namespace {

// Runs of blanks count as one separator, and leading or trailing blanks yield no field, so " a  b
// " gives {"a", "b"}.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    size_t j = line.find(' ', i);
    if (j == std::string_view::npos) j = line.size();
    out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

template <typename T>
bool parseNumber(std::string_view s, T& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // The whole text must be the number: "12x" fails because p stops at 'x'.
  return ec == std::errc() && p == s.data() + s.size();
}

bool isOctal(char c) { return c >= '0' && c <= '7'; }

}  // namespace

std::string decodeMountField(std::string_view f) {
  std::string out;
  out.reserve(f.size());
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] == '\\' && i + 3 < f.size() && isOctal(f[i + 1]) && isOctal(f[i + 2]) &&
        isOctal(f[i + 3])) {
      // Three octal digits, e.g. "\040" gives 4*8 = 32, a blank. "\777" gives 511, which fails the
      // next test, so the backslash and digits are copied as plain characters.
      int v = (f[i + 1] - '0') * 64 + (f[i + 2] - '0') * 8 + (f[i + 3] - '0');
      if (v <= 0xff) {
        out += char(v);
        i += 3;
        continue;
      }
    }
    out += f[i];
  }
  return out;
}

std::vector<MountEntry> parseMountInfo(std::string_view text) {
  std::vector<MountEntry> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;

    auto f = fields(line);
    // id parent major:minor root mountpoint options [optional...] - fstype source superopts
    size_t dash = 0;
    // The optional fields end at the first lone "-" at index 6 or later; dash stays 0 when there
    // is none, since index 0 is never chosen.
    for (size_t i = 6; i < f.size(); ++i)
      if (f[i] == "-") {
        dash = i;
        break;
      }
    // fstype and source must follow the dash; superOptions may be missing.
    if (dash == 0 || dash + 2 >= f.size()) continue;
    MountEntry m;
    auto colon = f[2].find(':');
    if (!parseNumber(f[0], m.id) || !parseNumber(f[1], m.parentId) ||
        colon == std::string_view::npos || !parseNumber(f[2].substr(0, colon), m.major) ||
        !parseNumber(f[2].substr(colon + 1), m.minor))
      continue;
    m.root = decodeMountField(f[3]);
    m.mountPoint = decodeMountField(f[4]);
    if (m.mountPoint.empty() || m.mountPoint[0] != '/') continue;
    m.options = std::string(f[5]);
    for (size_t i = 6; i < dash; ++i) m.optionalFields.emplace_back(f[i]);
    m.fsType = decodeMountField(f[dash + 1]);
    m.source = decodeMountField(f[dash + 2]);
    if (dash + 3 < f.size()) m.superOptions = std::string(f[dash + 3]);
    out.push_back(std::move(m));
  }
  return out;
}

const MountEntry* findMountAt(const std::vector<MountEntry>& mounts, std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // An empty path matches nothing; a lone "/" survives the trimming above.
  if (path.empty()) return nullptr;
  const MountEntry* found = nullptr;
  for (const auto& m : mounts)
    if (m.mountPoint == path) found = &m;
  return found;
}

}  // namespace os::lnx
