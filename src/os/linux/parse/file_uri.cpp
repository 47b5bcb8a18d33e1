/*
 * Builds a file URI by copying unreserved bytes and "/" as they are and writing every other byte
 * as "%" followed by two uppercase hex digits.
 */
#include "os/linux/parse/file_uri.h"

namespace os::lnx {

std::string fileUri(std::string_view path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  // Reserves for the worst case, where every byte is encoded.
  out.reserve(out.size() + path.size() * 3);
  for (unsigned char c : path) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out += char(c);
    } else {
      // Bytes are encoded one at a time: a space gives "%20", and a UTF-8 "é" gives "%C3%A9".
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace os::lnx
