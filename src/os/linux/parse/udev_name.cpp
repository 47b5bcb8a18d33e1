#include "os/linux/parse/udev_name.h"

namespace os::linux {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string decodeUdevName(std::string_view n) {
  std::string out;
  out.reserve(n.size());
  for (size_t i = 0; i < n.size(); ++i) {
    if (n[i] == '\\' && i + 3 < n.size() && n[i + 1] == 'x') {
      int hi = hexValue(n[i + 2]), lo = hexValue(n[i + 3]);
      if (hi >= 0 && lo >= 0) {
        out += char(hi * 16 + lo);
        i += 3;
        continue;
      }
    }
    out += n[i];
  }
  return out;
}

}  // namespace os::linux
