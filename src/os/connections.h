#pragma once
// The system's TCP and UDP tables with the process that owns each row.
#include <cstdint>
#include <string>
#include <vector>

namespace os {

// One row of a connection table. Addresses are canonical text (os/ip_address.h).
struct NetConn {
  uint32_t PID = 0;         // owning process; 0 when the owner isn't known
  std::string Proto;        // "TCP" or "UDP"
  std::string LocalIP;
  int LocalPort = 0;
  std::string RemoteIP;     // empty for UDP
  int RemotePort = 0;       // 0 for UDP
  std::string State;        // a name of tcpStateName; "Listening" for UDP

  bool operator==(const NetConn&) const = default;
};

enum class AddressFamily { v4, v6 };

// The state names by the numbers of the Windows table (1 closed, 2 listening, 3-4
// connecting, 5 connected, 6-10 closing, 11-12 closed); empty for any other number.
std::string tcpStateName(int state);

class Connections {
 public:
  virtual ~Connections() = default;
  // Every TCP row of one family; empty when the table can't be read.
  virtual std::vector<NetConn> tcpTable(AddressFamily family) = 0;
  // Every UDP socket of both families, IPv4 first, each as a listening row.
  virtual std::vector<NetConn> udpListeners() = 0;
};

}  // namespace os
