/*
 * Hands back connection lists that the test sets, counting only TCP table reads, and builds
 * entries whose local side is fixed.
 */
#pragma once
// Connection tables set by the test, with a count of reads.
#include <vector>

#include "os/connections.h"

namespace fakes {

class FakeConnections final : public os::Connections {
 public:
  std::vector<os::NetConn> tcp4, tcp6, udp;
  int reads = 0;

  std::vector<os::NetConn> tcpTable(os::AddressFamily family) override {
    ++reads;
    // Any family other than v4 gets tcp6; udpListeners does not add to reads.
    return family == os::AddressFamily::v4 ? tcp4 : tcp6;
  }
  std::vector<os::NetConn> udpListeners() override { return udp; }

  static os::NetConn tcp(uint32_t pid, std::string remote, std::string state = "Connected",
                         int remotePort = 443) {
    return {pid, "TCP", "10.0.0.5", 50000, std::move(remote), remotePort, std::move(state)};
  }
  static os::NetConn listen(uint32_t pid, std::string proto, int port) {
    return {pid, std::move(proto), "0.0.0.0", port, "", 0, "Listening"};
  }
};

}  // namespace fakes
