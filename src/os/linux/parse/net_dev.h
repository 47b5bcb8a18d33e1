#pragma once
// /proc/net/dev: two header lines, then "name: rx_bytes ... tx_bytes ..." per interface.
#include <cstdint>
#include <string_view>

namespace os::lnx {

struct NetDevLine {
  std::string_view name;
  uint64_t receivedBytes = 0;
  uint64_t sentBytes = 0;
};

// Takes the next interface line off text; header and malformed lines are skipped.
bool nextNetDevLine(std::string_view& text, NetDevLine& out);

}  // namespace os::lnx
