#include "os/linux/parse/net_dev.h"

#include "os/linux/parse/text_scan.h"

namespace os::lnx {

bool nextNetDevLine(std::string_view& text, NetDevLine& out) {
  std::string_view line;
  while (takeLine(text, line)) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;  // the header lines have '|' instead
    std::string_view name = line.substr(0, colon);
    skipSpaces(name);
    if (name.empty() || name.find('|') != std::string_view::npos) continue;
    std::string_view rest = line.substr(colon + 1);
    // receive: bytes packets errs drop fifo frame compressed multicast; then transmit bytes
    uint64_t f[9];
    int n = 0;
    while (n < 9 && takeU64(rest, f[n])) ++n;
    if (n < 9) continue;
    out.name = name;
    out.receivedBytes = f[0];
    out.sentBytes = f[8];
    return true;
  }
  return false;
}

}  // namespace os::lnx
