/*
 * Turns desktop settings text into values: gsettings output, wallpaper addresses, colour-scheme
 * names and numbers, and Plasma's INI-style files. Each function works only on the text it is
 * given, and unreadable or unrecognised input gives none or an empty string.
 */
#include "os/linux/parse/appearance_settings.h"

#include <cstdint>

#include "util/strings.h"

namespace os::lnx {

namespace {

// A truncated or non-hex escape, or one that yields NUL, rejects the whole path: "/a%2" and
// "/a%00b" give none, while "/a%20b" gives "/a b".
std::optional<std::string> percentDecoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    const int hi = util::hexDigit(s[i + 1]), lo = util::hexDigit(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    const char c = char(hi * 16 + lo);
    if (c == '\0') return std::nullopt;
    out += c;
    i += 2;
  }
  return out;
}

}  // namespace

std::optional<std::string> gsettingsString(std::string_view printed) {
  const std::string trimmed = util::trim(printed);
  const std::string_view s = trimmed;
  if (s.size() < 2) return std::nullopt;
  const char quote = s.front();
  if ((quote != '\'' && quote != '"') || s.back() != quote) return std::nullopt;
  std::string out;
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    char c = s[i];
    // A backslash keeps the following character, so 'it\'s' gives it's; a backslash just before
    // the closing quote is kept as itself.
    if (c == '\\' && i + 2 < s.size()) c = s[++i];
    else if (c == quote) return std::nullopt;  // a quote inside: two strings, not one
    out += c;
  }
  return out;
}

std::optional<std::string> localPathOf(std::string_view uri) {
  if (uri.empty()) return std::nullopt;
  if (uri.front() == '/') {
    if (uri.find('\0') != std::string_view::npos) return std::nullopt;
    return std::string(uri);
  }
  constexpr std::string_view kScheme = "file://";
  if (uri.size() <= kScheme.size() || util::lower(uri.substr(0, kScheme.size())) != kScheme)
    return std::nullopt;
  std::string_view rest = uri.substr(kScheme.size());
  // file:///path, or file://localhost/path; another host is not a local file.
  if (util::startsWith(rest, "localhost/")) rest.remove_prefix(9);
  if (rest.empty() || rest.front() != '/') return std::nullopt;
  return percentDecoded(rest);
}

std::optional<bool> colorSchemeIsDark(std::string_view scheme) {
  if (scheme == "prefer-dark") return true;
  if (scheme == "prefer-light") return false;
  return std::nullopt;
}

std::optional<bool> portalSchemeIsDark(uint32_t value) {
  if (value == 1) return true;
  if (value == 2) return false;
  return std::nullopt;
}

std::string plasmaWallpaper(std::string_view text) {
  bool inImageGroup = false;
  for (const std::string& raw : util::split(text, '\n')) {
    const std::string trimmed = util::trim(raw);
    const std::string_view line = trimmed;
    if (!line.empty() && line.front() == '[') {
      // Only the header's prefix and suffix are checked, so any containment and screen numbers in
      // between match; any other header ends the group.
      inImageGroup = util::startsWith(line, "[Containments]") &&
                     util::endsWith(line, "[Wallpaper][org.kde.image][General]");
      continue;
    }
    if (inImageGroup && util::startsWith(line, "Image=")) {
      std::string value = util::trim(line.substr(6));
      // An empty Image= is passed over and the search goes on.
      if (!value.empty()) return value;
    }
  }
  return {};
}

std::optional<bool> kdeColorSchemeIsDark(std::string_view text) {
  bool inGeneral = false;
  for (const std::string& raw : util::split(text, '\n')) {
    const std::string trimmed = util::trim(raw);
    const std::string_view line = trimmed;
    if (!line.empty() && line.front() == '[') {
      inGeneral = line == "[General]";
      continue;
    }
    // The first ColorScheme key of [General] decides; the exact-key check below skips longer keys
    // such as ColorSchemeHash, and an empty value gives none rather than light.
    if (!inGeneral || !util::startsWith(line, "ColorScheme")) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || util::trim(line.substr(0, eq)) != "ColorScheme") continue;
    const std::string name = util::trim(line.substr(eq + 1));
    if (name.empty()) return std::nullopt;
    return name.find("Dark") != std::string::npos;
  }
  return std::nullopt;
}

std::string largestPackageImage(const std::vector<FileSize>& images) {
  const FileSize* best = nullptr;
  for (const FileSize& f : images)
    if (!best || f.bytes > best->bytes) best = &f;
  return best ? best->name : std::string();
}

}  // namespace os::lnx
