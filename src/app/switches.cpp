/*
 * Turns the argument list into switch flags by comparing every argument with all four switches.
 */
#include "app/switches.h"

#include "util/strings.h"

namespace app {

Switches parseSwitches(const std::vector<std::string>& args) {
  Switches s;
  for (const auto& a : args) {
    if (util::iequals(a, "--background")) s.background = true;
    if (util::iequals(a, "--elevated")) s.elevated = true;
    if (util::iequals(a, "--after-install")) s.afterInstall = true;
    // A repeated switch sets the same flag again; nothing is ever cleared.
    if (util::iequals(a, "--version")) s.version = true;
  }
  return s;
}

}  // namespace app
