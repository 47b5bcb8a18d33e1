/*
 * Normalises PDH instance names and converts temperature counters to degrees Celsius.
 */
#include "os/windows/parse/pdh_instances.h"

namespace os::win {
namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

std::optional<std::string> driveKeyFromInstance(std::string_view name) {
  if (name.size() != 2 || name[1] != ':') return std::nullopt;
  // Only the letter is upper-cased, so "d:" gives "D:".
  return std::string{upper(name[0]), ':'};
}

bool isLoopbackInstance(std::string_view name) {
  constexpr std::string_view kWord = "loopback";
  // A plain substring scan with ASCII case folding; a name shorter than eight characters never
  // matches.
  for (size_t i = 0; i + kWord.size() <= name.size(); ++i) {
    size_t k = 0;
    while (k < kWord.size() && lower(name[i + k]) == kWord[k]) ++k;
    if (k == kWord.size()) return true;
  }
  return false;
}

// 2981.5 tenths gives 298.15 - 273.15 = 25.0 degrees.
double celsiusFromTenthKelvin(double tenths) { return tenths / 10.0 - 273.15; }
double celsiusFromKelvin(double kelvin) { return kelvin - 273.15; }

}  // namespace os::win
