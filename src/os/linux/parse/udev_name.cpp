/*
 * Decodes udev's backslash-x escapes of two hex digits in link names, copying all other bytes as
 * they are.
 */
#include "os/linux/parse/udev_name.h"

#include "util/strings.h"

namespace os::lnx {

std::string decodeUdevName(std::string_view n) {
  std::string out;
  out.reserve(n.size());
  for (size_t i = 0; i < n.size(); ++i) {
    // An escape needs all four characters and two hex digits; a short or non-hex one is copied
    // literally.
    if (n[i] == '\\' && i + 3 < n.size() && n[i + 1] == 'x') {
      int hi = util::hexDigit(n[i + 2]), lo = util::hexDigit(n[i + 3]);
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

}  // namespace os::lnx
