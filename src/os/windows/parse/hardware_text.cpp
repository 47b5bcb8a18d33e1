/*
 * Thin wrappers that turn raw registry and environment text about the machine into the forms the
 * program uses.
 */
#include "os/windows/parse/hardware_text.h"

#include "util/strings.h"

namespace os::win {

std::string cpuNameFromRegistry(std::string_view raw) { return util::collapseSpaces(raw); }

int buildNumberFromRegistry(std::string_view raw) { return util::digitsNumber(raw); }

std::string systemDriveFrom(std::string_view env) {
  if (env.empty()) return "C:";
  std::string out(env);
  // ASCII-only upper-casing, so "c:" becomes "C:".
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

}  // namespace os::win
