/*
 * Finds power-plan GUIDs in powercfg output with one shared regex, built on first use.
 */
#include "os/windows/parse/powercfg_text.h"

#include <regex>

#include "util/strings.h"

namespace os::win {

namespace {

const std::regex& guidPattern() {
  static const std::regex pattern(
      "[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}",
      std::regex::optimize);
  return pattern;
}

}  // namespace

std::optional<std::string> firstGuid(std::string_view text) {
  std::cmatch m;
  if (!std::regex_search(text.data(), text.data() + text.size(), m, guidPattern()))
    return std::nullopt;
  // Lower-cased so it compares equal to kHighPerformancePlan.
  return util::lower(m.str());
}

bool isGuidText(std::string_view text) {
  // regex_match needs the whole text to match, unlike the regex_search in firstGuid.
  return std::regex_match(text.data(), text.data() + text.size(), guidPattern());
}

}  // namespace os::win
