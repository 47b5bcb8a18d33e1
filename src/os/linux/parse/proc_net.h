#pragma once
// /proc/net/{tcp,tcp6,udp,udp6}: a header line, then one socket per line:
// "sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...".
// Addresses are hex 32-bit words as the kernel holds them in memory, printed in the host's
// byte order (little-endian here); ports are hex in ordinary order.
#include <cstdint>
#include <string>
#include <string_view>

namespace os::lnx {

struct ProcNetRow {
  std::string localIP;  // canonical text (an IPv4-mapped IPv6 address as dotted IPv4)
  int localPort = 0;
  std::string remoteIP;
  int remotePort = 0;
  int state = 0;        // the kernel's TCP state number (1 established … 12 new SYN received)
  uint64_t inode = 0;   // 0 for sockets no process holds (time-wait)
};

// Takes the next socket line off text; the header and malformed lines are skipped.
bool nextProcNetRow(std::string_view& text, ProcNetRow& out);

// The Windows table's state number for the kernel's: established → 5 (connected),
// listen → 2, time-wait → 11 (closed), close-wait → 8 (closing) …; 0 for unknown numbers.
int windowsTcpState(int linuxState);

// "socket:[12345]" → 12345; 0 for any other link text.
uint64_t socketInode(std::string_view link);

}  // namespace os::lnx
