/*
 * Reads Xft.dpi from an X resource database text by scanning each line, keeping those whose part
 * before the first colon is exactly "Xft.dpi" after trimming blanks. The value is parsed as a
 * fixed-point number and rounded.
 */
#include "os/linux/parse/x_resources.h"

#include <charconv>
#include <cmath>

namespace os::lnx {

namespace {

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Far outside any real screen: a value like this is a typing error, not a setting.
constexpr double kMinDpi = 24, kMaxDpi = 2000;

}  // namespace

std::optional<int> xftDpi(std::string_view resources) {
  std::optional<int> found;
  while (!resources.empty()) {
    size_t end = resources.find('\n');
    std::string_view line = resources.substr(0, end);
    // The last line may lack a newline; then the whole remainder is consumed and the loop ends.
    resources.remove_prefix(end == std::string_view::npos ? resources.size() : end + 1);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (trimBlanks(line.substr(0, colon)) != "Xft.dpi") continue;
    std::string_view value = trimBlanks(line.substr(colon + 1));
    double dpi = 0;
    auto [ptr, ec] =
        std::from_chars(value.data(), value.data() + value.size(), dpi, std::chars_format::fixed);
    // A value with trailing text, such as "96 dpi", or outside the range is skipped, and any
    // earlier entry stays.
    if (ec != std::errc() || ptr != value.data() + value.size() || !(dpi >= kMinDpi) ||
        dpi > kMaxDpi)
      continue;
    // Later valid entries overwrite earlier ones: "Xft.dpi: 96" then "Xft.dpi: 144.4" gives 144.
    found = int(std::lround(dpi));
  }
  return found;
}

}  // namespace os::lnx
