#include "os/windows/parse/hardware_text.h"

#include <climits>
#include <cstdint>

namespace os::win {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

std::string cpuNameFromRegistry(std::string_view raw) {
  std::string out;
  bool gap = false;
  for (char c : raw) {
    if (isSpace(c)) {
      gap = !out.empty();
      continue;
    }
    if (gap) out += ' ';
    gap = false;
    out += c;
  }
  return out;
}

int buildNumberFromRegistry(std::string_view raw) {
  int64_t n = 0;
  for (char c : raw) {
    if (c < '0' || c > '9') continue;
    n = n * 10 + (c - '0');
    if (n > INT_MAX) return 0;
  }
  return int(n);
}

std::string systemDriveFrom(std::string_view env) {
  if (env.empty()) return "C:";
  std::string out(env);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

}  // namespace os::win
