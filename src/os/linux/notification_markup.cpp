/*
 * Copies text byte by byte, replacing only &, < and > with entities; quotes and every other byte
 * pass through unchanged.
 */
#include "os/linux/notification_markup.h"

namespace os::lnx {

std::string escapeMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace os::lnx
